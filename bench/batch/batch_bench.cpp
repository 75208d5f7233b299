// The batch run beside the window's run of the same pages, in the same benchmark: 1,000
// pages of 100 results with an empty target (100,000 rows) from the local search service;
// wall time and processor time (Lumetra's and the search service's, not the browser's) per
// page, and peak memory (VmHWM) of each. The window runs in this process, the batch is the
// real program on the command line; two passes, the second in the other order.
// Run: bench/batch/batch_bench   (BENCH_PAGES=100 for a quick look)
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "app/frmMain.h"
#include "bench/support/proc_status.h"
#include "platform/system.h"
#include "tests/support/search_service.h"

namespace {

using lumetra::frmMain;
using lumetra::testing::SearchService;

// 1,000 unless BENCH_PAGES says otherwise (for a quick look).
const int kPages = qEnvironmentVariableIntValue("BENCH_PAGES") > 0
                       ? qEnvironmentVariableIntValue("BENCH_PAGES")
                       : 1000;

// The processor time a process ("self" or a pid) has used itself, in seconds.
double CpuSeconds(const QString& process) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    return (fields[11].toDouble() + fields[12].toDouble()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;  // Lumetra's own and the search service's
    double peakMiB = 0;
    int rows = 0;
};

// The peak resident memory of a process, in MiB.
double PeakMiB(const QString& pid) {
    return lumetra::bench::StatusMiB(pid, "VmHWM");
}

Run WindowRun(const SearchService& service) {
    lumetra::platform::SetMessageBoxHandlerForTesting([](const auto&) {});
    auto window = std::make_unique<frmMain>();
    window->SearchHost = service.Origin();
    window->Form_Load();
    window->txtKeyWordkw->SetText(QStringLiteral("scale"));
    window->txtPagekw->SetText(QString::number(kPages));
    window->txtURLkw->SetText(QString());
    Run run;
    const double cpu = CpuSeconds(QStringLiteral("self"));
    QElapsedTimer wall;
    wall.start();
    window->cmdKW->click();
    run.seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    run.cpuSeconds = CpuSeconds(QStringLiteral("self")) - cpu;
    run.rows = window->lvKW->ItemCount();
    window->close();
    lumetra::platform::SetMessageBoxHandlerForTesting({});
    return run;
}

Run BatchRun(SearchService& service, const QTemporaryDir& dir) {
    QFile keywords(dir.filePath(QStringLiteral("keywords.txt")));
    keywords.open(QIODevice::WriteOnly);
    keywords.write("scale\n");
    keywords.close();
    const QString output = dir.filePath(QStringLiteral("ranks.csv"));
    QProcess program;
    Run run;
    double programCpu = 0;
    // VmHWM only grows and so does the processor time: the last look before the program
    // ends is close to the final figure.
    QObject::connect(&service, &SearchService::RequestReceived, &program, [&] {
        const QString pid = QString::number(program.processId());
        run.peakMiB = std::max(run.peakMiB, PeakMiB(pid));
        programCpu = std::max(programCpu, CpuSeconds(pid));
    });
    const double cpu = CpuSeconds(QStringLiteral("self"));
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
    run.seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    run.cpuSeconds = programCpu + CpuSeconds(QStringLiteral("self")) - cpu;
    QFile written(output);
    written.open(QIODevice::ReadOnly);
    run.rows = static_cast<int>(written.readAll().count('\n')) - 1;
    if (program.state() != QProcess::NotRunning || program.exitCode() != 0) {
        run.peakMiB = -1;  // the figures are of no completed run
    }
    return run;
}

void BM_BatchBesideWindowThousandPages(benchmark::State& state) {
    SearchService service;
    service.SetTotalResults(kPages * 100);
    QTemporaryDir dir;
    Run window;
    Run batch;
    bool windowFirst = true;
    const auto add = [](Run& total, const Run& run) {
        total.seconds += run.seconds;
        total.cpuSeconds += run.cpuSeconds;
        total.peakMiB = run.peakMiB < 0 ? run.peakMiB : std::max(total.peakMiB, run.peakMiB);
        total.rows = run.rows;
    };
    for (auto _ : state) {
        // Each pass swaps the order, so that a machine that gets busier or quieter over the
        // benchmark weighs on both alike.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == windowFirst) {
                add(window, WindowRun(service));
            } else {
                add(batch, BatchRun(service, dir));
            }
        }
        windowFirst = !windowFirst;
    }
    const double pages = static_cast<double>(state.iterations()) * kPages;
    state.counters["window_rows"] = window.rows;
    state.counters["batch_rows"] = batch.rows;
    state.counters["window_per_page_ms"] = 1000.0 * window.seconds / pages;
    state.counters["batch_per_page_ms"] = 1000.0 * batch.seconds / pages;
    state.counters["batch_to_window"] = batch.seconds / window.seconds;
    state.counters["window_cpu_per_page_ms"] = 1000.0 * window.cpuSeconds / pages;
    state.counters["batch_cpu_per_page_ms"] = 1000.0 * batch.cpuSeconds / pages;
    // This process holds the window and the search service; the batch only itself.
    state.counters["window_process_peak_MiB"] = PeakMiB(QStringLiteral("self"));
    state.counters["batch_process_peak_MiB"] = batch.peakMiB;
}
BENCHMARK(BM_BatchBesideWindowThousandPages)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
