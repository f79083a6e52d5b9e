#pragma once

// Morvane's window: an animated picture, a button that runs the bred module,
// a button that runs the obr module, and a progress bar for the bred run.
// A run works on a thread of its own while the window stays alive: both
// buttons are disabled and the picture stands still from the click until the
// user has answered the box with the run's outcome. Closing the window during
// a run stops the run, discards its output and closes the window without a
// box. A click on the picture shows what the program is.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/working_files.h"
#include "bred/clock.h"
#include "io/stop_flag.h"

class QProgressBar;

namespace vesk {

class ClickableLabel;
class MessageBoxes;
class ModuleRun;
class ProgressBarSteps;
struct Report;
class WrappingButton;

class Form1 : public QWidget {
    Q_OBJECT

  public:
    // The files that window_files() finds at each run, the system clock and
    // modal boxes.
    Form1();
    // Always these files. The clock and the boxes must outlive the window.
    Form1(ModuleSettings settings, morvane::Clock& clock, MessageBoxes& boxes);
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
    void show_report(const Report& report);
    // The first step of a run, ahead of anything the run opens or creates:
    // both buttons disabled, the picture still.
    void begin_run();
    // Runs `work` off the window's thread; `report` shows its outcome once it
    // has ended, unless the window is closing. Then the buttons come back and
    // the picture moves again.
    void start_run(WrappingButton* starter, std::function<void(const morvane::StopFlag&)> work,
                   std::function<void()> report);
    void end_run(WrappingButton* starter, const std::function<void()>& report);
    // The files for a run that starts now.
    ModuleSettings settings_for_run() const;
    // Where the outputs go, for the user to read.
    QString output_folder() const;

    ClickableLabel* pictureBox1 = nullptr;
    WrappingButton* button1 = nullptr;
    WrappingButton* button2 = nullptr;
    QProgressBar* progressBar1 = nullptr;

    std::unique_ptr<ProgressBarSteps> steps_;
    ModuleRun* run_ = nullptr;  // the run under way, if any
    bool closing_ = false;      // a close request is waiting for the run to stop

    std::optional<ModuleSettings> fixed_settings_;
    std::unique_ptr<morvane::Clock> own_clock_;
    std::unique_ptr<MessageBoxes> own_boxes_;
    morvane::Clock* clock_ = nullptr;
    MessageBoxes* boxes_ = nullptr;
};

}  // namespace vesk
