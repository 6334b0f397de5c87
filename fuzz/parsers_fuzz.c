/* libFuzzer target: every input goes, as one zero-terminated string, through each parser the
 * library applies to text from outside (the mode string, ELEXS_READ_TIMEOUT_MS, ELEXS_COM<n>)
 * and through the escaping of messages; and, as it is and as a setting file's text once decoded
 * (UTF-8 with or without a BOM, UTF-16 with one), through the ports file parser and the record's
 * setting parser. Beyond memory errors, which the sanitizers catch, it
 * checks what the parsers promise; a broken promise aborts, which libFuzzer keeps as a crash. */
#include "mode_string.h"
#include "ports_file.h"
#include "record_setting.h"
#include "port_names.h"
#include "setting_text.h"
#include "setting_file.h"
#include "settings.h"
#include "text.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void require(int condition)
{
    if (!condition)
        abort();
}

static void check_mode(const char *text)
{
    struct elexs_mode mode;
    memset(&mode, 0xa5, sizeof mode);
    if (elexs_parse_mode(text, &mode) != ELEXS_MODE_OK)
        return;
    require(mode.port >= 1 && mode.port <= ELEXS_MAX_PORT_NUMBER);
    require(mode.speed != B0 && elexs_baud_for_speed(mode.speed) == mode.baud);
    require(mode.parity == 'N' || mode.parity == 'E' || mode.parity == 'O');
    require(mode.data_bits >= 5 && mode.data_bits <= 8);
    require(mode.stop_bits == 1 || mode.stop_bits == 2);
    /* Strict means canonical: the only text accepted for these settings is their one spelling. */
    char canonical[64];
    snprintf(canonical, sizeof canonical, "COM%u:%lu,%c,%u,%u", mode.port, mode.baud, mode.parity,
             mode.data_bits, mode.stop_bits);
    require(strcmp(canonical, text) == 0);
}

static void check_timeout(const char *text)
{
    int ms = -1;
    if (elexs_parse_read_timeout(text, &ms))
        require(ms >= 1 && ms <= ELEXS_MAX_READ_TIMEOUT_MS);
    else
        require(ms == -1);
}

static void check_device_path(unsigned port, const char *text)
{
    char path[ELEXS_PATH_CAPACITY];
    const int result = elexs_device_path(port, text, path, sizeof path);
    if (result == 0)
        require(*text == '\0' ? strncmp(path, "/dev/ttyS", 9) == 0 : strcmp(path, text) == 0);
    else
        require(result == ENAMETOOLONG && strlen(text) >= sizeof path && path[0] == '\0');
}

static int is_blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

static void check_escape(const char *text)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    const size_t length = elexs_escape(text, shown, sizeof shown);
    require(length == strlen(shown) && length < sizeof shown);
    for (size_t i = 0; i < length; ++i)
        require(shown[i] > ' ' && shown[i] < 0x7f); /* one field of one line */
}

struct ports_walk {
    const char *text;
    size_t size;
    size_t next_start; /* where the next line must start */
    unsigned next_number;
    unsigned mapped_on[ELEXS_MAX_PORT_NUMBER + 1];
};

/* Lines come in order and cover the text; a mapping's path is inside its line, absolute, free of
 * control bytes but blanks (which only a quoted one holds) and of '#', and short enough for the
 * library's buffer; the first mapping of a name counts and later ones are duplicates of it; only
 * a mapping has the word echo. */
static void check_ports_line(const struct elexs_ports_line *line, void *context)
{
    struct ports_walk *walk = context;
    require(line->number == walk->next_number && line->start == walk->next_start);
    require(line->start + line->length <= walk->size && line->comment <= line->length);
    require(line->start + line->length == walk->size || walk->text[line->start + line->length] == '\n');
    require(memchr(walk->text + line->start, '\n', line->length) == NULL);
    walk->next_start = line->start + line->length + 1;
    ++walk->next_number;
    if (line->kind == ELEXS_PORTS_MAPPING) {
        require(line->port >= 1 && line->port <= ELEXS_MAX_PORT_NUMBER);
        require(walk->mapped_on[line->port] == 0);
        walk->mapped_on[line->port] = line->number;
        require(line->path >= walk->text + line->start
                && line->path + line->path_length <= walk->text + line->start + line->comment);
        require(line->path_length >= 1 && line->path_length < ELEXS_PATH_CAPACITY);
        require(line->path[0] == '/');
        const int quoted = line->path[-1] == '"';
        for (size_t i = 0; i < line->path_length; ++i) {
            const unsigned char c = (unsigned char)line->path[i];
            require(is_blank(c) ? quoted : c > ' ' && c != 0x7f && c != '#');
        }
    } else if (line->kind == ELEXS_PORTS_DUPLICATE) {
        require(walk->mapped_on[line->port] == line->first_number && line->first_number != 0);
        require(!line->echo);
    } else if (line->kind != ELEXS_PORTS_EMPTY) {
        require(elexs_ports_line_error_text(line->kind) != NULL);
        require(!line->echo);
    }
}

