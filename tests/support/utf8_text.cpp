/*
 * Encodes a code point in one, two or three UTF-8 bytes, chosen by its range. For example, 0xE9
 * gives 0xC3 0xA9: its top bits go after 0xC0 and its low six bits after 0x80.
 */
#include "tests/support/utf8_text.h"

std::string Utf8(unsigned code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}
