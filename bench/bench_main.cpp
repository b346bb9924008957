/*
 * Runs the benchmarks with isolated user folders, or returns 1 before running any if an argument
 * is not recognized.
 */
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "BenchScale.h"
#include "UserFolders.h"

int main(int argc, char **argv)
{
    // Set up before the application object and held until main returns.
    const auto userFolders = tavrel::testing::isolateUserFolders("TAVREL_BENCH_USER_FOLDERS");
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return tavrel::bench::runCheckedBenchmarks();
}
