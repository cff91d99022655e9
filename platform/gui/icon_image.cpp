/*
 * Turns the program's icons, stored as ARGB words, into RGBA images for the toolkit and installs
 * the large and small ones as the default icons of windows.
 */
#include "platform/gui/icon_image.h"

#include <FL/Fl_Window.H>

#include <vector>

#include "platform/dialog_resources.h"
#include "resources/icons.h"
#include "resources/resource_ids.h"

namespace {

// Fl_RGB_Image draws from memory it does not own; each image keeps its own.
class OwningRgbImage : public Fl_RGB_Image {
public:
    // The base is built with no data, and array is pointed at bytes_ once the vector has been
    // moved in. The pixels therefore live exactly as long as the image.
    OwningRgbImage(std::vector<uchar> bytes, int width, int height)
        : Fl_RGB_Image(nullptr, width, height, 4), bytes_(std::move(bytes)) {
        array = bytes_.data();
    }

private:
    std::vector<uchar> bytes_;
};

}  // namespace

std::unique_ptr<Fl_RGB_Image> ImageFromIcon(HICON icon) {
    // Rejects a null icon, a non-positive size, and a pixel count that differs from width times
    // height; a 32 by 32 icon needs exactly 1024 words.
    if (icon == nullptr || icon->width <= 0 || icon->height <= 0 ||
        icon->pixels.size() != static_cast<std::size_t>(icon->width) * icon->height) {
        return nullptr;
    }
    std::vector<uchar> bytes;
    bytes.reserve(icon->pixels.size() * 4);
    // Each word is reordered into R, G, B, A bytes: 0x80FF0000 becomes FF 00 00 80.
    for (const std::uint32_t argb : icon->pixels) {
        bytes.push_back(static_cast<uchar>(argb >> 16));
        bytes.push_back(static_cast<uchar>(argb >> 8));
        bytes.push_back(static_cast<uchar>(argb));
        bytes.push_back(static_cast<uchar>(argb >> 24));
    }
    return std::make_unique<OwningRgbImage>(std::move(bytes), icon->width, icon->height);
}

void UseProgramIconByDefault() {
    // The toolkit copies default icons, so these can go once set.
    std::unique_ptr<Fl_RGB_Image> big = ImageFromIcon(LoadIconResource(IDR_MAINFRAME, 32));
    std::unique_ptr<Fl_RGB_Image> small = ImageFromIcon(LoadIconResource(IDR_MAINFRAME, 16));
    // Holds at most the two sizes; a size that failed to load is left out, so count runs from 0 to
    // 2.
    const Fl_RGB_Image* images[2];
    int count = 0;
    for (const auto& image : {big.get(), small.get()}) {
        if (image != nullptr) {
            images[count++] = image;
        }
    }
    Fl_Window::default_icons(images, count);
}
