#pragma once

// The one size knob of the benchmarks. With TAVREL_BENCH_SMALL set (to anything but "0") every size
// that goes through benchSize is a hundredth of its nominal value and every benchmark runs once, so CI
// can run the whole suite, step checks included, in its instrumented build within minutes. The
// benchmarks keep their nominal names; only their arguments show the small sizes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrel::bench {

// Read once: the registrations at static initialisation and the runs must agree.
[[nodiscard]] inline bool benchSmall()
{
    static const bool small = [] {
        const char *value = std::getenv("TAVREL_BENCH_SMALL");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return small;
}

// A row, card or event count: its nominal value, or a hundredth of it (at least `floor`) in a small run.
template <typename Count>
[[nodiscard]] Count benchSize(Count nominal, Count floor = 1)
{
    return benchSmall() ? std::max<Count>(floor, nominal / 100) : nominal;
}

// The run counts a benchmark registers with: one of each in a small run.
[[nodiscard]] inline benchmark::IterationCount benchIterations(benchmark::IterationCount nominal)
{
    return benchSmall() ? 1 : nominal;
}
[[nodiscard]] inline int benchRepetitions(int nominal) { return benchSmall() ? 1 : nominal; }
// A minimum time short enough that the first iteration ends the run.
[[nodiscard]] inline double benchMinTime(double nominal) { return benchSmall() ? 1e-9 : nominal; }

// The reporter the command line asks for, counting the runs that ended in an error (a failed step
// check), so that the program then exits with a failure and a script running the suite sees it.
class BenchCheckedReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context &context) override
    {
        forward();
        return m_shown->ReportContext(context);
    }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                ++m_failed;
        }
        m_shown->ReportRuns(runs);
    }
    void Finalize() override { m_shown->Finalize(); }
    [[nodiscard]] int failed() const { return m_failed; }

private:
    // The library points this reporter's streams where the output goes; the shown one writes there.
    void forward()
    {
        m_shown->SetOutputStream(&GetOutputStream());
        m_shown->SetErrorStream(&GetErrorStream());
    }
    benchmark::BenchmarkReporter *m_shown = benchmark::CreateDefaultDisplayReporter();
    int m_failed = 0;
};

// Runs the benchmarks the command line selects; the process's exit status.
[[nodiscard]] inline int runCheckedBenchmarks()
{
    BenchCheckedReporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    if (reporter.failed() > 0) {
        std::fprintf(stderr, "bench: %d run(s) failed their checks\n", reporter.failed());
        return 1;
    }
    return 0;
}

} // namespace tavrel::bench
