// Writes the program's icon as PNG files for the desktop's icon theme, from
// the same .ico the program embeds: icon_png SIZE OUTPUT.png. A size the .ico
// does not hold is drawn from the largest image it divides evenly, pixel for
// pixel, so the picture stays as sharp as it was drawn.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quilmera_ico.h"
#include "resources/icons.h"

namespace {

void Put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(value >> shift & 0xFF));
    }
}

void Chunk(std::string& out, const char* type, const std::string& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    Put32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size <= 0 || size > 1024) {
        std::fprintf(stderr, "usage: icon_png SIZE OUTPUT.png\n");
        return 2;
    }
    const std::vector<HICON__> images = DecodeIconFile(kQuilmeraIco, sizeof kQuilmeraIco);
    const HICON__* source = nullptr;
    for (const HICON__& image : images) {
        if (image.width == image.height && size % image.width == 0 &&
            (source == nullptr || image.width > source->width)) {
            source = &image;
        }
    }
    if (source == nullptr) {
        std::fprintf(stderr, "icon_png: no image of the icon scales to %d pixels\n", size);
        return 1;
    }
    const int scale = size / source->width;

    // Rows of RGBA, each after its filter byte (none).
    std::string raw;
    raw.reserve(static_cast<std::size_t>(size) * (size * 4 + 1));
    for (int y = 0; y < size; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < size; ++x) {
            const std::uint32_t argb =
                source->pixels[static_cast<std::size_t>(y / scale) * source->width + x / scale];
            raw.push_back(static_cast<char>(argb >> 16 & 0xFF));
            raw.push_back(static_cast<char>(argb >> 8 & 0xFF));
            raw.push_back(static_cast<char>(argb & 0xFF));
            raw.push_back(static_cast<char>(argb >> 24 & 0xFF));
        }
    }
    uLongf packedSize = compressBound(raw.size());
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9) != Z_OK) {
        std::fprintf(stderr, "icon_png: cannot compress the image\n");
        return 1;
    }
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(header, static_cast<std::uint32_t>(size));
    Put32(header, static_cast<std::uint32_t>(size));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", std::string());

    std::FILE* out = std::fopen(argv[2], "wb");
    bool written = out != nullptr && std::fwrite(png.data(), 1, png.size(), out) == png.size();
    if (out != nullptr && std::fclose(out) != 0) {
        written = false;
    }
    if (!written) {
        std::fprintf(stderr, "icon_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
