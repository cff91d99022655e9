// Dialog units on the X display. A template places its controls in dialog
// units: a quarter of the dialog font's average character width across and
// an eighth of its height down. The template's face is rarely installed here,
// so the nearest sans font the system knows stands in, at the same pixel size,
// and its own measures give the scale.
#pragma once

#include <FL/Enumerations.H>

#include <string>

struct DialogFont {
    Fl_Font face = FL_HELVETICA;
    int pixelSize = 11;
    std::string family;  // what the font configuration chose
    int baseX = 6;       // average character width in pixels
    int baseY = 13;      // character height in pixels

    int X(int units) const { return Scale(units, baseX, 4); }
    int Y(int units) const { return Scale(units, baseY, 8); }

    // units * numerator / denominator, rounded half away from zero.
    static int Scale(int units, int numerator, int denominator);
};

// The font for faceName at pointSize (points at 96 pixels to the inch) and its
// base units. The display must be open. The same face and size give the same
// font, so every dialog of a run shares one.
const DialogFont& ChooseDialogFont(const std::string& faceName, int pointSize);
