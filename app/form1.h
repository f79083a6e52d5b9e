#pragma once

// Morvane's window: an animated picture, a button that runs the bred module,
// a button that runs the obr module, and a progress bar for the bred run.
// What happens when is the shell's (shell/window_shell.h): this class only
// builds the controls and turns the shell's requests into Qt calls. A run
// works on a thread of its own while the window stays alive; closing the
// window during a run stops the run and closes the window without a box.

#include <QWidget>

#include <memory>

#include "bred/clock.h"
#include "shell/data_folders.h"
#include "shell/window_shell.h"
#include "shell/window_view.h"

class QProgressBar;

namespace vesk {

class ClickableLabel;
class MessageBoxes;
class WrappingButton;

class Form1 : public QWidget, private morvane::WindowView {
    Q_OBJECT

  public:
    // Works with the files that window_files() finds now, the system clock
    // and modal boxes.
    Form1();
    // The clock and the boxes must outlive the window.
    Form1(morvane::WorkingFiles files, morvane::Clock& clock, MessageBoxes& boxes);
    // Stops a run under way and waits for it.
    ~Form1() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private slots:
    void button1_Click();
    void button2_Click();
    void pictureBox1_Click();

  private:
    void InitializeComponent();

    // What the shell asks of the window.
    void set_buttons_enabled(bool enabled) override;
    void set_picture_moving(bool moving) override;
    void set_busy(bool busy) override;
    void set_bar_range(int minimum, int maximum) override;
    void set_bar_value(int value) override;
    void show_box(const morvane::Report& report) override;
    void focus_button(morvane::Module module) override;
    void close_now() override;
    void wake() override;

    ClickableLabel* pictureBox1 = nullptr;
    WrappingButton* button1 = nullptr;
    WrappingButton* button2 = nullptr;
    QProgressBar* progressBar1 = nullptr;

    std::unique_ptr<morvane::Clock> own_clock_;
    std::unique_ptr<MessageBoxes> own_boxes_;
    MessageBoxes* boxes_ = nullptr;
    // Last, so that it goes first: its run's thread is joined while the
    // window it wakes still exists.
    std::unique_ptr<morvane::WindowShell> shell_;
};

}  // namespace vesk
