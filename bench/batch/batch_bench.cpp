// The batch run beside the window's run of the same pages, in the same benchmark: 1,000
// pages of 100 results with an empty target (100,000 rows) from the local search service;
// wall time per page and peak memory (VmHWM) of each. The window runs in this process, the
// batch is the real program on the command line.
// Run: bench/batch/batch_bench
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/support/proc_status.h"
#include "platform/system.h"
#include "tests/support/search_service.h"
#include "window/frmMain.h"

namespace {

using lumetra::frmMain;
using lumetra::testing::SearchService;

constexpr int kPages = 1000;

// The peak resident memory of a process, in MiB.
double PeakMiB(const QString& pid) {
    return lumetra::bench::StatusMiB(pid, "VmHWM");
}

double WindowRunSeconds(const SearchService& service, int& rows) {
    lumetra::platform::SetMessageBoxHandlerForTesting([](const auto&) {});
    auto window = std::make_unique<frmMain>();
    window->SearchHost = service.Origin();
    window->Form_Load();
    window->txtKeyWordkw->SetText(QStringLiteral("scale"));
    window->txtPagekw->SetText(QString::number(kPages));
    window->txtURLkw->SetText(QString());
    QElapsedTimer wall;
    wall.start();
    window->cmdKW->click();
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    rows = window->lvKW->ItemCount();
    window->close();
    lumetra::platform::SetMessageBoxHandlerForTesting({});
    return seconds;
}

double BatchRunSeconds(SearchService& service, const QTemporaryDir& dir, double& peakMiB,
                       int& rows) {
    QFile keywords(dir.filePath(QStringLiteral("keywords.txt")));
    keywords.open(QIODevice::WriteOnly);
    keywords.write("scale\n");
    keywords.close();
    const QString output = dir.filePath(QStringLiteral("ranks.csv"));
    QProcess program;
    peakMiB = 0;
    // VmHWM only grows: the last look before the program ends is close to its peak.
    QObject::connect(&service, &SearchService::RequestReceived, &program, [&] {
        peakMiB = std::max(peakMiB, PeakMiB(QString::number(program.processId())));
    });
    QElapsedTimer wall;
    wall.start();
    program.start(QStringLiteral(LUMETRA_PROGRAM),
                  {QStringLiteral("--keywords"), keywords.fileName(), QStringLiteral("--pages"),
                   QString::number(kPages), QStringLiteral("--output"), output,
                   QStringLiteral("--search-host"), service.Origin(), QStringLiteral("--quiet")});
    // A plain event loop: QTest::qWaitFor sleeps between its looks, which would slow the
    // search service's answers down.
    QEventLoop loop;
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&program, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    if (program.waitForStarted()) {
        loop.exec();
    }
    const bool ended = program.state() == QProcess::NotRunning;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    QFile written(output);
    written.open(QIODevice::ReadOnly);
    rows = static_cast<int>(written.readAll().count('\n')) - 1;
    if (!ended || program.exitCode() != 0) {
        peakMiB = -1;  // the figures are of no completed run
    }
    return seconds;
}

void BM_BatchBesideWindowThousandPages(benchmark::State& state) {
    SearchService service;
    service.SetTotalResults(kPages * 100);
    QTemporaryDir dir;
    double window = 0;
    double batch = 0;
    double batchPeak = 0;
    int windowRows = 0;
    int batchRows = 0;
    bool windowFirst = true;
    for (auto _ : state) {
        // Each pass swaps the order, so that a machine that gets busier or quieter over the
        // benchmark weighs on both alike.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == windowFirst) {
                window += WindowRunSeconds(service, windowRows);
            } else {
                double peak = 0;
                batch += BatchRunSeconds(service, dir, peak, batchRows);
                batchPeak = peak < 0 ? peak : std::max(batchPeak, peak);
            }
        }
        windowFirst = !windowFirst;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["window_rows"] = windowRows;
    state.counters["batch_rows"] = batchRows;
    state.counters["window_per_page_ms"] = 1000.0 * window / runs / kPages;
    state.counters["batch_per_page_ms"] = 1000.0 * batch / runs / kPages;
    state.counters["batch_to_window"] = batch / window;
    // This process holds the window and the search service; the batch only itself.
    state.counters["window_process_peak_MiB"] = PeakMiB(QStringLiteral("self"));
    state.counters["batch_process_peak_MiB"] = batchPeak;
}
BENCHMARK(BM_BatchBesideWindowThousandPages)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
