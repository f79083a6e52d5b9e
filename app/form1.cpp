#include "app/form1.h"

#include <QCloseEvent>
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
#include "app/working_files.h"
#include "app/wrapping_button.h"
#include "shell/texts.h"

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
void set_up_button(QPushButton& button, const QString& name, int top, const char* text) {
    button.setObjectName(name);
    button.setGeometry(392, top, 128, 64);
    button.setFont(button_font());
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::ToolTipBase));
    button.setPalette(palette);
    button.setText(QString::fromUtf8(text));
}

QMessageBox::Icon box_icon(morvane::BoxIcon icon) {
    switch (icon) {
        case morvane::BoxIcon::information:
            return QMessageBox::Information;
        case morvane::BoxIcon::exclamation:
            return QMessageBox::Warning;
        case morvane::BoxIcon::error:
            break;
    }
    return QMessageBox::Critical;
}

}  // namespace

Form1::Form1()
    : own_clock_(std::make_unique<morvane::SystemClock>()),
      own_boxes_(std::make_unique<ModalMessageBoxes>()),
      boxes_(own_boxes_.get()),
      shell_(std::make_unique<morvane::WindowShell>(static_cast<morvane::WindowView&>(*this),
                                                    window_files(), *own_clock_)) {
    InitializeComponent();
}

Form1::Form1(morvane::WorkingFiles files, morvane::Clock& clock, MessageBoxes& boxes)
    : boxes_(&boxes),
      shell_(std::make_unique<morvane::WindowShell>(static_cast<morvane::WindowView&>(*this),
                                                    std::move(files), clock)) {
    InitializeComponent();
}

Form1::~Form1() = default;

void Form1::InitializeComponent() {
    pictureBox1 = new ClickableLabel(this);
    button1 = new WrappingButton(this);
    button2 = new WrappingButton(this);
    progressBar1 = new QProgressBar(this);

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

    set_up_button(*button1, QStringLiteral("button1"), 96, morvane::texts::kButton1);
    connect(button1, &QPushButton::clicked, this, &Form1::button1_Click);

    set_up_button(*button2, QStringLiteral("button2"), 232, morvane::texts::kButton2);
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
    setWindowTitle(QString::fromUtf8(morvane::texts::kWindowTitle));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kDesktopColor);
    setPalette(palette);
    resize(560, 453);
    // Smaller would hide the buttons; larger only shows more background.
    setMinimumSize(560, 453);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                 screen->availableGeometry())
                 .topLeft());
    }
}

void Form1::set_buttons_enabled(bool enabled) {
    button1->setEnabled(enabled);
    button2->setEnabled(enabled);
}

void Form1::set_picture_moving(bool moving) {
    pictureBox1->movie()->setPaused(!moving);
}

void Form1::set_busy(bool busy) {
    // The arrow with the busy sign: the window still takes a close.
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

void Form1::set_bar_range(int minimum, int maximum) {
    progressBar1->setRange(minimum, maximum);
}

void Form1::set_bar_value(int value) {
    progressBar1->setValue(value);
}

void Form1::show_box(const morvane::Report& report) {
    boxes_->show(this, box_icon(report.icon), QString::fromStdString(report.caption),
                 QString::fromStdString(report.text));
}

void Form1::focus_button(morvane::Module module) {
    (module == morvane::Module::bred ? button1 : button2)->setFocus();
}

void Form1::close_now() {
    close();
}

void Form1::wake() {
    // From the run's thread: the shell's events are taken on the window's.
    QMetaObject::invokeMethod(
        this, [this] { shell_->deliver(); }, Qt::QueuedConnection);
}

void Form1::closeEvent(QCloseEvent* event) {
    if (shell_->close_requested()) {
        QWidget::closeEvent(event);
    } else {
        event->ignore();
    }
}

void Form1::button1_Click() {
    shell_->start(morvane::Module::bred);
}

void Form1::button2_Click() {
    shell_->start(morvane::Module::obr);
}

void Form1::pictureBox1_Click() {
    shell_->show_about();
}

}  // namespace vesk
