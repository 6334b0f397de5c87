#include "InputCheck.h"

#include "SystemFiles.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct Signature {
    std::size_t at;
    std::string_view bytes;
    const char *what;
};

// What a file named by mistake is likely to be: the record packed to send it, or another file
// from the same folder.
constexpr std::string_view kTar("ustar", 5);
const Signature kSignatures[] = {
    {0, std::string_view("\x1f\x8b", 2), "gzip-compressed data; unpack it first"},
    {0, std::string_view("BZh", 3), "bzip2-compressed data; unpack it first"},
    {0, std::string_view("\xfd" "7zXZ\0", 6), "xz-compressed data; unpack it first"},
    {0, std::string_view("\x28\xb5\x2f\xfd", 4), "zstd-compressed data; unpack it first"},
    {0, std::string_view("PK\x03\x04", 4), "a zip archive; unpack it first"},
    {257, kTar, "a tar archive; unpack it first"},
    {0, std::string_view("\x89PNG", 4), "a PNG picture"},
    {0, std::string_view("<svg", 4), "an SVG picture"},
    {0, std::string_view("%PDF-", 5), "a PDF document"},
    {0, std::string_view("\x7f" "ELF", 4), "a program (ELF)"},
};

// What the first bytes of a file say it is, or nullptr for text that may be a line log. The
// library writes printable ASCII only (it escapes every other byte), so a NUL, or control bytes
// beyond a stray one, mean binary data; a crafted line with an escape sequence in it is still a
// line log, read and shown escaped.
const char *whatItIs(std::string_view head)
{
    for (const Signature &signature : kSignatures) {
        if (head.size() >= signature.at + signature.bytes.size()
            && head.substr(signature.at, signature.bytes.size()) == signature.bytes)
            return signature.what;
    }
    if (head.find('\0') != std::string_view::npos)
        return "binary data";
    std::size_t controls = 0;
    for (unsigned char c : head) {
        if ((c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7f)
            ++controls;
    }
    if (controls > 8 && controls * 20 > head.size())
        return "binary data";
    return nullptr;
}

} // namespace

bool logsLookLikeLineLogs(const char *command, const std::vector<std::string> &logs)
{
    bool allLook = true;
    for (const std::string &log : logs) {
        // Only a file: a pipe's first bytes looked at here would be lost to the reading.
        if (log == "-" || !systemfiles::statusOf(log).regular)
            continue;
        std::FILE *file = systemfiles::openFile(log, "rb");
        if (file == nullptr)
            continue;
        char head[4096];
        const std::size_t size = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
        if (const char *what = whatItIs(std::string_view(head, size))) {
            std::fprintf(stderr, "velorin-log %s: %s is not a line log: %s\n", command, log.c_str(), what);
            allLook = false;
        }
    }
    return allLook;
}

bool tellNoLineWasOne(const char *command, const std::vector<std::string> &logs, const linelog::ReadFigures &figures)
{
    if (figures.goodLines > 0 || figures.badLines == 0)
        return false;
    if (logs.size() == 1)
        std::fprintf(stderr, "velorin-log %s: %s is not a line log: no line of it is one\n", command,
                     logs.front() == "-" ? "standard input" : logs.front().c_str());
    else
        std::fprintf(stderr, "velorin-log %s: these are not line logs: no line of them is one\n", command);
    return true;
}
