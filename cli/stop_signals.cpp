#include "cli/stop_signals.h"

#include <csignal>

namespace morvane {

namespace {

StopFlag stop_flag;
volatile std::sig_atomic_t received_signal = 0;

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set in a signal handler");

extern "C" void on_stop_signal(int signal) {
    received_signal = signal;
    stop_flag.request();
}

}  // namespace

#ifdef _WIN32

void StopSignals::install() {
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
}

#else

void StopSignals::install() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler; the module notices the flag.
    // The handler is used once: a second signal ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start stays ignored (nohup, a shell's
        // background job).
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

#endif

const StopFlag& StopSignals::flag() {
    return stop_flag;
}

int StopSignals::received() {
    return received_signal;
}

const char* StopSignals::name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
#ifndef _WIN32
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            return "a signal";
    }
}

}  // namespace morvane
