// Texts on their way into the toolkit, which draws UTF-8 and gives '@' and
// '&' a meaning in labels.
#pragma once

#include <string>

// The program's text (in the ANSI code page of the locale, or already UTF-8)
// as UTF-8.
std::string ToUtf8(const std::string& text);

// A label that keeps '&' as the mark of its access key, as Windows labels do;
// '@' is shown as itself.
std::string AccessKeyLabel(const std::string& text);

// A label shown exactly as written: no access key, no symbols.
std::string LiteralLabel(const std::string& text);
