// UTF-8 text of one character, for tests that go through a code page's
// characters one by one.
#pragma once

#include <string>

// The UTF-8 bytes of a character of the basic plane (code below 0x10000).
std::string Utf8(unsigned code);
