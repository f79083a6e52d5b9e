// The window, offscreen: how it looks, how it runs the two modules (with a
// fake clock, on files in a temporary folder) and what its message boxes say.
// A recorder stands in for the user who answers the boxes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "app/form1.h"
#include "app/message_boxes.h"
#include "app/termination_signals.h"
#include "app/working_files.h"
#include "app/wrapping_button.h"
#include "shell/report.h"
#include "tests/scripted_clock.h"

namespace {

// A box as it was shown, with the state of the window at that moment.
struct ShownBox {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    bool button1_enabled;
    bool button2_enabled;
    int bar_value;
    bool picture_still;
    bool busy_cursor;
};

// The window shows the busy cursor of its own.
bool busy(const QWidget* window) {
    return window->testAttribute(Qt::WA_SetCursor) && window->cursor().shape() == Qt::BusyCursor;
}

class RecordedBoxes : public vesk::MessageBoxes {
  public:
    void show(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
              const QString& text) override {
        shown.push_back(
            {icon, caption, text,
             owner->findChild<QPushButton*>(QStringLiteral("button1"))->isEnabled(),
             owner->findChild<QPushButton*>(QStringLiteral("button2"))->isEnabled(),
             owner->findChild<QProgressBar*>(QStringLiteral("progressBar1"))->value(),
             owner->findChild<QLabel*>(QStringLiteral("pictureBox1"))->movie()->state() ==
                 QMovie::Paused,
             busy(owner)});
    }

    QList<ShownBox> shown;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(cannot read)");
}

const QString kBredCompleted = QStringLiteral("Module bred has completed, please go next stage");
const QString kObrCompleted = QStringLiteral("Module obr has completed, you are ready for quit");

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT

  private:
    // A window whose runs use files in a fresh temporary folder.
    struct Window {
        QTemporaryDir dir;
        morvane::ScriptedClock clock = morvane::ScriptedClock::ticking(1'000'000'000, 100);
        RecordedBoxes boxes;
        std::unique_ptr<vesk::Form1> form;

        QString path(const QString& name) const { return dir.filePath(name); }

        bool write(const QString& name, const QByteArray& bytes) const {
            QFile file(path(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        }

        explicit Window(bool with_vocabulary = true) {
            if (with_vocabulary) write(QStringLiteral("voc.txt"), "cat\ndog\nbird\n");
            const std::filesystem::path folder(QFile::encodeName(dir.path()).toStdString());
            form = std::make_unique<vesk::Form1>(
                morvane::WorkingFiles{folder, folder / "voc.txt", false}, clock, boxes);
        }

        template <typename T>
        T* child(const char* name) const {
            return form->findChild<T*>(QString::fromLatin1(name));
        }
        QPushButton* button1() const { return child<QPushButton>("button1"); }
        QPushButton* button2() const { return child<QPushButton>("button2"); }
        QLabel* picture() const { return child<QLabel>("pictureBox1"); }
        QProgressBar* bar() const { return child<QProgressBar>("progressBar1"); }
    };

  private slots:
    void window() {
        Window w;
        QCOMPARE(w.form->windowTitle(), QStringLiteral("Morvane"));
        QCOMPARE(w.form->size(), QSize(560, 453));
        QCOMPARE(w.form->minimumSize(), QSize(560, 453));
        QVERIFY(w.form->isWindow());
        const Qt::WindowFlags flags = w.form->windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // The frame can still be resized.
        QVERIFY(w.form->minimumSize() != w.form->maximumSize());
    }

    void centredOnScreen() {
        Window w;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint offset = w.form->geometry().center() - screen.center();
        QVERIFY2(
            offset.manhattanLength() <= 2,
            qPrintable(QStringLiteral("off centre by %1, %2").arg(offset.x()).arg(offset.y())));
    }

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addRow("pictureBox1") << "pictureBox1" << QRect(24, 80, 328, 248) << QString();
        QTest::addRow("button1") << "button1" << QRect(392, 96, 128, 64)
                                 << QStringLiteral("Start bred module");
        QTest::addRow("button2") << "button2" << QRect(392, 232, 128, 64)
                                 << QStringLiteral("Start obr module");
        QTest::addRow("progressBar1") << "progressBar1" << QRect(24, 368, 424, 32) << QString();
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        Window w;
        QWidget* control = w.form->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), w.form.get());
        QCOMPARE(control->geometry(), geometry);
        if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
        // Absolute places: resizing the window moves nothing.
        w.form->resize(800, 600);
        QCOMPARE(control->geometry(), geometry);
    }

