// morvane-cli: the window's two modules for scripts, tests and benchmarks.
//
//   morvane-cli bred [--vocabulary FILE] [--output FILE] [--seconds N] [--seed-time T] [--cycles N]
//   morvane-cli obr  [--vocabulary FILE] [--input FILE] [--output FILE] [--threads N]
//
// Exit status: 0 success, 1 the run failed (one line on standard error says
// which file and why), 2 the command line is wrong.

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bred/bred_run.h"
#include "cli/terminal_progress.h"
#include "io/data_folders.h"
#include "obr/obr_run.h"

namespace {

using namespace morvane;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kVocabularyHelp =
    "Vocabulary file, one word per line; by default voc.txt in the current directory, "
    "else in $XDG_DATA_HOME/morvane, else the one installed with the program";

// voc.txt in the current directory, else the user's copy, else the one
// installed with the program; when there is none, voc.txt here, so that the
// run's error names it.
std::string default_vocabulary() {
    const DataFolders folders = xdg_data_folders(
        "morvane", [](const char* name) { return std::getenv(name); }, running_executable());
    return find_vocabulary(folders).value_or(FileLocations::vocabulary()).string();
}

class Stopwatch {
  public:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

double megabytes_per_second(std::uint64_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
}

class BredBar : public BredProgress {
  public:
    explicit BredBar(const BredSettings& s)
        : bar_(s.cycles ? "cycles" : "s"),
          total_(s.cycles ? *s.cycles : static_cast<std::uint64_t>(s.seconds)),
          by_cycles_(s.cycles.has_value()) {}
    void started() override { bar_.show(0, total_); }
    void second_elapsed() override {
        if (!by_cycles_) bar_.show(++seconds_, total_);
    }
    void advanced(std::uint64_t cycles, std::uint64_t) override {
        if (by_cycles_) bar_.show(cycles, total_);
    }
    void finish() { bar_.finish(); }

  private:
    TerminalProgress bar_;
    std::uint64_t total_;
    bool by_cycles_;
    std::uint64_t seconds_ = 0;
};

class ObrBar : public ObrProgress {
  public:
    void scanned(std::uint64_t bytes, std::uint64_t total) override { bar_.show(bytes, total); }
    void finish() { bar_.finish(); }

  private:
    TerminalProgress bar_{"bytes"};
};

int run_bred_command(const BredSettings& settings) {
    SystemClock clock;
    BredBar bar(settings);
    Stopwatch watch;
    const StopFlag stop;  // nothing asks the batch tool to stop yet
    const BredResult result = run_bred(settings, static_bred_table(), clock, bar, stop);
    const double seconds = watch.seconds();
    bar.finish();
    if (!result.status.ok()) {
        std::fprintf(stderr, "morvane-cli: %s\n", result.status.message().c_str());
        return kFailed;
    }
    std::printf("bred: %llu cycles, %llu bytes, %.2f s, %.1f MB/s\n",
                static_cast<unsigned long long>(result.cycles),
                static_cast<unsigned long long>(result.bytes), seconds,
                megabytes_per_second(result.bytes, seconds));
    return 0;
}

int run_obr_command(const ObrSettings& settings) {
    ObrBar bar;
    const StopFlag stop;  // nothing stops a batch run early yet
    Stopwatch watch;
    const ObrResult result = run_obr(settings, bar, stop);
    const double seconds = watch.seconds();
    bar.finish();
    if (!result.status.ok()) {
        std::fprintf(stderr, "morvane-cli: %s\n", result.status.message().c_str());
        return kFailed;
    }
    std::printf("obr: %llu lines, %llu words, %.1f MB/s scanned, %s\n",
                static_cast<unsigned long long>(result.lines),
                static_cast<unsigned long long>(result.words),
                megabytes_per_second(result.bytes_scanned, seconds),
                result.ending == ObrResult::Ending::sentinel
                    ? "stopped at the sentinel word \"lake\""
                    : "reached the end of the input");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Morvane's two modules without the window.\n"
        "bred writes nonsense text made of fragments of vocabulary words; obr finds the\n"
        "vocabulary words hidden in that text. Exit status: 0 success, 1 the run failed\n"
        "(standard error names the file and the reason), 2 a wrong command line.",
        "morvane-cli"};
    app.require_subcommand(1);

    BredSettings bred;
    std::optional<std::int64_t> seed_time;
    std::optional<std::uint64_t> cycles;
    CLI::App* bred_command =
        app.add_subcommand("bred", "Write nonsense text for a number of seconds (or cycles).");
    bred_command->add_option("--vocabulary", bred.vocabulary, kVocabularyHelp);
    bred_command->add_option("--output", bred.output, "Output file, replaced only when complete")
        ->capture_default_str();
    bred_command->add_option("--seconds", bred.seconds, "Seconds of the clock to run for")
        ->check(CLI::Range(0, 1'000'000))
        ->capture_default_str();
    bred_command
        ->add_option("--seed-time", seed_time,
                     "Seed the generators from this time (seconds since 1970) instead of the "
                     "start time; the run still lasts --seconds of the real clock")
        ->check(CLI::Range(std::int64_t{-2147483648LL}, std::int64_t{4294967295LL}));
    bred_command->add_option("--cycles", cycles,
                             "Run exactly this many generation cycles and ignore the clock");

    ObrSettings obr;
    CLI::App* obr_command =
        app.add_subcommand("obr", "Write the vocabulary words found in the bred output.");
    obr_command->add_option("--vocabulary", obr.vocabulary, kVocabularyHelp);
    obr_command->add_option("--input", obr.input, "Text to scan (the bred output)")
        ->capture_default_str();
    obr_command->add_option("--output", obr.output, "Output file, replaced when the scan ends")
        ->capture_default_str();
    obr_command
        ->add_option("--threads", obr.threads,
                     "Threads that scan (the default is the machine's cores); the output is the "
                     "same for any number")
        ->check(CLI::Range(1u, 256u))
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsage;
    }

    if (bred_command->parsed()) {
        if (bred_command->count("--vocabulary") == 0) bred.vocabulary = default_vocabulary();
        if (seed_time) bred.seed_time = static_cast<std::uint32_t>(*seed_time);
        bred.cycles = cycles;
        return run_bred_command(bred);
    }
    if (obr_command->count("--vocabulary") == 0) obr.vocabulary = default_vocabulary();
    return run_obr_command(obr);
}
