// Morvane: one window; the program ignores its arguments and returns 0 once
// the window has been closed. SIGTERM and SIGINT close the window too, and
// SIGXFSZ and SIGPIPE are ignored (see TerminationSignals).

#include <QApplication>

#include "app/form1.h"
#ifdef Q_OS_UNIX
#include "app/termination_signals.h"
#endif

int main(int argc, char* argv[]) {
    // Qt sees the program's name only, so no argument changes anything.
    int qt_argc = argc > 0 ? 1 : 0;
    QApplication app(qt_argc, argv);
    // The name picks the data folder (~/.local/share/morvane) and the window
    // class (WM_CLASS "morvane", the desktop file's StartupWMClass); the
    // desktop file's id is the window's application id on Wayland.
    QApplication::setApplicationName(QStringLiteral("morvane"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.morvane.Morvane"));
    vesk::Form1 form;
#ifdef Q_OS_UNIX
    vesk::TerminationSignals termination;
    QObject::connect(&termination, &vesk::TerminationSignals::received, &form, &QWidget::close);
#endif
    form.show();
    app.exec();
    return 0;
}
