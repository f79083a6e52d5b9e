#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace morvane {

namespace {

StopFlag stop_flag;
// An atomic, not a volatile sig_atomic_t: on Windows the console's handler
// sets it from a thread of its own while the main thread reads it.
std::atomic<int> received_signal{0};

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "the signal is noted in a signal handler");

extern "C" void on_stop_signal(int signal) {
    received_signal.store(signal);
    stop_flag.request();
}

}  // namespace

#ifdef _WIN32

namespace {

// Runs on a thread of its own that the console starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            on_stop_signal(SIGINT);
            return TRUE;
        case CTRL_BREAK_EVENT:
            on_stop_signal(SIGBREAK);
            return TRUE;
        case CTRL_CLOSE_EVENT:
            // The process ends when this returns: wait here while the run
            // discards its temporary file and main returns (Windows allows a
            // few seconds before it ends the process anyway).
            on_stop_signal(SIGTERM);
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void StopSignals::install() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

#else

void StopSignals::install() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler; the module notices the flag,
    // and its waits on pipes and sockets look at it often. The handler is used
    // once: a second signal ends the process.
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
    // A pipe whose reader went away is a write error that the run reports.
    std::signal(SIGPIPE, SIG_IGN);
}

#endif

const StopFlag& StopSignals::flag() {
    return stop_flag;
}

int StopSignals::received() {
    return received_signal.load();
}

const char* StopSignals::name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
#ifdef _WIN32
        case SIGBREAK:
            return "SIGBREAK";
#else
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            return "a signal";
    }
}

}  // namespace morvane
