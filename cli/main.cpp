// morvane-cli: the window's two modules for scripts, tests and benchmarks.
//
//   morvane-cli bred [--vocabulary FILE] [--output FILE] [--seconds N] [--seed-time T] [--cycles N]
//   morvane-cli obr  [--vocabulary FILE] [--input FILE] [--output FILE] [--threads N]
//
// Each exit status says one thing about the output; kExitStatusHelp lists them.

#include <CLI/CLI.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bred/bred_run.h"
#include "cli/decimal_option.h"
#include "cli/option_value.h"
#include "cli/stop_signals.h"
#include "cli/terminal_progress.h"
#include "cli/utf8_arguments.h"
#include "io/native_path.h"
#include "obr/obr_run.h"
#include "shell/data_folders.h"
#include "shell/file_locations.h"

namespace {

using namespace morvane;

constexpr int kFailed = 1;       // the output was left as it was
constexpr int kUsage = 2;        // nothing was read or written
constexpr int kLongLine = 3;     // obr: replaced, with the words before an over-long line
constexpr int kNoSummary = 4;    // replaced, but the summary line was lost
constexpr int kLateSignal = 5;   // replaced, and then a stop signal came
constexpr int kSignalled = 128;  // + the signal: stopped, the output left as it was

constexpr const char* kExitStatusHelp =
    "Exit status, and what it means for the output:\n"
    "  0            done: the output was replaced\n"
    "  1            the run failed (standard error says which file and why): the output\n"
    "               was left as it was\n"
    "  2            a wrong command line: nothing was read or written\n"
    "  3            obr stopped at a line longer than 255 bytes: the output was replaced\n"
    "               with the words found before it\n"
    "  4            the output was replaced, but the summary line could not be written\n"
    "  5            the output was replaced, but a stop signal came as the run ended\n"
    "  129 130 143  stopped by SIGHUP, SIGINT or SIGTERM: the output was left as it was\n"
    "A device, a pipe, a socket or standard output (-, /dev/stdout) is written as the\n"
    "run goes: there, a failed or stopped run leaves what it had written so far.\n";

#ifdef _WIN32
constexpr const char* kVocabularyHelp =
    "Vocabulary file, one word per line; by default voc.txt in the current directory, "
    "else the one beside the program";
#else
constexpr const char* kVocabularyHelp =
    "Vocabulary file, one word per line; by default voc.txt in the current directory, "
    "else in $XDG_DATA_HOME/morvane, else the one installed with the program";
#endif

// Where the vocabulary may be, in order, by the window's rules on this system.
std::vector<std::filesystem::path> vocabulary_candidates() {
#ifdef _WIN32
    WindowsPlaces places;
    places.program_folder = running_executable().parent_path();
    return windows_vocabulary_places(places);
#else
    return vocabulary_places(xdg_data_folders(
        "morvane", [](const char* name) { return std::getenv(name); }, running_executable()));
#endif
}

// The first voc.txt of vocabulary_candidates(); when there is none, says
// where it looked.
std::optional<std::string> default_vocabulary() {
    const std::vector<std::filesystem::path> candidates = vocabulary_candidates();
    if (std::optional<std::filesystem::path> found = first_file(candidates))
        return utf8_name(*found);
    std::string places;
    for (const std::filesystem::path& place : candidates)
        places += (places.empty() ? "" : ", ") + shown_name(utf8_name(place));
    std::fprintf(stderr,
                 "morvane-cli: no vocabulary: there is no voc.txt in any of %s (--vocabulary "
                 "names one)\n",
                 places.c_str());
    return std::nullopt;
}

std::string output_name(const std::string& output) {
    return output == "-" ? "standard output" : shown_name(output);
}

// After a run: the exit status and the one line on standard error when the
// run failed or a signal stopped it; 0 when the summary should follow.
int failure_exit(RunEnding ending, const Status& status, const std::string& output) {
    const int signal = StopSignals::received();
    const bool replaced = output_replaced(ending);
    if (ending == RunEnding::long_line) {  // its message says where the words are
        std::fprintf(stderr, "morvane-cli: %s\n", status.message().c_str());
        return kLongLine;
    }
    if (replaced && signal != 0) {
        std::fprintf(stderr, "morvane-cli: %s came after %s was complete; it was replaced\n",
                     StopSignals::name(signal), output_name(output).c_str());
        return kLateSignal;
    }
    if (replaced) return 0;
    if (signal != 0) {
        std::fprintf(stderr, "morvane-cli: stopped by %s: %s\n", StopSignals::name(signal),
                     status.message().c_str());
        return kSignalled + signal;
    }
    std::fprintf(stderr, "morvane-cli: %s\n", status.message().c_str());
    return kFailed;
}

// Where the summary line goes: standard output, unless the run's output is
// standard output itself (--output /dev/stdout), where it would follow the text.
std::FILE* summary_stream(const std::string& output) {
    if (output == "-") return stderr;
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

// The summary line reached its stream; else the output is in place all the
// same, and the status says so.
int summary_exit(std::FILE* stream, const std::string& output) {
    if (std::fflush(stream) == 0 && !std::ferror(stream)) return 0;
    const std::string reason = std::generic_category().message(errno);
    std::fprintf(stderr,
                 "morvane-cli: %s was replaced, but the summary cannot be written to standard "
                 "%s: %s\n",
                 output_name(output).c_str(), stream == stdout ? "output" : "error",
                 reason.c_str());
    return kNoSummary;
}

// A file option: "-" is standard input or output; a word that looks like an
// option is a forgotten value.
CLI::Option* add_file_option(CLI::App* command, const std::string& name, std::string& value,
                             const std::string& description) {
    return command
        ->add_option_function<std::string>(
            name,
            [name, &value](const std::string& text) {
                if (looks_like_option(text)) {
                    throw CLI::ValidationError(
                        name, shown_name(text) +
                                  " looks like an option, not a file; a file whose name begins "
                                  "with - is ./" +
                                  shown_name(text));
                }
                value = text;
            },
            description)
        ->type_name("FILE");
}

#ifndef _WIN32
// A standard stream that was closed gets a stand-in open the wrong way round,
// so that no file of the run lands on its number and every write to it still
// fails, as on a closed one.
void hold_closed_standard_streams() {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
        const int stand_in = ::open("/dev/null", stream == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (stand_in >= 0 && stand_in != stream) {
            ::dup2(stand_in, stream);
            ::close(stand_in);
        }
    }
}
#endif

// An option whose value is a decimal whole number from `min` to `max`,
// handed to `store`; any other value is a usage error that says why.
CLI::Option* add_decimal_option(CLI::App* command, const std::string& name, std::uint64_t min,
                                std::uint64_t max, std::function<void(std::uint64_t)> store,
                                const std::string& description) {
    return command
        ->add_option_function<std::string>(
            name,
            [name, min, max, store](const std::string& text) {
                const Result<std::uint64_t> value = read_decimal(text, min, max);
                if (!value.ok()) throw CLI::ValidationError(name, value.status().message());
                store(*value);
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

// `replaced` is set once the output is in place.
int run_bred_command(const BredSettings& settings, bool& replaced) {
    SystemClock clock;
    BredBar bar(settings);
    Stopwatch watch;
    const BredResult result = run_bred(settings, clock, bar, StopSignals::flag());
    const double seconds = watch.seconds();
    replaced = output_replaced(result.ending);
    bar.finish();
    if (const int ending = failure_exit(result.ending, result.status, settings.output); ending != 0)
        return ending;
    std::FILE* summary = summary_stream(settings.output);
    std::fprintf(summary, "bred: %llu cycles, %llu bytes, %.2f s, %.1f MB/s\n",
                 static_cast<unsigned long long>(result.cycles),
                 static_cast<unsigned long long>(result.bytes), seconds,
                 megabytes_per_second(result.bytes, seconds));
    return summary_exit(summary, settings.output);
}

int run_obr_command(const ObrSettings& settings, bool& replaced) {
    ObrBar bar;
    Stopwatch watch;
    const ObrResult result = run_obr(settings, bar, StopSignals::flag());
    const double seconds = watch.seconds();
    replaced = output_replaced(result.ending);
    bar.finish();
    if (const int ending = failure_exit(result.ending, result.status, settings.output); ending != 0)
        return ending;
    std::FILE* summary = summary_stream(settings.output);
    std::fprintf(summary, "obr: %llu lines, %llu words, %.1f MB/s scanned, %s\n",
                 static_cast<unsigned long long>(result.lines),
                 static_cast<unsigned long long>(result.words),
                 megabytes_per_second(result.bytes_scanned, seconds),
                 result.ending == RunEnding::sentinel ? "stopped at the sentinel word \"lake\""
                                                      : "reached the end of the input");
    return summary_exit(summary, settings.output);
}

// Parses the command line and runs the module; `replaced` is set once the
// output is in place.
int parse_and_run(int argc, char** argv, bool& replaced) {
    CLI::App app{
        "Morvane's two modules without the window.\n"
        "bred writes nonsense text made of fragments of vocabulary words; obr finds the\n"
        "vocabulary words hidden in that text. A FILE of - is standard input or output.",
        "morvane-cli"};
    app.footer(kExitStatusHelp);
    app.require_subcommand(1);

    BredSettings bred;
    bred.vocabulary = FileLocations::vocabulary();
    bred.output = FileLocations::bred_output();
    CLI::App* bred_command =
        app.add_subcommand("bred", "Write nonsense text for a number of seconds (or cycles).");
    bred_command->footer(kExitStatusHelp);
    add_file_option(bred_command, "--vocabulary", bred.vocabulary, kVocabularyHelp);
    add_file_option(bred_command, "--output", bred.output,
                    "Output file, replaced only when complete")
        ->default_str(bred.output);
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
    obr_command->footer(kExitStatusHelp);
    add_file_option(obr_command, "--vocabulary", obr.vocabulary, kVocabularyHelp);
    add_file_option(obr_command, "--input", obr.input, "Text to scan (the bred output)")
        ->default_str(obr.input);
    add_file_option(obr_command, "--output", obr.output, "Output file, replaced when the scan ends")
        ->default_str(obr.output);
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
    if (obr_command->parsed() && obr.vocabulary == "-" && obr.input == "-") {
        std::fprintf(stderr,
                     "morvane-cli: standard input (-) cannot be both the vocabulary and the "
                     "input\n");
        return kUsage;
    }

    std::string& vocabulary = bred_command->parsed() ? bred.vocabulary : obr.vocabulary;
    if ((bred_command->parsed() ? bred_command : obr_command)->count("--vocabulary") == 0) {
        std::optional<std::string> found = default_vocabulary();
        if (!found) return kFailed;
        vocabulary = *found;
    }
    StopSignals::install();
    if (bred_command->parsed()) return run_bred_command(bred, replaced);
    return run_obr_command(obr, replaced);
}

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    hold_closed_standard_streams();
#endif
    const Utf8Arguments utf8_arguments(argc, argv);
    bool replaced = false;
    // No exception ends the tool with an abort: the output file has been
    // discarded on the way here, unless it was already in place.
    const char* what = nullptr;
    std::string reason;
    try {
        return parse_and_run(argc, argv, replaced);
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& e) {
        try {
            reason = e.what();
        } catch (...) {
        }
        what = reason.c_str();
    } catch (...) {
        what = "an unknown error";
    }
    std::fprintf(stderr, "morvane-cli: %s%s\n", what,
                 replaced ? "; the output was replaced all the same" : "");
    return replaced ? kNoSummary : kFailed;
}
