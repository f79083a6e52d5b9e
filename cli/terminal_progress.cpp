/*
 * Draws the bar over itself with a carriage return and no newline, so the line stays open until
 * finish() or the destructor ends it.
 */
#include "cli/terminal_progress.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>

namespace morvane {

TerminalProgress::TerminalProgress(std::string unit)
    : unit_(std::move(unit)), enabled_(isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() {
    finish();
}

void TerminalProgress::show(std::uint64_t done, std::uint64_t total) {
    if (!enabled_ || total == 0) return;
    // Keeps filled at 40 or below; the count of dots would otherwise go negative.
    done = std::min(done, total);
    const int permille = static_cast<int>(done * 1000 / total);
    // Redraws only when the tenth of a percent changes: 1 of 3 gives 333, with 13 cells filled.
    if (permille == last_permille_) return;
    last_permille_ = permille;
    constexpr int kWidth = 40;
    const int filled = permille * kWidth / 1000;
    std::fprintf(stderr, "\r[%s%s] %llu/%llu %s", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total), unit_.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void TerminalProgress::finish() {
    if (drawn_) {
        std::fputs("\n", stderr);
        drawn_ = false;
    }
}

}  // namespace morvane
