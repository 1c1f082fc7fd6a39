#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

// The main of the benchmarks that need widgets: the registered benchmarks run inside a
// QApplication, offscreen unless QT_QPA_PLATFORM names a platform; `setUp` runs once the
// application exists.
inline int runWidgetBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (setUp)
        setUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
