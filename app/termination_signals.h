#pragma once

// SIGTERM and SIGINT as a Qt signal on the window's thread, so that they end
// the program the way closing the window does (a run under way is stopped and
// its output discarded). The handler only writes a byte to one end of a
// socket pair, one of the few things a signal handler may safely do; a socket
// notifier on the other end emits received(), as Qt's documentation on Unix
// signal handlers shows. SIGXFSZ, which would end the program at a write past
// the file size limit (ulimit -f), is ignored instead, so that write fails as
// an ordinary "File too large" error and the run reports it; so is SIGPIPE,
// which would end it when a named pipe's reader goes away mid-run. One
// instance at a time.

#include <QObject>

class QSocketNotifier;

namespace vesk {

class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    // Installs the handlers; restores the default ones when destroyed.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

  signals:
    void received();

  private:
    static void handle(int signal_number);
    void read_signal();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vesk