    void focus() {
        Window w;
        QCOMPARE(w.picture()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(w.bar()->focusPolicy(), Qt::NoFocus);
        w.form->show();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        QCOMPARE(QApplication::focusWidget(), w.button1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.button2());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.button1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.button2());
    }

    void buttonFont_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("button1") << "button1";
        QTest::addRow("button2") << "button2";
    }

    void buttonFont() {
        QFETCH(QString, name);
        Window w;
        const QFont font = w.form->findChild<QPushButton*>(name)->font();
        const QStringList families = {"Palatino Linotype", "Palatino",     "P052",
                                      "URW Palladio L",    "Book Antiqua", "serif"};
        QCOMPARE(font.families(), families);
        QCOMPARE(font.pointSize(), 12);
        QVERIFY(font.bold());
        // fonts-urw-base35 provides P052, so one of the Palatino faces is found.
        // The name may carry its foundry: "P052 [urw]".
        const QString found = QFontInfo(font).family().section(QStringLiteral(" ["), 0, 0);
        QVERIFY2(families.mid(0, 5).contains(found), qPrintable(found));
    }

    void windowColour() {
        Window w;
        QCOMPARE(w.form->grab().toImage().pixelColor(4, 4), QColor(0x3A, 0x6E, 0xA5));
    }

    void buttonFace_data() { buttonFont_data(); }

    void buttonFace() {
        QFETCH(QString, name);
        Window w;
        auto* button = w.form->findChild<QPushButton*>(name);
        const QColor tooltip = button->palette().color(QPalette::ToolTipBase);
        const QImage image = button->grab().toImage();
        // Fusion shades a button's colour from lighter at the top to about the
        // colour itself at the bottom: there the face has the tooltip's tint.
        const QColor bottom = image.pixelColor(5, button->height() - 8);
        QVERIFY2(
            qAbs(bottom.hsvHue() - tooltip.hsvHue()) <= 10 &&
                bottom.hsvSaturation() >= tooltip.hsvSaturation() / 2,
            qPrintable(bottom.name() + QStringLiteral(" is not a shade of ") + tooltip.name()));
        // A band a few pixels wide inside each side, from the top to the bottom
        // of the face, holds no darker pixel of the text: the text was not cut off.
        for (int x : {4, 5, 6, button->width() - 7, button->width() - 6, button->width() - 5}) {
            for (int y = 4; y < button->height() - 4; ++y) {
                const QColor face = image.pixelColor(x, y);
                QVERIFY2(face.blue() >= tooltip.blue() - 16 && face.value() >= 0xf0,
                         qPrintable(QStringLiteral("%1 at %2, %3").arg(face.name()).arg(x).arg(y)));
            }
        }
    }

    void picture() {
        Window w;
        QLabel* picture = w.picture();
        QMovie* movie = picture->movie();
        QVERIFY(movie);
        QCOMPARE(movie->fileName(), QStringLiteral(":/vesk.Form1.resources/pictureBox1.Image"));
        QVERIFY(movie->isValid());
        QCOMPARE(movie->state(), QMovie::Running);
        QCOMPARE(movie->loopCount(), -1);  // forever
        QVERIFY(movie->nextFrameDelay() > 0);
        QVERIFY(!picture->hasScaledContents());

        // The frame is drawn as it is at the top left of the box.
        const QImage frame = movie->currentImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(frame.width() <= picture->width() && frame.height() <= picture->height());
        const QImage shown = picture->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.copy(QRect(QPoint(0, 0), frame.size())), frame);
    }

    void aboutBox_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addRow("left") << Qt::LeftButton;
        QTest::addRow("right") << Qt::RightButton;
    }

    void aboutBox() {
        QFETCH(Qt::MouseButton, button);
        Window w;
        QTest::mouseClick(w.picture(), button);
        QTRY_COMPARE(w.boxes.shown.size(), 1);
        const ShownBox& box = w.boxes.shown[0];
        QCOMPARE(box.caption, QStringLiteral("About"));
        QCOMPARE(box.icon, QMessageBox::Information);
        // What the program is, then where its files go.
        const QStringList lines = box.text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains(QStringLiteral("Morvane")));
        QVERIFY2(lines[1].endsWith(QDir::toNativeSeparators(w.dir.path())), qPrintable(lines[1]));
    }

    // Return and keypad Enter press the focused button as Space does; with a
    // modifier they do nothing.
    void enterPressesFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addRow("Return on bred")
            << "button1" << int(Qt::Key_Return) << int(Qt::NoModifier) << kBredCompleted;
        QTest::addRow("keypad Enter on bred")
            << "button1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << kBredCompleted;
        QTest::addRow("Return on obr")
            << "button2" << int(Qt::Key_Return) << int(Qt::NoModifier) << kObrCompleted;
        QTest::addRow("Ctrl+Return")
            << "button1" << int(Qt::Key_Return) << int(Qt::ControlModifier) << QString();
    }

    void enterPressesFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        Window w;
        QVERIFY(w.write(QStringLiteral("test"), "xcatx\n"));
        w.form->show();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        auto* pressed = w.form->findChild<QPushButton*>(button);
        pressed->setFocus();
        QTest::keyClick(pressed, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (text.isEmpty()) {
            QTest::qWait(50);
            QVERIFY(w.boxes.shown.isEmpty());
            return;
        }
        QTRY_COMPARE(w.boxes.shown.size(), 1);
        QCOMPARE(w.boxes.shown[0].text, text);
        // The button that started the run has the focus again afterwards.
        QTRY_VERIFY(pressed->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
    }

    // A dotted rectangle inside the focused button's face, whose dots stand
    // out from the face beside them by WCAG's 3:1 at least; none on the other.
    void focusRectangle() {
        Window w;
        w.form->show();
        QVERIFY(QTest::qWaitForWindowActive(w.form.get()));
        w.button2()->setFocus();
        QTRY_VERIFY(w.button2()->hasFocus());

        const auto luminance = [](QColor c) {
            const auto channel = [](double v) {
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
                   0.0722 * channel(c.blueF());
        };
        const auto contrast = [&](QColor a, QColor b) {
            const double la = luminance(a), lb = luminance(b);
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        // Along the rectangle's top and left sides, each pixel against the one
        // beside it on the line: dot against face.
        const auto worst_and_best = [&](QPushButton* button) {
            const QImage image = button->grab().toImage();
            const int inset = vesk::WrappingButton::kFocusInset;
            double worst = 100, best = 1;
            for (int x = inset + 2; x < button->width() - inset - 2; x += 2) {
                const double c =
                    contrast(image.pixelColor(x, inset), image.pixelColor(x + 1, inset));
                worst = std::min(worst, c);
                best = std::max(best, c);
            }
            for (int y = inset + 2; y < button->height() - inset - 2; y += 2) {
                const double c =
                    contrast(image.pixelColor(inset, y), image.pixelColor(inset, y + 1));
                worst = std::min(worst, c);
                best = std::max(best, c);
            }
            return std::pair(worst, best);
        };
        const auto [focused_worst, focused_best] = worst_and_best(w.button2());
        QVERIFY2(focused_worst >= 3.0, qPrintable(QString::number(focused_worst)));
        const auto [unfocused_worst, unfocused_best] = worst_and_best(w.button1());
        QVERIFY2(unfocused_best < 1.5, qPrintable(QString::number(unfocused_best)));
    }

    // Where the window works and which vocabulary it reads, with the user's
    // and the system's data folders as Qt finds them from the XDG variables,
    // in a temporary folder. The order itself is the shell's; here, that the
    // folders reach it, and that a current directory whose name is not UTF-8
    // is found with its own bytes.
    void workingFiles_data() {
        QTest::addColumn<QStringList>("holding");  // folders given a voc.txt
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("vocabulary");
        QTest::addColumn<QByteArray>("current");  // the current directory's name
        QTest::addRow("user's copy") << QStringList{"user", "system"} << "user"
                                     << "user" << QByteArray("current");
        QTest::addRow("installed only") << QStringList{"system"} << "user"
                                        << "system" << QByteArray("current");
        QTest::addRow("Latin-1 current directory") << QStringList{"current", "user"} << "current"
                                                   << "current" << QByteArray("lat\xe4n");
    }

    void workingFiles() {
        QFETCH(QStringList, holding);
        QFETCH(QString, folder);
        QFETCH(QString, vocabulary);
        QFETCH(QByteArray, current);
        QTemporaryDir root;
        const QString name = QCoreApplication::applicationName();
        const std::filesystem::path old_current = std::filesystem::current_path();
        const QByteArray old_home = qgetenv("XDG_DATA_HOME");
        const QByteArray old_dirs = qgetenv("XDG_DATA_DIRS");
        const auto restore = qScopeGuard([&] {
            QCoreApplication::setApplicationName(name);
            std::filesystem::current_path(old_current);
            qputenv("XDG_DATA_HOME", old_home);
            qputenv("XDG_DATA_DIRS", old_dirs);
        });
        QCoreApplication::setApplicationName(QStringLiteral("morvane"));
        const std::filesystem::path base(QFile::encodeName(root.path()).toStdString());
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((base / "home").string()));
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((base / "system").string()));
        const std::map<QString, std::filesystem::path> at = {
            {"current", base / current.toStdString()},
            {"user", base / "home" / "morvane"},
            {"system", base / "system" / "morvane"},
        };
        std::filesystem::create_directories(at.at("current"));
        // QTemporaryDir cannot remove a name that is not UTF-8.
        const auto remove_current = qScopeGuard([&] {
            std::filesystem::current_path(old_current);
            std::filesystem::remove_all(at.at("current"));
        });
        std::filesystem::current_path(at.at("current"));
        for (const QString& place : holding) {
            std::filesystem::create_directories(at.at(place));
            std::ofstream(at.at(place) / "voc.txt") << "cat\ndog\n";
        }

        const morvane::WorkingFiles files = vesk::window_files();
        QCOMPARE(files.folder, at.at(folder));
        QCOMPARE(files.vocabulary, at.at(vocabulary) / "voc.txt");

        // The window keeps the files it found at its start: with its voc.txt
        // gone, a run names that one and creates nothing anywhere.
        morvane::ScriptedClock clock = morvane::ScriptedClock::ticking(1'000'000'000, 100);
        RecordedBoxes boxes;
        vesk::Form1 form(vesk::window_files(), clock, boxes);
        for (const QString& place : holding) std::filesystem::remove(at.at(place) / "voc.txt");
        if (folder == QStringLiteral("user")) std::filesystem::remove(at.at("user"));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("button1")), Qt::LeftButton);
        QTRY_COMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].icon, QMessageBox::Critical);
        const std::string missing = (at.at(vocabulary) / "voc.txt").string();
        QVERIFY2(boxes.shown[0].text.toStdString().find(morvane::readable_text(missing)) !=
                     std::string::npos,
                 qPrintable(boxes.shown[0].text));
        QVERIFY(!std::filesystem::exists(at.at("user") / "test"));
        if (folder == QStringLiteral("user")) QVERIFY(!std::filesystem::exists(at.at("user")));
    }

    void bredRun() {
        Window w;
        w.form->show();
        QSignalSpy values(w.bar(), &QProgressBar::valueChanged);
        QTest::mouseClick(w.button1(), Qt::LeftButton);
        // The click has returned and the run goes on elsewhere: its steps and
        // its end come through the event loop.
        QVERIFY(w.boxes.shown.isEmpty());
        QVERIFY(values.isEmpty());
        QVERIFY(!w.button1()->isEnabled());
        QVERIFY(!w.button2()->isEnabled());
        QCOMPARE(w.picture()->movie()->state(), QMovie::Paused);

        QTRY_COMPARE(w.boxes.shown.size(), 1);
        const ShownBox& box = w.boxes.shown[0];
        QCOMPARE(box.caption, QStringLiteral("System Message"));
        QCOMPARE(box.text, kBredCompleted);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY(!box.button1_enabled);
        QVERIFY(!box.button2_enabled);
        QCOMPARE(box.bar_value, 100);
        QVERIFY(box.picture_still);
        QCOMPARE(w.picture()->movie()->state(), QMovie::Running);

        QList<int> seen;
        for (const QList<QVariant>& signal : values) seen.push_back(signal.at(0).toInt());
        QCOMPARE(seen, (QList<int>{1, 21, 41, 61, 81, 100, 1}));
        QCOMPARE(w.bar()->minimum(), 1);
        QCOMPARE(w.bar()->maximum(), 100);
        QCOMPARE(w.bar()->value(), 1);
        QVERIFY(w.button1()->isEnabled());
        QVERIFY(w.button2()->isEnabled());
        QVERIFY(QFileInfo(w.path(QStringLiteral("test"))).size() > 0);
    }

    void obrRunBeforeBred() {
        Window w;
        // No bred output to scan yet: the run fails and says which file it missed.
        QTest::mouseClick(w.button2(), Qt::LeftButton);

        QTRY_COMPARE(w.boxes.shown.size(), 1);
        const ShownBox& box = w.boxes.shown[0];
        QCOMPARE(box.caption, QStringLiteral("System Message"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains(w.path(QStringLiteral("test"))), qPrintable(box.text));
        QVERIFY(!box.button1_enabled);
        QVERIFY(!box.button2_enabled);

        QCOMPARE(w.bar()->minimum(), 0);
        QCOMPARE(w.bar()->maximum(), 100);
        QCOMPARE(w.bar()->value(), -1);
        QVERIFY(w.button1()->isEnabled());
        QVERIFY(w.button2()->isEnabled());
    }

    void missingVocabulary_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("bar_after");
        QTest::addColumn<QByteArray>("input");
        // The bred run puts its bar back to 1 after any box; obr leaves it alone.
        QTest::addRow("bred") << "button1"
                              << "test" << 1 << QByteArray();
        QTest::addRow("obr") << "button2"
                             << "ok.txt" << -1 << QByteArray("cat dog\n");
    }

    void missingVocabulary() {
        QFETCH(QString, button);
        QFETCH(QString, output);
        QFETCH(int, bar_after);
        QFETCH(QByteArray, input);
        Window w(false);
        if (!input.isNull()) QVERIFY(w.write(QStringLiteral("test"), input));
        QTest::mouseClick(w.form->findChild<QPushButton*>(button), Qt::LeftButton);

        QTRY_COMPARE(w.boxes.shown.size(), 1);
        const ShownBox& box = w.boxes.shown[0];
        QCOMPARE(box.caption, QStringLiteral("System Message"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.contains(w.path(QStringLiteral("voc.txt"))), qPrintable(box.text));
        QVERIFY(!box.button1_enabled);
        QVERIFY(!box.button2_enabled);

        QCOMPARE(w.bar()->value(), bar_after);
        QVERIFY(w.button1()->isEnabled());
        QVERIFY(w.button2()->isEnabled());
        QVERIFY(!QFileInfo::exists(w.path(output)));
    }

    // A scan that stops early keeps its words and says so in a warning; which
    // ending gets which box is the shell's (report_test), a completion is
    // bredThenObr's.
    void obrRunStoppedEarly() {
        const QString text = QStringLiteral("Module obr stopped early: ");
        const QMessageBox::Icon icon = QMessageBox::Warning;
        Window w;
        QVERIFY(w.write(QStringLiteral("test"), QByteArray("cat\n") + QByteArray(300, 'a') + "\n"));
        QTest::mouseClick(w.button2(), Qt::LeftButton);

        QTRY_COMPARE(w.boxes.shown.size(), 1);
        const ShownBox& box = w.boxes.shown[0];
        QCOMPARE(box.caption, QStringLiteral("System Message"));
        QCOMPARE(box.icon, icon);
        QVERIFY2(box.text.startsWith(text), qPrintable(box.text));
        QVERIFY(!box.button1_enabled);
        QVERIFY(!box.button2_enabled);
        QVERIFY(w.button1()->isEnabled());
        QVERIFY(w.button2()->isEnabled());
        QVERIFY(QFileInfo::exists(w.path(QStringLiteral("ok.txt"))));
    }

    void bredThenObr() {
        Window w;
        QTest::mouseClick(w.button1(), Qt::LeftButton);
        QTRY_COMPARE(w.boxes.shown.size(), 1);
        QTest::mouseClick(w.button2(), Qt::LeftButton);
        QTRY_COMPARE(w.boxes.shown.size(), 2);
        QCOMPARE(w.boxes.shown[0].text, kBredCompleted);
        const ShownBox& box = w.boxes.shown[1];
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, kObrCompleted);
        QVERIFY(!box.button1_enabled);
        QVERIFY(!box.button2_enabled);
        QCOMPARE(box.bar_value, 1);
        QCOMPARE(w.bar()->value(), 1);
        QVERIFY(w.button1()->isEnabled());
        QVERIFY(w.button2()->isEnabled());
        QVERIFY(QFileInfo::exists(w.path(QStringLiteral("ok.txt"))));
    }

    // The obr run reads a named pipe that stays silent until the test
    // writes: meanwhile both buttons are disabled, clicks on them do nothing,
    // and the window still answers (the about box waits for the run's end).
    void obrRunKeepsButtonsDisabled() {
        Window w;
        QVERIFY(::mkfifo(QFile::encodeName(w.path(QStringLiteral("test"))).constData(), 0600) == 0);
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        QTest::mouseClick(w.button2(), Qt::LeftButton);
        QFile pipe(w.path(QStringLiteral("test")));
        // Opening blocks until the run has opened its end.
        QVERIFY(pipe.open(QIODevice::WriteOnly));
        QVERIFY(!w.button1()->isEnabled());
        QVERIFY(!w.button2()->isEnabled());
        QVERIFY(busy(w.form.get()));
        QTest::mouseClick(w.button1(), Qt::LeftButton);
        QTest::mouseClick(w.button2(), Qt::LeftButton);
        QTest::keyClick(w.form.get(), Qt::Key_Return);
        QTest::mouseClick(w.picture(), Qt::LeftButton);
        // The window repaints while the run waits for its input.
        const QImage shown = w.form->grab().toImage();
        QCOMPARE(shown.pixelColor(4, 4), QColor(0x3A, 0x6E, 0xA5));
        QTest::qWait(20);
        QVERIFY(w.boxes.shown.isEmpty());
        QVERIFY(!w.button1()->isEnabled());

        pipe.write("xcatx\n");
        pipe.close();
        QTRY_COMPARE(w.boxes.shown.size(), 1);
        QCOMPARE(w.boxes.shown[0].text, kObrCompleted);
        QVERIFY(!w.boxes.shown[0].button1_enabled);
        QVERIFY(!w.boxes.shown[0].button2_enabled);
        QVERIFY(!w.boxes.shown[0].busy_cursor);
        QVERIFY(!busy(w.form.get()));
        QVERIFY(w.button1()->isEnabled());
        QVERIFY(w.button2()->isEnabled());
        QCOMPARE(readAll(w.path(QStringLiteral("ok.txt"))), QByteArray("cat "));
    }

    // Closing the window during a run stops the run: no box, the old output
    // as it was, no other file left behind, and the window closes. The bred
    // run's clock stands still, so the run would go on for ever.
    void closeDuringRunCancels_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("output");
        QTest::addRow("bred") << "button1"
                              << "test";
        QTest::addRow("obr") << "button2"
                             << "ok.txt";
    }

    void closeDuringRunCancels() {
        QFETCH(QString, button);
        QFETCH(QString, output);
        Window w;
        w.clock = morvane::ScriptedClock(1'000'000'000);
        QVERIFY(w.write(QStringLiteral("test"), "old text\n"));
        QVERIFY(w.write(QStringLiteral("ok.txt"), "old words "));
        // obr's input: a pipe that nobody writes until the run is cancelled.
        std::optional<QFile> pipe;
        if (output == QStringLiteral("ok.txt")) {
            QFile::remove(w.path(QStringLiteral("test")));
            QVERIFY(::mkfifo(QFile::encodeName(w.path(QStringLiteral("test"))).constData(), 0600) ==
                    0);
        }
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        QSignalSpy values(w.bar(), &QProgressBar::valueChanged);
        QTest::mouseClick(w.form->findChild<QPushButton*>(button), Qt::LeftButton);
        if (output == QStringLiteral("ok.txt")) {
            pipe.emplace(w.path(QStringLiteral("test")));
            QVERIFY(pipe->open(QIODevice::WriteOnly));
            pipe->write("xcatx\n");  // a line, then silence
            QVERIFY(pipe->flush());
        } else {
            QTRY_VERIFY(!values.isEmpty());  // generation has begun
        }

        QVERIFY(!w.form->close());  // the close waits for the run to stop
        if (pipe) pipe->close();    // the obr run reads on and sees the stop
        QTRY_VERIFY(!w.form->isVisible());
        QVERIFY(w.boxes.shown.isEmpty());
        QCOMPARE(readAll(w.path(QStringLiteral("ok.txt"))), QByteArray("old words "));
        if (!pipe) QCOMPARE(readAll(w.path(QStringLiteral("test"))), QByteArray("old text\n"));
        QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                 (QStringList{"ok.txt", "test", "voc.txt"}));
    }

    void terminationSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGTERM") << SIGTERM;
        QTest::addRow("SIGINT") << SIGINT;
    }

    // Each signal arrives as received() on the event loop.
    void terminationSignals() {
        QFETCH(int, signal);
        vesk::TerminationSignals signals_;
        QSignalSpy received(&signals_, &vesk::TerminationSignals::received);
        QCOMPARE(::raise(signal), 0);
        QTRY_COMPARE(received.size(), 1);
    }

    // A burst of signals fills the socket's buffer; the handler must not
    // block on it, and the burst still arrives as a close request.
    void signalBurstNeverBlocks() {
        vesk::TerminationSignals signals_;
        QSignalSpy received(&signals_, &vesk::TerminationSignals::received);
        for (int i = 0; i < 20'000; ++i) QCOMPARE(::raise(SIGTERM), 0);
        QTRY_VERIFY(!received.isEmpty());
    }

    // A write past the file size limit, or into a pipe whose reader has gone,
    // must fail as an error, not end the program.
    void writeSignalsAreIgnored_data() {
        QTest::addColumn<int>("signal");
        QTest::addRow("SIGXFSZ") << SIGXFSZ;
        QTest::addRow("SIGPIPE") << SIGPIPE;
    }

    void writeSignalsAreIgnored() {
        QFETCH(int, signal);
        vesk::TerminationSignals signals_;
        QSignalSpy received(&signals_, &vesk::TerminationSignals::received);
        QCOMPARE(::raise(signal), 0);
        QTest::qWait(50);
        QCOMPARE(received.size(), 0);
    }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
