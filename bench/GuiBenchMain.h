#pragma once

// The entry point of bench programs that draw: a GUI application on the offscreen platform (text and
// images need one; no display is needed), then the benchmarks. Include it once, at the end of the
// program's source.

#include <QGuiApplication>
#include <cstdlib>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
