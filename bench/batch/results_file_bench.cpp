// Writing 100,000 results rows as CSV: to a file (through its temporary file) and streamed to
// /dev/null (one write per row), each as a ratio to formatting the same rows in memory, the
// anchor, measured in the same run.
// Run: bench/batch/results_file_bench
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "results/results_file.h"
#include "results/results_format.h"

namespace {

using lumetra::ResultsFormat;

QList<QStringList> Rows() {
    QList<QStringList> rows;
    for (int i = 0; i < 100000; ++i) {
        rows.append({QStringLiteral("seo tools"), QString::number(i % 100 + 1),
                     QString::number(i / 100 + 1),
                     QStringLiteral("Example %1 for seo tools, \"quoted\"").arg(i),
                     QStringLiteral("Snippet of result %1 about seo tools\r\nsecond line").arg(i),
                     QStringLiteral("http://example-%1.test/").arg(i)});
    }
    return rows;
}

void BM_ResultsFile100kRows(benchmark::State& state) {
    const QList<QStringList> rows = Rows();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ranks.csv"));
    double anchor = 0;
    double file = 0;
    double stream = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QByteArray memory;
        for (const QStringList& row : rows) {
            memory += lumetra::ResultsRecord(ResultsFormat::kCsv, row);
        }
        benchmark::DoNotOptimize(memory.data());
        anchor += static_cast<double>(timer.nsecsElapsed());
        timer.restart();
        if (!lumetra::WriteResultsFile(path, ResultsFormat::kCsv, rows).isEmpty()) {
            state.SkipWithError("the file could not be written");
        }
        file += static_cast<double>(timer.nsecsElapsed());
        timer.restart();
        lumetra::WriteResultsFile(QStringLiteral("/dev/null"), ResultsFormat::kCsv, rows);
        stream += static_cast<double>(timer.nsecsElapsed());
    }
    state.counters["file_to_anchor"] = file / anchor;
    state.counters["stream_to_anchor"] = stream / anchor;
}
BENCHMARK(BM_ResultsFile100kRows)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
