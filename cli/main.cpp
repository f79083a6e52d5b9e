// morvane-cli: the window's two modules for scripts, tests and benchmarks.
//
//   morvane-cli bred [--vocabulary FILE] [--output FILE] [--seconds N] [--seed-time T] [--cycles N]
//   morvane-cli obr  [--vocabulary FILE] [--input FILE] [--output FILE] [--threads N]
//
// Exit status: 0 success, 1 the run failed (one line on standard error says
// which file and why), 2 the command line is wrong, 128 + the signal's number
// when SIGINT, SIGTERM or SIGHUP stopped the run (the output was left as it was).

#include <CLI/CLI.hpp>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "bred/bred_run.h"
#include "cli/decimal_option.h"
#include "cli/stop_signals.h"
#include "cli/terminal_progress.h"
#include "cli/utf8_arguments.h"
#include "obr/obr_run.h"
#include "shell/data_folders.h"
#include "shell/file_locations.h"

namespace {

using namespace morvane;

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kSignalled = 128;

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

// After a run: the exit status and the one line on standard error when the
// run failed or a signal stopped it; 0 when the summary should follow.
int failure_exit(const Status& status, const std::string& output) {
    if (const int signal = StopSignals::received(); signal != 0) {
        if (status.ok()) {
            std::fprintf(stderr, "morvane-cli: stopped by %s after %s was complete\n",
                         StopSignals::name(signal), shown_name(output).c_str());
        } else {
            std::fprintf(stderr, "morvane-cli: stopped by %s: %s\n", StopSignals::name(signal),
                         status.message().c_str());
        }
        return kSignalled + signal;
    }
    if (status.ok()) return 0;
    std::fprintf(stderr, "morvane-cli: %s\n", status.message().c_str());
    return kFailed;
}

// Where the summary line goes: standard output, unless the run's output is
// standard output itself (--output /dev/stdout), where it would follow the text.
std::FILE* summary_stream(const std::string& output) {
#ifndef _WIN32
    struct stat out {
    }, file{};
    if (::fstat(STDOUT_FILENO, &out) == 0 && ::stat(output.c_str(), &file) == 0 &&
        out.st_dev == file.st_dev && out.st_ino == file.st_ino)
        return stderr;
#else
    (void)output;
#endif
    return stdout;
}

// The summary line reached its stream, or the run counts as failed.
int summary_exit(std::FILE* stream) {
    if (std::fflush(stream) == 0 && !std::ferror(stream)) return 0;
    std::fprintf(stderr, "morvane-cli: cannot write the summary to standard %s: %s\n",
                 stream == stdout ? "output" : "error", std::strerror(errno));
    return kFailed;
}

// An option whose value is a decimal whole number from `min` to `max`,
// handed to `store`; any other value is a usage error that says why.
CLI::Option* add_decimal_option(CLI::App* command, const std::string& name, std::uint64_t min,
                                std::uint64_t max, std::function<void(std::uint64_t)> store,
                                const std::string& description) {
    return command
        ->add_option_function<std::string>(
            name,
            [name, min, max, store](const std::string& text) {
                std::uint64_t value = 0;
                if (Status read = read_decimal(text, min, max, value); !read.ok())
                    throw CLI::ValidationError(name, read.message());
                store(value);
            },
            description)
        ->type_name("NUMBER");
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
    const BredResult result =
        run_bred(settings, static_bred_table(), clock, bar, StopSignals::flag());
    const double seconds = watch.seconds();
    bar.finish();
    if (const int ending = failure_exit(result.status, settings.output); ending != 0) return ending;
    std::FILE* summary = summary_stream(settings.output);
    std::fprintf(summary, "bred: %llu cycles, %llu bytes, %.2f s, %.1f MB/s\n",
                 static_cast<unsigned long long>(result.cycles),
                 static_cast<unsigned long long>(result.bytes), seconds,
                 megabytes_per_second(result.bytes, seconds));
    return summary_exit(summary);
}

int run_obr_command(const ObrSettings& settings) {
    ObrBar bar;
    Stopwatch watch;
    const ObrResult result = run_obr(settings, bar, StopSignals::flag());
    const double seconds = watch.seconds();
    bar.finish();
    if (const int ending = failure_exit(result.status, settings.output); ending != 0) return ending;
    std::FILE* summary = summary_stream(settings.output);
    std::fprintf(summary, "obr: %llu lines, %llu words, %.1f MB/s scanned, %s\n",
                 static_cast<unsigned long long>(result.lines),
                 static_cast<unsigned long long>(result.words),
                 megabytes_per_second(result.bytes_scanned, seconds),
                 result.ending == ObrResult::Ending::sentinel
                     ? "stopped at the sentinel word \"lake\""
                     : "reached the end of the input");
    return summary_exit(summary);
}

}  // namespace

