#pragma once

// The console's rows, and each benchmark's rates kept for the ratios a
// benchmark prints after its rows. With --benchmark_repetitions a rate is the
// repetitions' median, and with --benchmark_enable_random_interleaving the
// repetitions of all rows are run in a shuffled order, so that a machine whose
// speed drifts over minutes slows the rows of a ratio alike.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace morvane {

class RateKeeper : public benchmark::ConsoleReporter {
  public:
    // The library's own reporter's rows: counters as name=value, colours
    // only on a terminal.
    RateKeeper() : ConsoleReporter(::isatty(1) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // A benchmark's repetitions come first, then its aggregates.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            std::map<std::string, double>& kept = rates_[run.run_name.function_name];
            for (const auto& [counter, value] : run.counters) kept[counter] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The rate of `counter` ("bytes_per_second", "items_per_second") of the
    // benchmark `name`; 0 when it did not run.
    double rate(const std::string& name, const char* counter = "bytes_per_second") const {
        const auto row = rates_.find(name);
        if (row == rates_.end()) return 0;
        const auto found = row->second.find(counter);
        return found == row->second.end() ? 0 : double(found->second);
    }

    // One line "what  top / bottom", left out when either did not run.
    void print_ratio(const char* what, const std::string& top, const std::string& bottom,
                     const char* counter = "bytes_per_second") const {
        const double t = rate(top, counter), b = rate(bottom, counter);
        if (t == 0 || b == 0) return;
        std::printf("%-44s %.3f\n", what, t / b);
    }

  private:
    std::map<std::string, std::map<std::string, double>> rates_;
};

// A benchmark's main: runs the rows the command line picks, then hands their
// rates to `print_ratios`.
template <typename PrintRatios>
int run_and_print_ratios(int argc, char** argv, PrintRatios print_ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    benchmark::Shutdown();
    print_ratios(keeper);
    return 0;
}

}  // namespace morvane
