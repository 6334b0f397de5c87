/*
 * Escapes log text byte by byte for output.
 */
#include "PrintableText.h"

std::string printable(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, because a negative char would index kHex out of bounds.
        const auto byte = static_cast<unsigned char>(c);
        // A backslash passes unchanged.
        if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}
