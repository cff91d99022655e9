#include "platform/gui/dialog_units.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

namespace {

// The family the font configuration picks for faceName. The Windows sans
// faces follow it in order of likeness, so that a face with the metrics of
// Arial (which the configuration's aliases find, Liberation Sans or Arimo)
// comes before the desktop's general sans font, which is often much wider;
// sans-serif comes last, so that some sans font is always found.
std::string MatchFamily(const std::string& faceName) {
    std::string family;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return family;
    }
    for (const char* name :
         {faceName.c_str(), "Microsoft Sans Serif", "Arial", "Helvetica", "sans-serif"}) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* name = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch &&
        name != nullptr) {
        family = reinterpret_cast<const char*>(name);
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

DialogFont Measure(const std::string& faceName, int pointSize, Fl_Font slot) {
    DialogFont font;
    font.pixelSize = DialogFont::Scale(pointSize > 0 ? pointSize : 8, 96, 72);
    font.family = MatchFamily(faceName);
    if (!font.family.empty()) {
        // The toolkit keeps the name for the rest of the run. A leading blank
        // asks for the regular weight.
        static std::map<Fl_Font, std::unique_ptr<std::string>> names;
        auto& name = names[slot];
        name = std::make_unique<std::string>(" " + font.family);
        Fl::set_font(slot, name->c_str());
        font.face = slot;
    }
    fl_font(font.face, font.pixelSize);
    // Windows takes the average width of the 52 letters, rounded.
    const double letters = fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    font.baseX = (static_cast<int>(letters) / 26 + 1) / 2;
    font.baseY = fl_height();
    if (font.baseX <= 0 || font.baseY <= 0) {
        font.baseX = 6;
        font.baseY = 13;
    }
    return font;
}

}  // namespace

int DialogFont::Scale(int units, int numerator, int denominator) {
    const long long product = static_cast<long long>(units) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

const DialogFont& ChooseDialogFont(const std::string& faceName, int pointSize) {
    static std::map<std::pair<std::string, int>, DialogFont> chosen;
    const auto key = std::make_pair(faceName, pointSize);
    auto found = chosen.find(key);
    if (found == chosen.end()) {
        const auto slot = static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(chosen.size()));
        found = chosen.emplace(key, Measure(faceName, pointSize, slot)).first;
    }
    return found->second;
}
