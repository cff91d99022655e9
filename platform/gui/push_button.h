// A Windows push button in the toolkit: pressed by the left mouse button,
// Space or its access key, and framed in black while it is the button Enter
// would press.
#pragma once

#include <FL/Fl_Button.H>

#include <functional>

class PushButton : public Fl_Button {
public:
    PushButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}

    // Asked at each drawing whether this is the button Enter would press.
    void DefaultWhen(std::function<bool(const PushButton*)> test) { isDefault_ = std::move(test); }

    int handle(int event) override;
    void draw() override;

private:
    std::function<bool(const PushButton*)> isDefault_;
};

// The push button of window that has the focus, or null.
PushButton* FocusedPushButton(const Fl_Window* window);
