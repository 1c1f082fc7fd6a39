#pragma once

// How the benchmarks show growth with size: every size timed in a few interleaved rounds, each
// keeping its fastest (a single run on a shared machine swings, and drift hits all sizes alike),
// then each size's time and its ratio to the first size as counters ("ms_<size>",
// "ratio_<size>") and as a table on standard output, with each size's step over the size before
// (for sizes ten times apart, a linear cost steps by 10).

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace benchgrowth {

// `timeOne(i)` times size i once and gives one time per measure, in milliseconds; each measure
// keeps its fastest. A negative first time is a failure, which ends the rounds and gives an empty
// list.
inline QList<QList<double>> bestOfRoundsEach(qsizetype sizeCount, int rounds, qsizetype measures,
                                             const std::function<QList<double>(qsizetype)>& timeOne)
{
    QList<QList<double>> best(measures, QList<double>(sizeCount, std::numeric_limits<double>::infinity()));
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype i = 0; i < sizeCount; ++i) {
            const QList<double> ms = timeOne(i);
            if (ms.size() < measures || ms.first() < 0)
                return {};
            for (qsizetype m = 0; m < measures; ++m)
                best[m][i] = std::min(best[m][i], ms[m]);
        }
    }
    return best;
}

// The same with one measure: `timeOne(i)` times size i once; a negative time is a failure.
inline QList<double> bestOfRounds(qsizetype sizeCount, int rounds, const std::function<double(qsizetype)>& timeOne)
{
    const QList<QList<double>> best =
        bestOfRoundsEach(sizeCount, rounds, 1, [&timeOne](qsizetype i) { return QList<double>{timeOne(i)}; });
    return best.isEmpty() ? QList<double>() : best.first();
}

// `unit` heads the time column ("ms", "cpu ms").
inline void report(benchmark::State& state, const char* what, const QList<int>& sizes, const QList<double>& best,
                   const char* unit = "ms")
{
    std::printf("\n%s\n%12s %12s %8s %8s\n", what, "size", unit, "ratio", "step");
    for (qsizetype i = 0; i < sizes.size() && i < best.size(); ++i) {
        const double ratio = best.at(i) / best.first();
        state.counters[QStringLiteral("ms_%1").arg(sizes.at(i)).toStdString()] = best.at(i);
        if (i > 0)
            state.counters[QStringLiteral("ratio_%1").arg(sizes.at(i)).toStdString()] = ratio;
        std::printf("%12d %12.1f %8.2f %8.2f\n", sizes.at(i), best.at(i), ratio,
                    i > 0 ? best.at(i) / best.at(i - 1) : 1.0);
    }
    std::fflush(stdout);
}

} // namespace benchgrowth
