#include "platform/hosted/ansi_text.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/utf8.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Code page 1252 leaves five bytes undefined; Windows maps each to the C1
// control of the same number, both ways, and so must we (iconv maps none).
bool Is1252Gap(unsigned code) {
    return code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D;
}

void AppendUtf16(char32_t code, std::u16string* out) {
    if (code >= 0x10000) {
        code -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out->push_back(static_cast<char16_t>(code));
    }
}

std::string IconvName(const CodePage& codePage) {
    return "CP" + std::to_string(codePage.Number());
}

// One iconv conversion, reset before each use.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (Ok()) {
            iconv_close(cd_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of input; false if any of it has no counterpart.
    bool Convert(std::string_view input, std::string* output) {
        output->clear();
        if (!Ok()) {
            return false;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[64];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(cd_, &in, &inLeft, &out, &outLeft);
            output->append(buffer, static_cast<std::size_t>(out - buffer));
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
                return false;
            }
        }
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            return false;
        }
        output->append(buffer, static_cast<std::size_t>(out - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

std::u16string FromUtf16LeBytes(const std::string& bytes) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return text;
}

std::string ToUtf16LeBytes(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view bytes, const CodePage& codePage, bool* clean) {
    std::u16string text;
    text.reserve(bytes.size());
    bool allClean = true;
    const auto escape = [&](std::size_t at) {
        text.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at])));
        allClean = false;
    };
    if (codePage.Number() == CP_UTF8) {
        for (std::size_t at = 0; at < bytes.size();) {
            char32_t code = 0;
            const std::size_t length = DecodeUtf8(bytes, at, &code);
            if (length == 0) {
                escape(at++);
            } else {
                AppendUtf16(code, &text);
                at += length;
            }
        }
    } else {
        // Character by character, each checked to come back as the same bytes.
        // Opened on the first byte that needs them: most text is ASCII.
        std::unique_ptr<Converter> toUtf16;
        std::unique_ptr<Converter> back;
        std::string converted;
        std::string again;
        for (std::size_t at = 0; at < bytes.size();) {
            const unsigned char lead = static_cast<unsigned char>(bytes[at]);
            if (lead < 0x80) {
                text.push_back(lead);
                ++at;
                continue;
            }
            if (codePage.Number() == 1252 && Is1252Gap(lead)) {
                text.push_back(lead);
                ++at;
                continue;
            }
            const std::size_t length =
                codePage.IsDBCSLeadByte(lead) && at + 1 < bytes.size() ? 2 : 1;
            const std::string_view character = bytes.substr(at, length);
            if (!toUtf16) {
                toUtf16 = std::make_unique<Converter>("UTF-16LE", IconvName(codePage));
                back = std::make_unique<Converter>(IconvName(codePage), "UTF-16LE");
            }
            if (toUtf16->Convert(character, &converted) && !converted.empty() &&
                back->Convert(converted, &again) && again == character) {
                text += FromUtf16LeBytes(converted);
                at += length;
            } else {
                // Only the lead byte is escaped; what follows it is read
                // afresh. So an escape only ever stands for a byte of 0x80 or
                // more that the code page does not map alone, never for a
                // trail byte such as '\\' that is a character on its own.
                escape(at++);
            }
        }
    }
    if (clean != nullptr) {
        *clean = allClean;
    }
    return text;
}

bool IsAnsiEscape(char16_t unit, const CodePage& codePage) {
    if (unit < kEscapeBase + 0x80 || unit > kEscapeBase + 0xFF) {
        return false;
    }
    const char byte = static_cast<char>(unit - kEscapeBase);
    bool clean = false;
    AnsiToUtf16(std::string_view(&byte, 1), codePage, &clean);
    return !clean;
}

std::string Utf16ToAnsi(std::u16string_view text, const CodePage& codePage) {
    std::string bytes;
    bytes.reserve(text.size());
    const bool utf8 = codePage.Number() == CP_UTF8;
    // Opened when first needed (held by pointer: GCC 12 at -O3 takes an empty
    // optional's handle for an uninitialized one).
    std::unique_ptr<Converter> fromUtf16;
    std::string converted;
    for (std::size_t at = 0; at < text.size();) {
        const char16_t unit = text[at];
        if (unit >= kEscapeBase && unit <= kEscapeBase + 0xFF) {
            // A lone low surrogate: one of our escapes gives its byte back,
            // any other is half a character.
            bytes.push_back(IsAnsiEscape(unit, codePage) ? static_cast<char>(unit - kEscapeBase)
                                                         : '?');
            ++at;
            continue;
        }
        if (unit < 0x80 || (codePage.Number() == 1252 && Is1252Gap(unit))) {
            bytes.push_back(static_cast<char>(unit));
            ++at;
            continue;
        }
        std::size_t length = 1;
        char32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF) {
            length = 2;
            code = 0x10000 + ((unit - 0xD800) << 10) + (text[at + 1] - 0xDC00);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            bytes.push_back('?');  // half a character
            ++at;
            continue;
        }
        if (utf8) {
            AppendUtf8(code, &bytes);
            at += length;
            continue;
        }
        if (!fromUtf16) {
            fromUtf16 = std::make_unique<Converter>(IconvName(codePage), "UTF-16LE");
        }
        if (fromUtf16->Convert(ToUtf16LeBytes(text.substr(at, length)), &converted) &&
            !converted.empty()) {
            bytes += converted;
        } else {
            bytes.push_back('?');
        }
        at += length;
    }
    return bytes;
}
