#include "app/termination_signals.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace vesk {

namespace {

// [0] is written by the handler, [1] read by the notifier.
int sockets[2] = {-1, -1};

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Non-blocking both ends: a handler whose write finds the buffer full
    // (a burst of signals) must fail at once, not hang the program.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sockets) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(sockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::read_signal);

    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    delete notifier_;
    ::close(sockets[0]);
    ::close(sockets[1]);
    sockets[0] = sockets[1] = -1;
}

void TerminationSignals::handle(int) {
    const int saved_errno = errno;
    const char byte = 1;
    // Nothing to do if it fails: the socket's buffer holds earlier signals.
    [[maybe_unused]] const ssize_t written = ::write(sockets[0], &byte, 1);
    errno = saved_errno;
}

void TerminationSignals::read_signal() {
    // Every signal that has come so far asks the same thing: one received().
    char bytes[64];
    bool any = false;
    while (::read(sockets[1], bytes, sizeof bytes) > 0) any = true;
    if (any) emit received();
}

}  // namespace vesk
