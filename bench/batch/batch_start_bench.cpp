// The command line's start for one keyword and one page, beside another build of the program
// in the same run (the anchor, named by LUMETRA_ANCHOR_PROGRAM, e.g. a Release build of an
// earlier commit): the time from the program's start to its first query at the local search
// service, the whole process's time, and its peak memory (VmHWM, read last while it ran). The
// two programs take turns. Without an anchor only this build's figures are given.
// Run: bench/batch/batch_start_bench [--benchmark_repetitions=N]
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/support/proc_status.h"
#include "tests/support/search_service.h"

namespace {

using lumetra::testing::SearchService;

struct Start {
    double toFirstQueryMs = 0;
    double wholeMs = 0;
    double peakMiB = 0;
    bool ok = false;
};

Start RunOnce(const QString& program, SearchService& service, const QTemporaryDir& dir) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    process.setProcessEnvironment(env);
    Start start;
    QElapsedTimer wall;
    const QMetaObject::Connection asked =
        QObject::connect(&service, &SearchService::RequestReceived, &process, [&] {
            if (start.toFirstQueryMs == 0) {
                start.toFirstQueryMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
            }
        });
    // VmHWM only grows: the last look before the program ends is its peak, or close to it.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &process, [&] {
        start.peakMiB = std::max(start.peakMiB, lumetra::bench::StatusMiB(
                                                    QString::number(process.processId()), "VmHWM"));
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    wall.start();
    process.start(program,
                  {QStringLiteral("--keywords"), QStringLiteral("-"),
                   QStringLiteral("--search-host"), service.Origin(), QStringLiteral("--quiet"),
                   QStringLiteral("--url"), QStringLiteral("example-1.test")});
    if (process.waitForStarted()) {
        process.write("start\n");
        process.closeWriteChannel();
        look.start(2);
        loop.exec();
    }
    start.wholeMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    QObject::disconnect(asked);
    start.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
               process.readAllStandardOutput().contains("start,1,1,");
    return start;
}

void BM_BatchStartOneKeywordOnePage(benchmark::State& state) {
    SearchService service;
    QTemporaryDir dir;
    const QString anchor = qEnvironmentVariable("LUMETRA_ANCHOR_PROGRAM");
    Start self;
    Start other;
    int failures = 0;
    const auto add = [&failures](Start& total, const Start& run) {
        total.toFirstQueryMs += run.toFirstQueryMs;
        total.wholeMs += run.wholeMs;
        total.peakMiB = std::max(total.peakMiB, run.peakMiB);
        failures += run.ok ? 0 : 1;
    };
    bool selfFirst = true;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == selfFirst) {
                add(self, RunOnce(QStringLiteral(LUMETRA_PROGRAM), service, dir));
            } else if (!anchor.isEmpty()) {
                add(other, RunOnce(anchor, service, dir));
            }
        }
        selfFirst = !selfFirst;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["failed_runs"] = failures;
    state.counters["to_first_query_ms"] = self.toFirstQueryMs / runs;
    state.counters["whole_ms"] = self.wholeMs / runs;
    state.counters["peak_MiB"] = self.peakMiB;
    if (!anchor.isEmpty()) {
        state.counters["anchor_to_first_query_ms"] = other.toFirstQueryMs / runs;
        state.counters["anchor_whole_ms"] = other.wholeMs / runs;
        state.counters["anchor_peak_MiB"] = other.peakMiB;
        state.counters["first_query_to_anchor"] = self.toFirstQueryMs / other.toFirstQueryMs;
        state.counters["whole_to_anchor"] = self.wholeMs / other.wholeMs;
        state.counters["peak_to_anchor"] = self.peakMiB / other.peakMiB;
    }
}
BENCHMARK(BM_BatchStartOneKeywordOnePage)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
