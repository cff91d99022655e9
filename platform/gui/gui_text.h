// Texts on their way into the toolkit, which draws UTF-8 and gives '@' and
// '&' a meaning in labels.
#pragma once

#include <string>

// The program's text (in the ANSI code page of the locale, or already UTF-8)
// as UTF-8.
std::string ToUtf8(const std::string& text);

// A label for a widget that marks its access key: '&' before the key, as in
// Windows; '@' is shown as itself.
std::string AccessKeyLabel(const std::string& text);

// A label shown exactly as written, for a widget that marks no access key
// (the toolkit reads '&' only in buttons, menus and what asks for it).
std::string LiteralLabel(const std::string& text);
