// The in-memory DLGTEMPLATE the dialog manager makes the program's dialogs
// from, read back field by field, and made into a window by the system.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/win32_ui.h"
#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"

namespace {

class TemplateReader {
public:
    explicit TemplateReader(const std::vector<std::uint32_t>& words)
        : bytes_(reinterpret_cast<const std::uint8_t*>(words.data())), size_(words.size() * 4) {}
    WORD Word() {
        if (at_ + 2 > size_) {
            ADD_FAILURE() << "read past the end at " << at_;
            return 0;
        }
        const WORD value = static_cast<WORD>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    DWORD Dword() {
        const DWORD low = Word();
        return low | DWORD{Word()} << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    // UTF-16 text up to its terminator.
    std::u16string Text() {
        std::u16string text;
        for (WORD c = Word(); c != 0; c = Word()) {
            text += static_cast<char16_t>(c);
        }
        return text;
    }
    void Align() { at_ = (at_ + 3) / 4 * 4; }
    std::size_t At() const { return at_; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

TEST(DialogTemplate, TheSetupDialogAsTheDialogManagerReadsIt) {
    const DialogTemplate* setup = FindDialogTemplate(IDD_SETUP_DIALOG);
    ASSERT_NE(setup, nullptr);
    const std::vector<std::uint32_t> words = BuildDialogTemplate(*setup);
    TemplateReader in(words);
    EXPECT_EQ(in.Dword(), 0x80000000u | 0x10000000u | 0x00C00000u | 0x00080000u | 0x80u | 0x40u);
    EXPECT_EQ(in.Dword(), 0u);
    EXPECT_EQ(in.Word(), 15);  // controls
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 199);
    EXPECT_EQ(in.Short(), 196);
    EXPECT_EQ(in.Word(), 0);  // menu
    EXPECT_EQ(in.Word(), 0);  // class
    EXPECT_EQ(in.Text(), u"Kestro Netscape Helper");
    EXPECT_EQ(in.Word(), 8);
    EXPECT_EQ(in.Text(), u"MS Sans Serif");

    struct Item {
        short x, y, cx, cy;
        WORD id;
        WORD atom;
        std::u16string text;  // or the icon's ordinal, below
        WORD icon;
    };
    std::vector<Item> items;
    for (int i = 0; i < 15; ++i) {
        in.Align();
        ASSERT_EQ(in.At() % 4, 0u);
        in.Dword();  // style
        in.Dword();  // extended style
        Item item{};
        item.x = in.Short();
        item.y = in.Short();
        item.cx = in.Short();
        item.cy = in.Short();
        item.id = in.Word();
        EXPECT_EQ(in.Word(), 0xFFFF);
        item.atom = in.Word();
        if (i == 14) {
            EXPECT_EQ(in.Word(), 0xFFFF);  // an ordinal, not a text
            item.icon = in.Word();
        } else {
            item.text = in.Text();
        }
        EXPECT_EQ(in.Word(), 0);  // no creation data
        items.push_back(item);
    }
    // The first text, in UTF-16 from the program's code page: the (R) is one
    // character, U+00AE.
    EXPECT_EQ(items[0].text.substr(0, 23), u"Welcome to the Kestro\u00AE ");
    EXPECT_EQ(items[0].atom, 0x0082);  // STATIC
    EXPECT_EQ(items[0].id, 0xFFFF);
    EXPECT_EQ(items[8].atom, 0x0081);  // EDIT
    EXPECT_EQ(items[8].id, 1012);
    EXPECT_EQ(items[9].text, u"&Browse...");
    EXPECT_EQ(items[9].atom, 0x0080);  // BUTTON
    EXPECT_EQ(items[11].text, u"&Yes");
    EXPECT_EQ(items[11].id, IDOK);
    EXPECT_EQ((std::vector<short>{items[11].x, items[11].y, items[11].cx, items[11].cy}),
              (std::vector<short>{80, 175, 50, 14}));
    EXPECT_EQ(items[14].icon, 128);
}

}  // namespace
