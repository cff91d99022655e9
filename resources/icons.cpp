/*
 * Decodes the embedded .ico file into images of 32-bit pixels and hands out the one nearest a
 * requested size. DecodeIconFile walks the file's directory and passes each entry's bytes to
 * DecodeImage, which turns palette or 32-bit pixels into a top-down, row-major pixel vector.
 * LoadIconResource decodes once into a function-local static and returns pointers into it, so a
 * returned icon stays valid for the rest of the run.
 */
#include "resources/icons.h"

#include <cstdlib>
#include <utility>

#include "quilmera_ico.h"
#include "resources/resource_ids.h"

namespace {

// Little-endian: bytes 2 with p = {0x34, 0x12} gives 0x1234; bytes must be at most 4 or high bytes
// shift out.
std::uint32_t Read(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | p[i];
    }
    return value;
}

// One image of the file: a BITMAPINFOHEADER whose height counts the colour
// bits and the mask together, then the palette, the colour bits and the mask,
// each row padded to four bytes and stored from the bottom up.
bool DecodeImage(const std::uint8_t* p, std::size_t size, HICON__& image) {
    if (size < 40 || Read(p, 4) < 40) {
        return false;
    }
    // Header offsets: width at 4, height at 8, bits per pixel at 14, compression at 16, palette
    // count at 32; the palette starts at the header's own stated size.
    const std::uint32_t headerSize = Read(p, 4);
    const auto width = static_cast<std::int32_t>(Read(p + 4, 4));
    const auto doubleHeight = static_cast<std::int32_t>(Read(p + 8, 4));
    const unsigned bits = Read(p + 14, 2);
    const std::uint32_t compression = Read(p + 16, 4);
    std::uint32_t colours = Read(p + 32, 4);
    if (width <= 0 || width > 256 || doubleHeight <= 0 || doubleHeight > 512 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 32)) {
        return false;
    }
    const int height = doubleHeight / 2;
    // A palette count of 0 or above 2^bits means the full palette: 4 bits with 0 gives 16 entries,
    // 64 bytes.
    if (bits <= 8 && (colours == 0 || colours > (1u << bits))) {
        colours = 1u << bits;
    }
    if (bits == 32) {
        colours = 0;
    }
    // Rows pad to four bytes: width 16 at 4 bits gives (64 + 31) / 32 * 4 = 8 bytes, and its mask
    // row (16 + 31) / 32 * 4 = 4.
    const std::size_t colourRow = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    const std::size_t maskRow = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t paletteAt = headerSize;
    const std::size_t colourAt = paletteAt + std::size_t{colours} * 4;
    const std::size_t maskAt = colourAt + colourRow * height;
    if (maskAt + maskRow * height > size) {
        return false;
    }
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* colour = p + colourAt + colourRow * (height - 1 - row);
        const std::uint8_t* mask = p + maskAt + maskRow * (height - 1 - row);
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            // 32-bit pixels are taken as stored, alpha included; the mask is read only for palette
            // images.
            if (bits == 32) {
                argb = Read(colour + 4 * x, 4);
            } else {
                const unsigned perByte = 8 / bits;
                // Pixels pack from the high bits: at 4 bits, x = 2 reads the high nibble of byte 1
                // (shift 4), x = 3 its low nibble (shift 0).
                const unsigned shift = 8 - bits * (x % perByte + 1);
                const unsigned index = (colour[x / perByte] >> shift) & ((1u << bits) - 1);
                if (index < colours) {
                    const std::uint8_t* q = p + paletteAt + 4 * index;
                    argb =
                        0xFF000000u | std::uint32_t{q[2]} << 16 | std::uint32_t{q[1]} << 8 | q[0];
                }
                if ((mask[x / 8] & (0x80 >> (x % 8))) != 0) {
                    argb = 0;  // transparent
                }
            }
            image.pixels[static_cast<std::size_t>(row) * width + x] = argb;
        }
    }
    return true;
}

}  // namespace

std::vector<HICON__> DecodeIconFile(const std::uint8_t* data, std::size_t size) {
    std::vector<HICON__> images;
    if (size < 6 || Read(data, 2) != 0 || Read(data + 2, 2) != 1) {
        return images;
    }
    const unsigned count = Read(data + 4, 2);
    // Each directory entry is 16 bytes after the 6-byte header, with the image's length at 8 and
    // offset at 12.
    if (6 + std::size_t{count} * 16 > size) {
        return images;
    }
    for (unsigned i = 0; i < count; ++i) {
        const std::uint8_t* entry = data + 6 + 16 * i;
        const std::uint32_t length = Read(entry + 8, 4);
        const std::uint32_t offset = Read(entry + 12, 4);
        HICON__ image{};
        // Comparing length with size - offset only after offset <= size cannot wrap; one bad image
        // empties the whole result.
        if (offset > size || length > size - offset || !DecodeImage(data + offset, length, image)) {
            return {};
        }
        images.push_back(std::move(image));
    }
    return images;
}

HICON LoadIconResource(unsigned id, int size) {
    if (id != IDR_MAINFRAME) {
        return nullptr;
    }
    static std::vector<HICON__> images = DecodeIconFile(kQuilmeraIco, sizeof kQuilmeraIco);
    HICON best = nullptr;
    for (HICON__& image : images) {
        // Strict < keeps the first of equals: images 16, 32, 48 and size 24 give 16. A failed
        // decode leaves no images, hence null.
        if (best == nullptr || std::abs(image.width - size) < std::abs(best->width - size)) {
            best = &image;
        }
    }
    return best;
}
