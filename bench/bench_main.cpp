#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "BenchScale.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    return tavrel::bench::runCheckedBenchmarks();
}
