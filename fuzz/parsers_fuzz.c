/* libFuzzer target: every input goes, as one zero-terminated string, through each parser the
 * library applies to text from outside (the mode string, ELEXS_READ_TIMEOUT_MS, ELEXS_COM<n>)
 * and through the escaping of messages. Beyond memory errors, which the sanitizers catch, it
 * checks what the parsers promise; a broken promise aborts, which libFuzzer keeps as a crash. */
#include "mode_string.h"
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
    char path[ELEXS_DEVICE_PATH_CAPACITY];
    const int result = elexs_device_path(port, text, path, sizeof path);
    if (result == 0)
        require(*text == '\0' ? strncmp(path, "/dev/ttyS", 9) == 0 : strcmp(path, text) == 0);
    else
        require(result == ENAMETOOLONG && strlen(text) >= sizeof path && path[0] == '\0');
}

static void check_escape(const char *text)
{
    char shown[ELEXS_ESCAPED_CAPACITY];
    const size_t length = elexs_escape(text, shown, sizeof shown);
    require(length == strlen(shown) && length < sizeof shown);
    for (size_t i = 0; i < length; ++i)
        require(shown[i] > ' ' && shown[i] < 0x7f); /* one field of one line */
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

    free(text);
    return 0;
}