int main(int argc, char** argv) {
    const Utf8Arguments utf8_arguments(argc, argv);
    CLI::App app{
        "Morvane's two modules without the window.\n"
        "bred writes nonsense text made of fragments of vocabulary words; obr finds the\n"
        "vocabulary words hidden in that text. Exit status: 0 success, 1 the run failed\n"
        "(standard error names the file and the reason), 2 a wrong command line, 130, 143\n"
        "or 129 stopped by SIGINT, SIGTERM or SIGHUP (the output was left as it was).",
        "morvane-cli"};
    app.require_subcommand(1);

    BredSettings bred;
    bred.vocabulary = FileLocations::vocabulary();
    bred.output = FileLocations::bred_output();
    CLI::App* bred_command =
        app.add_subcommand("bred", "Write nonsense text for a number of seconds (or cycles).");
    bred_command->add_option("--vocabulary", bred.vocabulary, kVocabularyHelp);
    bred_command->add_option("--output", bred.output, "Output file, replaced only when complete")
        ->capture_default_str();
    add_decimal_option(
        bred_command, "--seconds", 0, 1'000'000,
        [&](std::uint64_t n) { bred.seconds = static_cast<int>(n); }, "Seconds to run for")
        ->default_str(std::to_string(bred.seconds));
    add_decimal_option(
        bred_command, "--seed-time", 0, 4'294'967'295,
        [&](std::uint64_t n) { bred.seed_time = static_cast<std::uint32_t>(n); },
        "Seed the generators from this time (seconds since 1970) instead of the start time; "
        "the run still lasts --seconds");
    add_decimal_option(
        bred_command, "--cycles", 0, UINT64_MAX, [&](std::uint64_t n) { bred.cycles = n; },
        "Run exactly this many generation cycles and ignore the clock");

    ObrSettings obr;
    obr.vocabulary = FileLocations::vocabulary();
    obr.input = FileLocations::bred_output();
    obr.output = FileLocations::obr_output();
    CLI::App* obr_command =
        app.add_subcommand("obr", "Write the vocabulary words found in the bred output.");
    obr_command->add_option("--vocabulary", obr.vocabulary, kVocabularyHelp);
    obr_command->add_option("--input", obr.input, "Text to scan (the bred output)")
        ->capture_default_str();
    obr_command->add_option("--output", obr.output, "Output file, replaced when the scan ends")
        ->capture_default_str();
    add_decimal_option(
        obr_command, "--threads", 1, 256,
        [&](std::uint64_t n) { obr.threads = static_cast<unsigned>(n); },
        "Threads that scan (the default is the machine's cores); the output is the same for "
        "any number")
        ->default_str(std::to_string(obr.threads));

    // CLI11 would take an unknown word for a stray argument.
    if (argc > 1 && argv[1][0] != '-' && std::strcmp(argv[1], "bred") != 0 &&
        std::strcmp(argv[1], "obr") != 0) {
        std::fprintf(stderr,
                     "morvane-cli: %s: unknown subcommand; the subcommands are bred and obr "
                     "(morvane-cli --help says more)\n",
                     shown_name(argv[1]).c_str());
        return kUsage;
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsage;
    }

    StopSignals::install();
    if (bred_command->parsed()) {
        if (bred_command->count("--vocabulary") == 0) bred.vocabulary = default_vocabulary();
        return run_bred_command(bred);
    }
    if (obr_command->count("--vocabulary") == 0) obr.vocabulary = default_vocabulary();
    return run_obr_command(obr);
}
