// Start of a browser instance (create -> ready) and the latency of one results page of about
// 150 KB (Navigate -> DocumentComplete, mark-up read), each beside a raw HTTP GET of the same
// page from the same local server in the same run. Twenty repetitions of one iteration each;
// read the medians.
#include "platform/browser/browser_instance.h"
#include "platform/browser/legacy_markup.h"
#include "tests/support/browser_instance_peer.h"
#include "tests/support/search_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using lumetra::platform::BrowserInstance;
using lumetra::platform::BrowserInstanceTestPeer;
using lumetra::testing::SearchResult;
using lumetra::testing::SearchService;

namespace {

SearchService* service = nullptr;
QString pageUrl;
qsizetype pageBytes = 0;

// Runs the event loop (sleeping between events) until done() holds; false after ms.
bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(1);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void SetUpPage() {
    QList<SearchResult> results;
    const QString filler = QString("words of the snippet text ").repeated(43);
    for (int i = 1; i <= 100; ++i) {
        results << SearchResult{SearchService::GeneratedLink(i),
                                QString("Result <b>%1</b> of the benchmark page").arg(i),
                                QString("Snippet %1: %2 ").arg(i).arg(filler)};
    }
    service->SetPage("bench", 0, results);
    pageBytes = SearchService::ResultsPageHtml("bench", 0, results).size();
    pageUrl = service->Url("/search?hl=en&num=100&q=bench");
}

double Seconds(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_RawHttpGet(benchmark::State& state) {
    QNetworkAccessManager network;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(pageUrl)));
        bool finished = false;
        QObject::connect(reply, &QNetworkReply::finished, [&] { finished = true; });
        if (!WaitFor([&] { return finished; })) {
            state.SkipWithError("no answer");
            break;
        }
        const QByteArray body = reply->readAll();
        state.SetIterationTime(Seconds(clock));
        benchmark::DoNotOptimize(body.size());
        reply->deleteLater();
    }
    state.counters["page_bytes"] = double(pageBytes);
}

void BM_InstanceStart(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto browser = std::make_unique<BrowserInstance>();
        // How long the constructor holds the caller (the UI thread) before it returns.
        const double constructed = Seconds(clock);
        if (!WaitFor([&] { return BrowserInstanceTestPeer::IsReady(*browser); })) {
            state.SkipWithError(qPrintable("not ready: " + browser->FailureReason()));
            break;
        }
        state.SetIterationTime(Seconds(clock));
        state.counters["construct_ms"] = constructed * 1000;
        QElapsedTimer release;
        release.start();
        browser.reset();  // the release is not part of the start, but is shown beside it
        state.counters["release_ms"] = Seconds(release) * 1000;
    }
}

// Navigates and waits for the page; the time from Navigate to DocumentComplete, or < 0.
double LoadOnce(BrowserInstance& browser, bool& complete) {
    complete = false;
    QElapsedTimer clock;
    clock.start();
    browser.Navigate(pageUrl);
    if (!WaitFor([&] { return complete; })) {
        return -1;
    }
    return Seconds(clock);
}

// A browser that has loaded the page once: the steady state of a run after its first page.
void BM_PageLatency(benchmark::State& state) {
    static BrowserInstance* browser = nullptr;
    static bool complete = false;
    if (browser == nullptr) {
        browser = new BrowserInstance(QCoreApplication::instance());
        QObject::connect(browser, &BrowserInstance::DocumentComplete, [] { complete = true; });
        if (LoadOnce(*browser, complete) < 0) {
            state.SkipWithError("page did not complete");
            return;
        }
    }
    for (auto _ : state) {
        const double seconds = LoadOnce(*browser, complete);
        if (seconds < 0) {
            state.SkipWithError("page did not complete");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["markup_chars"] = double(browser->BodyMarkup().size());
}

// The first page of a new instance (its renderer starts for it), from Navigate on.
void BM_FirstPageLatency(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto browser = std::make_unique<BrowserInstance>();
        bool complete = false;
        QObject::connect(browser.get(), &BrowserInstance::DocumentComplete,
                         [&] { complete = true; });
        if (!WaitFor([&] { return BrowserInstanceTestPeer::IsReady(*browser); })) {
            state.SkipWithError("browser not ready");
            break;
        }
        state.ResumeTiming();
        const double seconds = LoadOnce(*browser, complete);
        if (seconds < 0) {
            state.SkipWithError("page did not complete");
            break;
        }
        state.SetIterationTime(seconds);
        state.PauseTiming();
        browser.reset();
        state.ResumeTiming();
    }
}

// The C++ share of a page: serialising the token list of the same page.
void BM_SerializeLegacyMarkup(benchmark::State& state) {
    static QJsonArray tokens;
    if (tokens.isEmpty()) {
        BrowserInstance browser;
        bool complete = false;
        QObject::connect(&browser, &BrowserInstance::DocumentComplete, [&] { complete = true; });
        browser.Navigate(pageUrl);
        bool read = false;
        if (WaitFor([&] { return complete; })) {
            BrowserInstanceTestPeer::SendPageCommand(
                browser, "Runtime.evaluate",
                {{"expression", QString::fromUtf8(lumetra::platform::kBodyTokenScript)},
                 {"returnByValue", true}},
                [&](const QJsonObject& reply) {
                    const QString json = reply.value("result")
                                             .toObject()
                                             .value("result")
                                             .toObject()
                                             .value("value")
                                             .toString();
                    tokens = QJsonDocument::fromJson(json.toUtf8()).array();
                    read = true;
                });
        }
        if (!WaitFor([&] { return read; }) || tokens.isEmpty()) {
            state.SkipWithError("no token list");
            return;
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(lumetra::platform::SerializeLegacyMarkup(tokens).size());
    }
    state.counters["tokens"] = double(tokens.size());
}

}  // namespace

BENCHMARK(BM_RawHttpGet)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceStart)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageLatency)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageLatency)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerializeLegacyMarkup)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SearchService searchService;
    service = &searchService;
    SetUpPage();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
