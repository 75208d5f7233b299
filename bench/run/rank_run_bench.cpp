// The rank run with the real Chromium against the local search service:
// - the CPU Lumetra itself uses while it waits ten seconds for a page that never comes;
// - per-page latency, request to rows listed, for a 150 KB page, beside a raw HTTP GET;
// - scale: an empty target over 1,000 pages of 100 results (100,000 rows);
// - the longest gap between 10 ms timer ticks across Start, Start, Start.
// Run: bench/run/rank_run_bench
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/frmMain.h"
#include "bench/support/proc_status.h"
#include "platform/system.h"
#include "tests/support/search_service.h"

namespace {

using lumetra::frmMain;
using lumetra::testing::Fault;
using lumetra::testing::SearchService;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMiB() {
    return lumetra::bench::StatusMiB(QStringLiteral("self"), "VmRSS");
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::unique_ptr<frmMain> NewWindow(const SearchService& service) {
    lumetra::platform::SetMessageBoxHandlerForTesting([](const auto&) {});
    auto window = std::make_unique<frmMain>();
    window->SearchHost = service.Origin();
    window->Form_Load();
    return window;
}

void Run(frmMain& window, const QString& keyword, int pages, const QString& target) {
    window.txtKeyWordkw->SetText(keyword);
    window.txtPagekw->SetText(QString::number(pages));
    window.txtURLkw->SetText(target);
    window.cmdKW->click();
}

void BM_CpuWhileWaitingForAPage(benchmark::State& state) {
    SearchService service;
    service.SetFault(QStringLiteral("never"), Fault::kNeverComplete);
    auto window = NewWindow(service);
    for (auto _ : state) {
        const double cpuBefore = CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Run(*window, QStringLiteral("never"), 1, QString());
        const double wallSeconds = static_cast<double>(wall.elapsed()) / 1000.0;
        state.counters["wall_s"] = wallSeconds;
        state.counters["cpu_percent_of_a_core"] = 100.0 * (CpuSeconds() - cpuBefore) / wallSeconds;
    }
}
BENCHMARK(BM_CpuWhileWaitingForAPage)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PageLatency150KB(benchmark::State& state) {
    constexpr int kPages = 20;
    SearchService service;
    service.SetFault(QStringLiteral("big"), Fault::kHuge, 150 * 1024);
    auto window = NewWindow(service);
    // Warm the browser up once, then time each page from its request to its last row.
    Run(*window, QStringLiteral("big"), 1, QString());
    for (auto _ : state) {
        std::vector<double> latencies;
        QElapsedTimer clock;
        clock.start();
        qint64 requested = 0;
        qint64 lastRow = 0;
        QObject::connect(&service, &SearchService::RequestReceived, window.get(),
                         [&](const QString& target) {
                             if (!target.startsWith(QStringLiteral("/search"))) {
                                 return;
                             }
                             if (requested != 0 && lastRow > requested) {
                                 latencies.push_back(static_cast<double>(lastRow - requested));
                             }
                             requested = clock.nsecsElapsed();
                         });
        QObject::connect(window->lvKW->model(), &QAbstractItemModel::rowsInserted, window.get(),
                         [&] { lastRow = clock.nsecsElapsed(); });
        Run(*window, QStringLiteral("big"), kPages, QString());
        if (lastRow > requested) {
            latencies.push_back(static_cast<double>(lastRow - requested));
        }
        service.disconnect(window.get());
        window->lvKW->model()->disconnect(window.get());
        state.counters["median_page_ms"] = Median(latencies) / 1e6;

        // The same page fetched as plain HTTP, for comparison.
        QNetworkAccessManager network;
        std::vector<double> gets;
        for (int i = 0; i < kPages; ++i) {
            QElapsedTimer get;
            get.start();
            QNetworkReply* reply = network.get(
                QNetworkRequest(QUrl(service.Url(QStringLiteral("/search?hl=en&num=100&q=big")))));
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            benchmark::DoNotOptimize(reply->readAll().size());
            reply->deleteLater();
            gets.push_back(static_cast<double>(get.nsecsElapsed()));
        }
        state.counters["median_raw_get_ms"] = Median(gets) / 1e6;
    }
}
BENCHMARK(BM_PageLatency150KB)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ScaleThousandPages(benchmark::State& state) {
    constexpr int kPages = 1000;
    SearchService service;
    service.SetTotalResults(kPages * 100);
    auto window = NewWindow(service);
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        Run(*window, QStringLiteral("scale"), kPages, QString());
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        state.counters["rows"] = window->lvKW->ItemCount();
        state.counters["total_s"] = seconds;
        state.counters["per_page_ms"] = 1000.0 * seconds / kPages;
        state.counters["resident_MiB"] = ResidentMiB();
    }
}
BENCHMARK(BM_ScaleThousandPages)->Iterations(1)->Unit(benchmark::kSecond);

// The window's event loop while Start replaces the browser of the run before: the longest
// gap between the ticks of a 10 ms timer across Start, Start, Start (each run loads one
// page), beside the longest gap over as long a time with the window idle (the anchor).
class TickGaps {
  public:
    TickGaps() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ != 0) {
                longest_ = std::max(longest_, now - last_);
            }
            last_ = now;
        });
    }
    void Start() {
        longest_ = 0;
        last_ = 0;
        clock_.start();
        timer_.start(10);
    }
    double StopMs() {
        timer_.stop();
        return static_cast<double>(longest_) / 1e6;
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void BM_TimerGapAcrossStarts(benchmark::State& state) {
    SearchService service;
    auto window = NewWindow(service);
    Run(*window, QStringLiteral("warm"), 1, QString());  // a first browser to replace
    for (auto _ : state) {
        TickGaps gaps;
        QElapsedTimer wall;
        wall.start();
        gaps.Start();
        for (int start = 0; start < 3; ++start) {
            Run(*window, QStringLiteral("k"), 1, QString());
        }
        state.counters["longest_gap_ms"] = gaps.StopMs();
        const qint64 span = wall.elapsed();

        gaps.Start();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < span) {
            lumetra::platform::WaitForEventsUntil(lumetra::platform::MonotonicMs() + 50);
        }
        state.counters["idle_longest_gap_ms"] = gaps.StopMs();
        state.counters["gap_ratio_to_idle"] =
            state.counters["longest_gap_ms"] / state.counters["idle_longest_gap_ms"];
    }
}
BENCHMARK(BM_TimerGapAcrossStarts)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
