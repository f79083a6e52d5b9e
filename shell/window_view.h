#pragma once

// What the run protocol asks of a window. The Qt window and the Win32 window
// each implement it over their own controls; WindowShell decides when. Every
// call but wake() comes on the window's thread.

#include "shell/module.h"
#include "shell/report.h"

namespace morvane {

class WindowView {
  public:
    virtual ~WindowView() = default;

    // Both buttons at once: the protocol never enables one without the other.
    virtual void set_buttons_enabled(bool enabled) = 0;
    // The picture moves while the window is idle and stands still during a run.
    virtual void set_picture_moving(bool moving) = 0;
    // The busy cursor over the window while a module runs.
    virtual void set_busy(bool busy) = 0;
    virtual void set_bar_range(int minimum, int maximum) = 0;
    virtual void set_bar_value(int value) = 0;
    // A modal box; returns once the user has answered it.
    virtual void show_box(const Report& report) = 0;
    // The button that started a run gets the keyboard focus back after it.
    virtual void focus_button(Module module) = 0;
    // A close that waited for the run to stop goes ahead now.
    virtual void close_now() = 0;
    // From any thread: asks the window's thread to call WindowShell::deliver()
    // soon. Waking more than once before it does is harmless.
    virtual void wake() = 0;
};

}  // namespace morvane
