/*
 * Prepares program text for the toolkit: converted to UTF-8 only when it is not valid UTF-8
 * already, with each '@' doubled so a label shows it as written. Both label functions apply the
 * same two steps.
 */
#include "platform/gui/gui_text.h"

#include <FL/fl_utf8.h>

std::string ToUtf8(const std::string& text) {
    // Empty text and text that already passes the UTF-8 test come back unchanged.
    if (text.empty() || fl_utf8test(text.data(), static_cast<unsigned>(text.size())) != 0) {
        return text;
    }
    const unsigned length = static_cast<unsigned>(text.size());
    // The first call, with no buffer, only measures. The second gets one more byte for the
    // terminator, which resize then drops.
    const unsigned needed = fl_utf8from_mb(nullptr, 0, text.data(), length);
    std::string converted(needed + 1, '\0');
    fl_utf8from_mb(converted.data(), needed + 1, text.data(), length);
    converted.resize(needed);
    return converted;
}

namespace {

// '@' starts a symbol in the toolkit's labels; "@@" is '@' itself.
std::string EscapeSymbols(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    // Each '@' is written twice, so "a@b" becomes "a@@b".
    for (const char c : text) {
        if (c == '@') {
            escaped.push_back(c);
        }
        escaped.push_back(c);
    }
    return escaped;
}

}  // namespace

std::string AccessKeyLabel(const std::string& text) {
    return EscapeSymbols(ToUtf8(text));
}

std::string LiteralLabel(const std::string& text) {
    return EscapeSymbols(ToUtf8(text));
}
