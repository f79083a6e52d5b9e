#include "app/form1.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QMovie>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "app/clickable_label.h"
#include "app/message_boxes.h"
#include "app/module_reports.h"
#include "app/module_run.h"
#include "app/progress_bar_steps.h"
#include "app/wrapping_button.h"

namespace vesk {

namespace {

// Linux has no desktop colour to ask for, so the window takes the classic
// desktop blue of Windows 2000 (#3A6EA5).
constexpr QColor kDesktopColor(0x3A, 0x6E, 0xA5);

// Bold 12 pt Palatino Linotype, or the nearest face there is: URW's P052 and
// Palladio are metric clones of Palatino, Book Antiqua is Windows' own look-alike.
QFont button_font() {
    QFont font;
    font.setFamilies({QStringLiteral("Palatino Linotype"), QStringLiteral("Palatino"),
                      QStringLiteral("P052"), QStringLiteral("URW Palladio L"),
                      QStringLiteral("Book Antiqua"), QStringLiteral("serif")});
    font.setPointSize(12);
    font.setBold(true);
    return font;
}

// button1 and button2 differ only in name, height and text: same size, same
// font, and a face in the tooltip colour.
void set_up_button(QPushButton& button, const QString& name, int top, const QString& text) {
    button.setObjectName(name);
    button.setGeometry(392, top, 128, 64);
    button.setFont(button_font());
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::ToolTipBase));
    button.setPalette(palette);
    button.setText(text);
}

}  // namespace

Form1::Form1()
    : own_clock_(std::make_unique<morvane::SystemClock>()),
      own_boxes_(std::make_unique<ModalMessageBoxes>()),
      clock_(own_clock_.get()),
      boxes_(own_boxes_.get()) {
    InitializeComponent();
}

Form1::Form1(ModuleSettings settings, morvane::Clock& clock, MessageBoxes& boxes)
    : fixed_settings_(std::move(settings)), clock_(&clock), boxes_(&boxes) {
    InitializeComponent();
}

Form1::~Form1() {
    delete run_;
}

void Form1::InitializeComponent() {
    pictureBox1 = new ClickableLabel(this);
    button1 = new WrappingButton(this);
    button2 = new WrappingButton(this);
    progressBar1 = new QProgressBar(this);
    steps_ = std::make_unique<ProgressBarSteps>(*progressBar1);

    // pictureBox1: the animation, unscaled at the top left of its box. Qt's GIF
    // reader takes the picture's frame delays of 0 as 100 ms, so it plays at
    // ten frames a second, as browsers play it.
    pictureBox1->setObjectName(QStringLiteral("pictureBox1"));
    pictureBox1->setGeometry(24, 80, 328, 248);
    pictureBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pictureBox1->setFocusPolicy(Qt::NoFocus);
    auto* movie = new QMovie(QStringLiteral(":/vesk.Form1.resources/pictureBox1.Image"),
                             QByteArrayLiteral("gif"), pictureBox1);
    pictureBox1->setMovie(movie);
    movie->start();
    connect(pictureBox1, &ClickableLabel::clicked, this, &Form1::pictureBox1_Click);

    set_up_button(*button1, QStringLiteral("button1"), 96, QStringLiteral("Start bred module"));
    connect(button1, &QPushButton::clicked, this, &Form1::button1_Click);

    set_up_button(*button2, QStringLiteral("button2"), 232, QStringLiteral("Start obr module"));
    connect(button2, &QPushButton::clicked, this, &Form1::button2_Click);

    // progressBar1: Qt's range and value until the first bred run sets its own;
    // no percentage text.
    progressBar1->setObjectName(QStringLiteral("progressBar1"));
    progressBar1->setGeometry(24, 368, 424, 32);
    progressBar1->setFocusPolicy(Qt::NoFocus);
    progressBar1->setTextVisible(false);

    setTabOrder(button1, button2);

    // Form1: resizable, but without a maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Morvane"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kDesktopColor);
    setPalette(palette);
    resize(560, 453);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                 screen->availableGeometry())
                 .topLeft());
    }
}

void Form1::show_report(const Report& report) {
    boxes_->show(this, report.icon, report.caption, report.text);
}

ModuleSettings Form1::settings_for_run() const {
    return fixed_settings_ ? *fixed_settings_ : prepare_run(window_files());
}

QString Form1::output_folder() const {
    const QString folder =
        fixed_settings_
            ? QFileInfo(QString::fromStdString(fixed_settings_->bred.output)).absolutePath()
            : QString::fromStdU16String(window_files().folder.u16string());
    return QDir::toNativeSeparators(folder);
}

void Form1::begin_run() {
    button1->setEnabled(false);
    button2->setEnabled(false);
    pictureBox1->movie()->setPaused(true);
}

void Form1::start_run(WrappingButton* starter, std::function<void(const morvane::StopFlag&)> work,
                      std::function<void()> report) {
    run_ = new ModuleRun(std::move(work), this);
    connect(run_, &ModuleRun::finished, this,
            [this, starter, report = std::move(report)] { end_run(starter, report); });
    run_->start();
}

void Form1::end_run(WrappingButton* starter, const std::function<void()>& report) {
    // The run's thread has ended; the run object goes once this signal is done.
    run_->deleteLater();
    run_ = nullptr;
    if (closing_) {
        close();
        return;
    }
    report();
    button1->setEnabled(true);
    button2->setEnabled(true);
    pictureBox1->movie()->setPaused(false);
    // Disabling took the keyboard focus away; the button that started the run
    // gets it back.
    starter->setFocus();
}

void Form1::closeEvent(QCloseEvent* event) {
    if (!run_) {
        QWidget::closeEvent(event);
        return;
    }
    // Close means stop: the run ends at its next check of the stop flag, and
    // end_run() closes the window then, without a box.
    closing_ = true;
    run_->cancel();
    event->ignore();
}

void Form1::button1_Click() {
    if (run_) return;  // a click that was on its way before the buttons were disabled
    begin_run();
    auto result = std::make_shared<morvane::BredResult>();
    start_run(
        button1,
        [settings = settings_for_run().bred, clock = clock_, steps = steps_.get(),
         result](const morvane::StopFlag& stop) {
            *result =
                morvane::run_bred(settings, morvane::static_bred_table(), *clock, *steps, stop);
        },
        [this, result] {
            show_report(bred_report(*result));
            progressBar1->setValue(1);
        });
}

void Form1::button2_Click() {
    if (run_) return;
    begin_run();
    auto result = std::make_shared<morvane::ObrResult>();
    start_run(
        button2,
        [settings = settings_for_run().obr, result](const morvane::StopFlag& stop) {
            morvane::ObrProgress progress;
            *result = morvane::run_obr(settings, progress, stop);
        },
        [this, result] { show_report(obr_report(*result)); });
}

void Form1::pictureBox1_Click() {
    // While a run is under way the window is busy and the picture stands still.
    if (run_) return;
    show_report(about_report(output_folder()));
}

}  // namespace vesk
