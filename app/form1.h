#pragma once

// Morvane's window: an animated picture, a button that runs the bred module,
// a button that runs the obr module, and a progress bar for the bred run.
// Each run holds the window's thread until it ends; the window disables both
// buttons for the run, shows a message box with its outcome, and enables them
// again. A click on the picture shows what the program is.

#include <QWidget>

#include <memory>

#include <optional>

#include "app/working_files.h"
#include "bred/clock.h"

class QProgressBar;

namespace vesk {

class ClickableLabel;
class MessageBoxes;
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
    ~Form1() override;

  private slots:
    void button1_Click();
    void button2_Click();
    void pictureBox1_Click();

  private:
    void InitializeComponent();
    void show_report(const Report& report);
    // The files for a run that starts now.
    ModuleSettings settings_for_run() const;
    // Where the outputs go, for the user to read.
    QString output_folder() const;

    ClickableLabel* pictureBox1 = nullptr;
    WrappingButton* button1 = nullptr;
    WrappingButton* button2 = nullptr;
    QProgressBar* progressBar1 = nullptr;

    std::optional<ModuleSettings> fixed_settings_;
    std::unique_ptr<morvane::Clock> own_clock_;
    std::unique_ptr<MessageBoxes> own_boxes_;
    morvane::Clock* clock_ = nullptr;
    MessageBoxes* boxes_ = nullptr;
};

}  // namespace vesk
