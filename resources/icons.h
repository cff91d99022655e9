// The program's icons, decoded from the .ico file the build embeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dialog_resources.h"

// The image of icon id closest in size to size x size pixels (the first of
// equal ones), or null when there is no such icon. The images live as long as
// the program, as shared icons do.
HICON LoadIconResource(unsigned id, int size);

// Decodes every image of an .ico file: 1, 4 and 8 bits per pixel with a
// palette, and 32 bits with alpha. An empty result for a damaged file.
std::vector<HICON__> DecodeIconFile(const std::uint8_t* data, std::size_t size);
