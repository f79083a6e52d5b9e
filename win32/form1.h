#pragma once

// Morvane's window on Windows, in plain Win32 and common controls: the
// animated picture, the buttons that start the bred and the obr module, and
// the progress bar of the bred run. What happens on a click, and when, is
// the shell's (WindowShell); this class only turns its calls into controls
// and message boxes. The buttons are drawn here (owner-drawn), since a
// standard push button ignores any face colour it is given.

#include <windows.h>

#include <memory>

#include "bred/clock.h"
#include "shell/window_shell.h"
#include "shell/window_view.h"

namespace vesk {

class AnimatedPicture;

class Form1 : public morvane::WindowView {
  public:
    // Creates the window, hidden, and centres it on the screen. Throws
    // std::system_error when Windows cannot create it.
    Form1(HINSTANCE instance, morvane::WorkingFiles files);
    ~Form1() override;
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    HWND hwnd() const { return hwnd_; }
    // For the message loop: Tab moves between the buttons, Enter and Space
    // press the focused one. True when the message was handled.
    bool handle_dialog_message(MSG& message);

    void set_buttons_enabled(bool enabled) override;
    void set_picture_moving(bool moving) override;
    void set_busy(bool busy) override;
    void set_bar_range(int minimum, int maximum) override;
    void set_bar_value(int value) override;
    void show_box(const morvane::Report& report) override;
    void focus_button(morvane::Module module) override;
    void close_now() override;
    void wake() override;

  private:
    void InitializeComponent(HINSTANCE instance);
    void button1_Click();
    void button2_Click();
    void pictureBox1_Click();

    static LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void command(int id, int code);
    void draw_button(const DRAWITEMSTRUCT& item) const;

    HWND hwnd_ = nullptr;
    std::unique_ptr<AnimatedPicture> pictureBox1;
    HWND button1 = nullptr;
    HWND button2 = nullptr;
    HWND progressBar1 = nullptr;
    HFONT button1_font_ = nullptr;
    HFONT button2_font_ = nullptr;
    // The control that had the focus when the window was last deactivated.
    HWND focus_ = nullptr;
    bool busy_ = false;
    // The frame around the 560 x 453 client area: the smallest the window gets.
    SIZE minimum_size_{};

    morvane::SystemClock clock_;
    // Last, so that it goes first: its destructor waits for a run that may
    // still wake the window.
    morvane::WindowShell shell_;
};

}  // namespace vesk
