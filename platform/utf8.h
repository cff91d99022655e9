// Strict UTF-8, one character at a time: no overlong forms, no surrogates,
// nothing above U+10FFFF. Shared by the code page's case mapping and the
// hosted layer's ANSI text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the sequence at text[at] and its character in *code; 0 when
// it is none (a stray or overlong byte, a surrogate, a cut sequence).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t* code);

// Appends code (at most U+10FFFF) as UTF-8.
void AppendUtf8(char32_t code, std::string* out);