static void check_ports_file(const uint8_t *data, size_t size)
{
    struct ports_walk walk;
    memset(&walk, 0, sizeof walk);
    walk.text = (const char *)data;
    walk.size = size;
    walk.next_number = 1;
    elexs_ports_parse(walk.text, size, check_ports_line, &walk);
    require(walk.next_start >= size);
}

struct record_walk {
    const char *text;
    size_t size;
    size_t next_start;
    unsigned next_number;
    int system;
};

/* Lines come in order and cover the text; a good line's value is what it must be: on or off, an
 * absolute folder inside its line, with no control byte but blanks and none at its end, a limit
 * within its range. */
static void check_record_line(const struct elexs_record_line *line, void *context)
{
    struct record_walk *walk = context;
    require(line->number == walk->next_number && line->start == walk->next_start);
    require(line->start + line->length <= walk->size && line->comment <= line->length);
    require(memchr(walk->text + line->start, '\n', line->length) == NULL);
    walk->next_start = line->start + line->length + 1;
    ++walk->next_number;
    switch (line->kind) {
    case ELEXS_RECORD_SWITCH:
        require(line->on == 0 || line->on == 1);
        break;
    case ELEXS_RECORD_FOLDER:
        require(!walk->system);
        require(line->folder >= walk->text + line->start
                && line->folder + line->folder_length <= walk->text + line->start + line->comment);
        require(line->folder_length >= 1 && line->folder_length <= ELEXS_RECORD_FOLDER_LIMIT);
        require(line->folder[0] == '/');
        require(line->folder[-1] == '"' || !is_blank((unsigned char)line->folder[line->folder_length - 1]));
        for (size_t i = 0; i < line->folder_length; ++i) {
            const unsigned char c = (unsigned char)line->folder[i];
            require(is_blank(c) || (c > ' ' && c != 0x7f && c != '#'));
        }
        break;
    case ELEXS_RECORD_LIMIT:
        require(line->limit >= ELEXS_RECORD_SMALLEST_LIMIT && line->limit <= ELEXS_RECORD_LARGEST_LIMIT);
        break;
    case ELEXS_RECORD_EMPTY:
        break;
    default:
        require(elexs_record_line_error_text(line->kind) != NULL);
        break;
    }
}

static void check_record_file(const uint8_t *data, size_t size, int system)
{
    struct record_walk walk = {(const char *)data, size, 0, 1, system};
    struct elexs_record_file_setting setting;
    elexs_record_read_setting(walk.text, size, system, &setting, check_record_line, &walk);
    require(walk.next_start >= size);
    require(!setting.has_folder || (!system && setting.folder[0] == '/'));
}

/* A setting file's bytes decode to UTF-8 that the parsers take as any text, and a rewrite in the
 * encoding found gives the very bytes back; a refusal has its words. */
static void check_setting_text(const uint8_t *data, size_t size)
{
    char *text = NULL;
    size_t length = 0;
    enum elexs_setting_encoding encoding;
    const int failure = elexs_decode_setting_text((const char *)data, size, &text, &length, &encoding);
    if (failure != 0) {
        require(text == NULL && (failure == ENOMEM || elexs_is_setting_encoding_failure(failure)));
        require(failure == ENOMEM || strstr(elexs_setting_read_failure_text(failure), "save it as UTF-8") != NULL);
        return;
    }
    require(text[length] == '\0');
    char *again = NULL;
    size_t again_size = 0;
    if (elexs_encode_setting_text(text, length, encoding, &again, &again_size) == 0)
        require(again_size == size && memcmp(again, data, size) == 0);
    free(again);
    check_ports_file((const uint8_t *)text, length);
    check_record_file((const uint8_t *)text, length, 0);
    free(text);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char *text = malloc(size + 1);
    if (text == NULL)
        return 0;
    memcpy(text, data, size);
    text[size] = '\0';

    check_mode(text);
    check_timeout(text);
    check_device_path(size > 0 ? data[0] : 0, text);
    check_escape(text);
    check_ports_file(data, size); /* the raw bytes: a file may hold NUL bytes */
    check_record_file(data, size, 0);
    check_record_file(data, size, 1);
    check_setting_text(data, size);

    free(text);
    return 0;
}
