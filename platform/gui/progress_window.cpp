/*
 * Shows a modal progress window with the source and destination, a percentage bar and Cancel, for
 * a copy that runs on the toolkit's own thread. The caller calls Update as work proceeds. Update
 * redraws the bar only when the percentage changes, lets the toolkit handle events at most every
 * 30 ms, and reports whether the user has cancelled. Destroying the display hides the window.
 */
#include "platform/gui/progress_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Progress.H>

#include <chrono>

#include "platform/gui/dialog_units.h"
#include "platform/gui/gui_text.h"
#include "platform/gui/push_button.h"

namespace {

using Clock = std::chrono::steady_clock;

class ProgressFrame : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;

    // Escape and Enter cancel whatever modifiers are held, and the key is consumed.
    int handle(int event) override {
        // Escape, and Enter for Cancel, the only button and so the default.
        if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
            (Fl::event_key() == FL_Escape || Fl::event_key() == FL_Enter ||
             Fl::event_key() == FL_KP_Enter)) {
            cancelled = true;
            return 1;
        }
        return Fl_Double_Window::handle(event);
    }

    // Set by a key, the close box or the button and never cleared, so once true every later Update
    // returns false.
    bool cancelled = false;
};

class ProgressWindow : public ProgressDisplay {
public:
    ProgressWindow(Fl_Window* owner, const std::string& title, const std::string& from,
                   const std::string& to) {
        const DialogFont& font = ChooseDialogFont("MS Sans Serif", 8);
        const int margin = font.X(7);
        const int width = font.X(260);
        const int line = font.Y(10);
        const int barH = font.Y(10);
        const int buttonW = font.X(50);
        const int buttonH = font.Y(14);
        // The window stacks a margin, two text lines, half a margin, the bar, a margin, the button
        // and a final margin.
        const int height = margin + 2 * line + margin / 2 + barH + margin + buttonH + margin;
        frame_ = std::make_unique<ProgressFrame>(width, height);
        frame_->copy_label(ToUtf8(title).c_str());
        // Closing the window counts as cancelling.
        frame_->callback(
            [](Fl_Widget* w, void*) { static_cast<ProgressFrame*>(w)->cancelled = true; });
        frame_->begin();
        int y = margin;
        // Through LiteralLabel, an '@' in a path shows as itself. A long path is clipped to its
        // line rather than wrapped.
        for (const std::string& text : {"From: " + from, "To: " + to}) {
            auto* box = new Fl_Box(margin, y, width - 2 * margin, line);
            box->copy_label(LiteralLabel(text).c_str());
            box->labelfont(font.face);
            box->labelsize(font.pixelSize);
            box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
            y += line;
        }
        y += margin / 2;
        bar_ = new Fl_Progress(margin, y, width - 2 * margin, barH);
        bar_->selection_color(fl_rgb_color(0, 0, 128));
        bar_->minimum(0);
        bar_->maximum(100);
        bar_->labelfont(font.face);
        bar_->labelsize(font.pixelSize);
        y += barH + margin;
        auto* cancel = new PushButton((width - buttonW) / 2, y, buttonW, buttonH);
        cancel->label("Cancel");
        cancel->labelfont(font.face);
        cancel->labelsize(font.pixelSize);
        cancel->callback([](Fl_Widget* w, void*) {
            static_cast<ProgressFrame*>(w->window())->cancelled = true;
        });
        // Cancel is always framed as the default, since Enter always presses it.
        cancel->DefaultWhen([](const PushButton*) { return true; });
        frame_->end();
        int x = 0, top = 0, w = 0, h = 0;
        Fl::screen_work_area(x, top, w, h);
        if (owner != nullptr && owner->shown()) {
            x = owner->x();
            top = owner->y();
            w = owner->w();
            h = owner->h();
        }
        frame_->position(x + (w - width) / 2, top + (h - height) / 2);
        frame_->set_modal();
        frame_->show();
        cancel->take_focus();
        // Flushing draws the window at once, because the copy that follows keeps the event loop
        // from running.
        Fl::flush();
    }

    ~ProgressWindow() override {
        // The frame itself is destroyed with frame_ after this body. Hiding and flushing here take
        // it off the screen at once.
        frame_->hide();
        Fl::flush();
    }

    bool Update(std::uint64_t done, std::uint64_t total) override {
        // The product is taken in 64 bits. For example, 3 of 8 gives 300 / 8 = 37; done beyond
        // total clamps to 100, and a total of 0 counts as 100.
        const int percent =
            total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
        if (percent != percent_) {
            percent_ = percent;
            bar_->value(static_cast<float>(percent));
            label_ = std::to_string(percent) + "%";
            // label() keeps only the pointer, so the text stays in label_ until the next change.
            bar_->label(label_.c_str());
        }
        // The copy runs on this thread: let the window draw and hear Cancel
        // now and then, without slowing the copy down.
        const Clock::time_point now = Clock::now();
        // lastCheck_ starts at the clock's epoch, so the first Update always checks events. A
        // Cancel is seen at most about 30 ms late.
        if (now - lastCheck_ >= std::chrono::milliseconds(30)) {
            lastCheck_ = now;
            Fl::check();
        }
        return !frame_->cancelled;
    }

private:
    std::unique_ptr<ProgressFrame> frame_;
    Fl_Progress* bar_ = nullptr;
    std::string label_;
    int percent_ = -1;
    Clock::time_point lastCheck_{};
};

}  // namespace

std::unique_ptr<ProgressDisplay> OpenProgressWindow(Fl_Window* owner, const std::string& title,
                                                    const std::string& from,
                                                    const std::string& to) {
    return std::make_unique<ProgressWindow>(owner, title, from, to);
}
