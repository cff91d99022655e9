// The program's resources: the setup dialog's template, the icon and the
// version resource, as other programs and the front ends read them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "resources/dialog_templates.h"
#include "resources/icons.h"
#include "resources/resource_ids.h"
#include "resources/version_info.h"

namespace {

// Compares the setup template field by field with fixed numbers, in item order, since that order
// is also the tab order.
TEST(Resources, SetupTemplateHasItsFrameAndItsControlsInTabOrder) {
    const DialogTemplate* dialog = FindDialogTemplate(IDD_SETUP_DIALOG);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->style, 0x90C800C0u);
    EXPECT_EQ(dialog->cx, 199);
    EXPECT_EQ(dialog->cy, 196);
    EXPECT_STREQ(dialog->caption, "Kestro Netscape Helper");
    // The count is asserted first because the loop below reads exactly 15 items from both arrays.
    ASSERT_EQ(dialog->items.size(), 15u);

    struct Expected {
        int id;
        const char* windowClass;
        short x, y, cx, cy;
        DWORD style;
    };
    // The expected items in template order. An id of -1 marks a static control with no id of its
    // own.
    const Expected expected[] = {
        {-1, "STATIC", 36, 5, 156, 30, 0x50020000},  {-1, "STATIC", 7, 35, 188, 1, 0x50000004},
        {-1, "STATIC", 7, 40, 185, 8, 0x50020000},   {-1, "STATIC", 14, 48, 178, 25, 0x50020000},
        {-1, "STATIC", 7, 79, 185, 8, 0x50020000},   {-1, "STATIC", 14, 87, 178, 27, 0x50020000},
        {-1, "STATIC", 7, 116, 188, 1, 0x50000004},  {-1, "STATIC", 7, 122, 185, 8, 0x50020000},
        {1012, "EDIT", 7, 132, 146, 14, 0x50800880}, {1009, "BUTTON", 157, 132, 38, 14, 0x50010000},
        {-1, "STATIC", 7, 152, 188, 1, 0x50000004},  {1, "BUTTON", 80, 175, 50, 14, 0x50010001},
        {2, "BUTTON", 142, 175, 50, 14, 0x50010000}, {-1, "STATIC", 7, 160, 188, 8, 0x50020000},
        {-1, "STATIC", 7, 7, 18, 20, 0x50000003},
    };
    // Collects the ids of the items whose style has WS_TABSTOP, in template order. Only Browse, OK
    // and Cancel are expected to have it.
    std::vector<int> tabStops;
    for (std::size_t i = 0; i < 15; ++i) {
        SCOPED_TRACE(i + 1);
        const DialogItemTemplate& item = dialog->items[i];
        const Expected& e = expected[i];
        EXPECT_EQ(item.id, e.id);
        EXPECT_STREQ(item.windowClass, e.windowClass);
        EXPECT_EQ(item.x, e.x);
        EXPECT_EQ(item.y, e.y);
        EXPECT_EQ(item.cx, e.cx);
        EXPECT_EQ(item.cy, e.cy);
        EXPECT_EQ(item.style, e.style);
        EXPECT_EQ(item.exStyle, 0u);
        if (item.style & WS_TABSTOP) {
            tabStops.push_back(item.id);
        }
    }
    EXPECT_EQ(tabStops, (std::vector<int>{IDC_BROWSE, IDOK, IDCANCEL}));
    EXPECT_STREQ(dialog->items[0].text,
                 "Welcome to the Kestro\u00AE Netscape Helper!\nThis program makes it easier to "
                 "work with archives downloaded from the Internet.");
    // The last item shows the main icon by resource id.
    EXPECT_EQ(dialog->items[14].imageId, IDR_MAINFRAME);
    // An unknown id gives nullptr rather than some default template.
    EXPECT_EQ(FindDialogTemplate(999), nullptr);
}

TEST(Resources, AboutTemplateNamesProgramVersionAndCompany) {
    const DialogTemplate* about = FindDialogTemplate(IDD_ABOUTBOX);
    ASSERT_NE(about, nullptr);
    // Joins every item text with '|', so that one search covers the whole template without
    // matching across two items.
    std::string all;
    for (const DialogItemTemplate& item : about->items) {
        all += std::string(item.text) + "|";
    }
    EXPECT_NE(all.find("Quilmera Version 0.7.2.0"), std::string::npos);
    EXPECT_NE(all.find("Ostrella"), std::string::npos);
}

TEST(Resources, IconFileHoldsA32And16PixelImageIn16Colours) {
    // Opened in binary mode so that no byte is translated on reading.
    std::ifstream file(QUILMERA_SOURCE_DIR "/resources/quilmera.ico", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    // 38 bytes is the 6-byte icon header plus two 16-byte directory entries, all of which the
    // checks below read.
    ASSERT_GE(bytes.size(), 38u);
    // The directory: two entries, 16 colours, 4 bits, 744 and 296 bytes.
    EXPECT_EQ(bytes[4], 2);
    const std::uint8_t* entry = bytes.data() + 6;
    EXPECT_EQ(entry[0], 32);
    EXPECT_EQ(entry[2], 16);
    EXPECT_EQ(entry[6], 4);
    // The image size is read as little-endian from the entry's bytes 8 and 9. The second entry
    // starts 16 bytes later.
    EXPECT_EQ(entry[8] | entry[9] << 8, 744);
    EXPECT_EQ(entry[16], 16);
    EXPECT_EQ(entry[24] | entry[25] << 8, 296);

    const std::vector<HICON__> images = DecodeIconFile(bytes.data(), bytes.size());
    ASSERT_EQ(images.size(), 2u);
    // The corners are transparent, the middle is drawn.
    EXPECT_EQ(images[0].pixels[0], 0u);
    // The pixel at row 16, column 16 of the 32-pixel image; its top byte is expected to be 0xFF.
    EXPECT_EQ(images[0].pixels[16 * 32 + 16] >> 24, 0xFFu);

    // The embedded copy is the same file; the loader picks by size.
    EXPECT_EQ(LoadIconResource(IDR_MAINFRAME, 32)->pixels, images[0].pixels);
    EXPECT_EQ(LoadIconResource(IDR_MAINFRAME, 16)->pixels, images[1].pixels);
    EXPECT_EQ(LoadIconResource(999, 32), nullptr);

    // A file cut short decodes to nothing rather than reading past its end.
    for (std::size_t size : {std::size_t{0}, std::size_t{6}, std::size_t{22}, bytes.size() - 1}) {
        EXPECT_TRUE(DecodeIconFile(bytes.data(), size).empty()) << size;
    }
}

TEST(Resources, VersionResourceDescribesVersion0720) {
    const VersionInfo& version = ProgramVersionInfo();
    EXPECT_EQ(std::vector<int>(version.fileVersion, version.fileVersion + 4),
              (std::vector<int>{0, 7, 2, 0}));
    EXPECT_EQ(version.fileOs, 4u);
    EXPECT_EQ(version.fileType, 1u);
    EXPECT_EQ(version.flagsMask, 0x3Fu);
    EXPECT_STREQ(version.stringBlock, "040904b0");
    EXPECT_EQ(version.translation[0], 0x0409);
    EXPECT_EQ(version.translation[1], 1200);
    // FileVersion is found by its key; if the key is missing the string stays empty and the check
    // fails.
    std::string fileVersion;
    for (unsigned i = 0; i < version.stringCount; ++i) {
        if (std::strcmp(version.strings[i].key, "FileVersion") == 0) {
            fileVersion = version.strings[i].value;
        }
    }
    EXPECT_EQ(fileVersion, "0, 7, 2, 0");
}

}  // namespace
