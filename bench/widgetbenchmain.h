#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

// The main of the benchmarks that need widgets: the registered benchmarks run inside a
// QApplication, offscreen unless QT_QPA_PLATFORM names a platform.
inline int runWidgetBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
