/*
 * Converts registry value data to a single line of text and parses /d text back into bytes,
 * choosing the format by value type. ValueDataText escapes strings through StringText, shows
 * numbers through LittleEndian and falls back to HexBytes. ValueDataFromText mirrors it: strings
 * gain a terminating NUL, multi-string text is split on the two characters \0, numbers go through
 * ParseNumber, and anything else is read as hex digit pairs.
 */
#include "tools/quilmera-reg/reg_value_text.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

std::string HexBytes(const std::vector<BYTE>& data) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(data.size() * 2);
    for (BYTE b : data) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

// Text up to its end, a NUL shown as \0 unless it is the last byte.
std::string StringText(const std::vector<BYTE>& data, bool dropLastNul) {
    std::size_t size = data.size();
    // Only one trailing NUL is dropped, so "ab\0\0" shows as ab\0.
    if (dropLastNul && size > 0 && data[size - 1] == 0) {
        --size;
    }
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const BYTE b = data[i];
        if (b == 0) {
            text += "\\0";
        } else if ((b < 0x20 && b != '\t') || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(b));
            text += escaped;
        } else {
            text += static_cast<char>(b);
        }
    }
    return text;
}

std::uint64_t LittleEndian(const std::vector<BYTE>& data) {
    std::uint64_t number = 0;
    // Walks from the last byte to the first so data[0] ends up lowest: {78 56 34 12} gives
    // 0x12345678. The i-- > 0 test stops before the unsigned index wraps.
    for (std::size_t i = data.size(); i-- > 0;) {
        number = (number << 8) | data[i];
    }
    return number;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decimal, or hex after 0x; false on anything else or above max.
bool ParseNumber(std::string_view text, std::uint64_t max, std::uint64_t* number) {
    unsigned base = 10;
    // Requiring more than two characters leaves a bare "0x" in base 10, where the 'x' then fails.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return false;
        }
        // Rejects before value * base + digit could exceed max. With max 0xFFFFFFFF, value
        // 429496729 and digit 6, the bound is (4294967295 - 6) / 10 = 428496728, so "4294967296"
        // fails.
        if (value > (max - static_cast<unsigned>(digit)) / base) {
            return false;
        }
        value = value * base + static_cast<unsigned>(digit);
    }
    *number = value;
    return true;
}

}  // namespace

std::string ValueDataText(DWORD type, const std::vector<BYTE>& data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return StringText(data, true);
        case REG_MULTI_SZ: {
            // The list ends with an empty string: drop that NUL and the last one.
            std::vector<BYTE> list = data;
            // For "a\0b\0\0" this leaves "a\0b\0", and StringText then drops the last NUL, giving
            // a\0b.
            if (list.size() >= 2 && list[list.size() - 1] == 0 && list[list.size() - 2] == 0) {
                list.pop_back();
            }
            return StringText(list, true);
        }
        case REG_DWORD:
        case REG_QWORD:
            // A number whose size does not match its type is shown as raw hex instead.
            if (data.size() == (type == REG_DWORD ? 4u : 8u)) {
                char text[24];
                std::snprintf(text, sizeof text, "0x%llx",
                              static_cast<unsigned long long>(LittleEndian(data)));
                return text;
            }
            return HexBytes(data);
        default:
            return HexBytes(data);
    }
}

bool ValueDataFromText(DWORD type, const std::string& text, std::vector<BYTE>* data,
                       std::string* error) {
    data->clear();
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            data->assign(text.begin(), text.end());
            data->push_back(0);
            return true;
        case REG_MULTI_SZ: {
            std::string_view rest = text;
            while (!rest.empty()) {
                // Items are split on the two text characters backslash and zero, not on a NUL
                // byte.
                const std::size_t cut = rest.find("\\0");
                const std::string_view item = rest.substr(0, cut);
                if (item.empty()) {
                    *error = "REG_MULTI_SZ data cannot hold an empty string inside the list";
                    return false;
                }
                data->insert(data->end(), item.begin(), item.end());
                data->push_back(0);
                if (cut == std::string_view::npos) {
                    break;
                }
                // Skips both characters of the \0 separator.
                rest.remove_prefix(cut + 2);
                if (rest.empty()) {
                    break;  // a trailing \0 only ends the list
                }
            }
            // The extra NUL ends the list, so empty text stores a single NUL.
            data->push_back(0);
            return true;
        }
        case REG_DWORD:
        case REG_QWORD: {
            const bool dword = type == REG_DWORD;
            std::uint64_t number = 0;
            if (!ParseNumber(text, dword ? 0xFFFFFFFFull : ~0ull, &number)) {
                *error = "'" + text + "' is not a " + (dword ? "32" : "64") +
                         "-bit number (decimal, or hex after 0x)";
                return false;
            }
            // Stores the low byte first, matching LittleEndian in ValueDataText.
            for (int i = 0; i < (dword ? 4 : 8); ++i) {
                data->push_back(static_cast<BYTE>(number >> (8 * i)));
            }
            return true;
        }
        default: {
            // Every type not handled above is read as hex pairs, and empty text stores no bytes.
            if (text.size() % 2 != 0) {
                *error = "binary data needs two hex digits for each byte";
                return false;
            }
            for (std::size_t i = 0; i < text.size(); i += 2) {
                const int high = HexDigit(text[i]);
                const int low = HexDigit(text[i + 1]);
                if (high < 0 || low < 0) {
                    *error = "'" + text + "' is not hex digits";
                    return false;
                }
                data->push_back(static_cast<BYTE>(high * 16 + low));
            }
            return true;
        }
    }
}
