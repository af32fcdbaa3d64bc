// Shared plumbing of the benchmarks: a console reporter that keeps each
// run's time so that the engine's times can be printed as ratios to its
// peer's.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kyr::bench {

// benchmark::Initialize with repetitions of different benchmarks run in a
// random interleaving, so that a change of load on the (shared) machine falls
// on both sides of a ratio alike rather than on whichever ran at that time.
// Flags given on the command line still win.
inline void initializeInterleaved(int* argc, char** argv) {
    static std::vector<char*> args;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), interleave);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    *argc = count;
    std::printf("repetitions run in a random interleaving\n");
}

// Fixes malloc's thresholds for the whole run: blocks up to 32 MiB come from
// the heap, and freed memory is kept rather than given back. Otherwise the
// threshold moves with what was freed before, so one side's buffers may be
// fresh pages from the system (page faults and the kernel's zeroing) while
// the other's are reused, and page faults decide the ratio. Prints the
// setting.
inline void fixMallocThresholds() {
    constexpr int kMmapThreshold = 32 << 20;
    const bool fixed = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1 && mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;
    std::printf("malloc: %s\n", fixed ? "blocks up to 32 MiB from the heap, freed memory kept (M_MMAP_THRESHOLD, "
                                         "M_TRIM_THRESHOLD fixed)"
                                       : "thresholds could not be fixed");
}

// The machine's load average (1, 5 and 15 minutes), printed beside ratios:
// on a shared machine a ratio means little without it.
inline std::string loadText() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "load unknown";
    char one[16] = "", five[16] = "", fifteen[16] = "";
    const int read = std::fscanf(f, "%15s %15s %15s", one, five, fifteen);
    std::fclose(f);
    if (read != 3) return "load unknown";
    return std::string("load ") + one + " " + five + " " + fifteen;
}

// Prints the usual table and remembers each run's adjusted real time by its
// name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With fastestRepetition, repetitions of one benchmark share the name
    // without the repetition count and keep the fastest time: the run least
    // disturbed by other load.
    explicit RatioReporter(bool fastestRepetition = false) : fastestRepetition_(fastestRepetition) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const double time = run.GetAdjustedRealTime();
            if (!fastestRepetition_) {
                times_[run.benchmark_name()] = time;
                continue;
            }
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            repetitions_[name].push_back(time);
            const auto it = times_.find(name);
            if (it == times_.end() || time < it->second) times_[name] = time;
        }
    }

    // A run's time in its own unit, when it ran.
    [[nodiscard]] std::optional<double> time(const std::string& run) const {
        const auto it = times_.find(run);
        if (it == times_.end()) return std::nullopt;
        return it->second;
    }

    // The time of the first run over the second's, when both ran and the
    // second took any time.
    [[nodiscard]] std::optional<double> ratio(const std::string& run, const std::string& peer) const {
        const auto a = times_.find(run);
        const auto b = times_.find(peer);
        if (a == times_.end() || b == times_.end() || !(b->second > 0)) return std::nullopt;
        return a->second / b->second;
    }

    // A line for every run named "<group>/<engine>/<args>" that has a peer
    // "<group>/<peer>/<args>": the label ("<group>/<args>", or just "<args>"
    // without withGroup) padded to labelWidth, then the ratio with that many
    // digits.
    void printPairedRatios(const std::string& engine, const std::string& peer, bool withGroup, int labelWidth,
                           int digits) const {
        const std::string engineStep = "/" + engine + "/";
        for (const auto& [name, time] : times_) {
            const auto at = name.find(engineStep);
            if (at == std::string::npos) continue;
            const std::string group = name.substr(0, at);
            const std::string args = name.substr(at + engineStep.size());
            const std::optional<double> r = ratio(name, group + "/" + peer + "/" + args);
            if (!r) continue;
            const std::string label = withGroup ? group + "/" + args : args;
            std::printf("  %-*s %.*f\n", labelWidth, label.c_str(), digits, *r);
        }
    }

    // With fastestRepetition, every repetition's time in the order they
    // ran (with random interleaving, the k-th of two benchmarks ran near
    // each other in time).
    [[nodiscard]] const std::vector<double>& repetitions(const std::string& run) const {
        static const std::vector<double> none;
        const auto it = repetitions_.find(run);
        return it == repetitions_.end() ? none : it->second;
    }

private:
    bool fastestRepetition_;
    std::map<std::string, double> times_;
    std::map<std::string, std::vector<double>> repetitions_;
};

}  // namespace kyr::bench
