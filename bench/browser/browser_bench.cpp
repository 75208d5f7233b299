// Start of a browser instance (create -> ready) and the latency of one results page of about
// 150 KB (Navigate -> DocumentComplete, mark-up read) without rendering, with it, and in a
// browser set up as the component was before (the anchor), beside a raw HTTP GET of the same
// page from the same local server in the same run; a long run of 2,000 pages. Read the medians.
#include "platform/browser/browser_instance.h"
#include "platform/browser/legacy_markup.h"
#include "tests/support/browser_instance_peer.h"
#include "tests/support/process_info.h"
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

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using lumetra::platform::BrowserInstance;
using lumetra::platform::BrowserInstanceTestPeer;
using lumetra::platform::PageRendering;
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
// The wait sleeps in the event loop until the signal, so that this thread's processor time is
// the component's own.
double LoadOnce(BrowserInstance& browser, bool& complete) {
    complete = false;
    QEventLoop loop;
    const QMetaObject::Connection done =
        QObject::connect(&browser, &BrowserInstance::DocumentComplete, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    browser.Navigate(pageUrl);
    if (!complete) {
        loop.exec();
    }
    QObject::disconnect(done);
    return complete ? Seconds(clock) : -1;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One browser of each kind that has loaded the page once: the steady state of a run after its
// first page. Each iteration loads the page in each, in turns, so that all meet the machine
// alike. The kinds: the component as it is (pages not rendered: the time reported), the same
// with rendering, and the anchor, set up as the component was before pages went unrendered
// (rendering, and the Network domain enabled for the document's status). The counters give the
// medians, the ratios to the anchor and to the rendered kind, and this process's processor time
// per page of the component (the C++ share: the pipe, the JSON and the serialiser).
void BM_PageLatency(benchmark::State& state) {
    enum { kAnchor, kRendered, kComponent, kKinds };
    struct Kind {
        PageRendering rendering;
        bool network;
        BrowserInstance* browser = nullptr;
        bool complete = false;
        std::vector<double> ms, cpuMs;
    };
    static Kind kinds[kKinds] = {{PageRendering::kOn, true, nullptr, false, {}, {}},
                                 {PageRendering::kOn, false, nullptr, false, {}, {}},
                                 {PageRendering::kOff, false, nullptr, false, {}, {}}};
    for (Kind& kind : kinds) {
        kind.ms.clear();
        kind.cpuMs.clear();
        if (kind.browser == nullptr) {
            kind.browser = new BrowserInstance(QCoreApplication::instance(), kind.rendering);
            QObject::connect(kind.browser, &BrowserInstance::DocumentComplete,
                             [&kind] { kind.complete = true; });
            if (!WaitFor([&] { return BrowserInstanceTestPeer::IsReady(*kind.browser); })) {
                state.SkipWithError("browser not ready");
                return;
            }
            if (kind.network) {
                BrowserInstanceTestPeer::SendPageCommand(*kind.browser, "Network.enable");
            }
            if (LoadOnce(*kind.browser, kind.complete) < 0) {
                state.SkipWithError("page did not complete");
                return;
            }
        }
    }
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < kKinds; ++k) {
            const int which = (turn + k) % kKinds;
            Kind& kind = kinds[which];
            const double cpuStart = ThreadCpuSeconds();
            const double seconds = LoadOnce(*kind.browser, kind.complete);
            if (seconds < 0) {
                state.SkipWithError("page did not complete");
                return;
            }
            kind.ms.push_back(seconds * 1000);
            kind.cpuMs.push_back((ThreadCpuSeconds() - cpuStart) * 1000);
            if (which == kComponent) {
                state.SetIterationTime(seconds);
            }
        }
        ++turn;
    }
    const double anchor = Median(kinds[kAnchor].ms);
    const double rendered = Median(kinds[kRendered].ms);
    const double component = Median(kinds[kComponent].ms);
    state.counters["anchor_ms"] = anchor;
    state.counters["rendered_ms"] = rendered;
    state.counters["unrendered_ms"] = component;
    state.counters["unrendered_to_anchor"] = anchor > 0 ? component / anchor : 0;
    state.counters["unrendered_to_rendered"] = rendered > 0 ? component / rendered : 0;
    state.counters["cpp_ms_per_page"] = Median(kinds[kComponent].cpuMs);
    state.counters["markup_chars"] = double(kinds[kComponent].browser->BodyMarkup().size());
}

// The address of page `page` (from 0) of a long run: ten pages per keyword, as a run asks.
QString RunPageUrl(int page) {
    const int keyword = page / 10;
    return page % 10 == 0
               ? service->Url(QStringLiteral("/search?hl=en&num=100&q=run+%1").arg(keyword))
               : service->Url(QStringLiteral("/search?q=run+%1&hl=en&num=100&lr=&start=%2&sa=N")
                                  .arg(keyword)
                                  .arg(page % 10 * 100));
}

// Loads the pages [first, first + count) of a run, adding their times to ms; the browser's
// processor time per page (all its processes) goes to browserCpuMs.
bool LoadRunPages(BrowserInstance& browser, int first, int count, std::vector<double>& ms,
                  double* browserCpuMs = nullptr) {
    bool complete = false;
    const QMetaObject::Connection done =
        QObject::connect(&browser, &BrowserInstance::DocumentComplete, [&] { complete = true; });
    const pid_t group = BrowserInstanceTestPeer::ProcessId(browser);
    const long long ticks = lumetra::testing::CpuTicksOfGroup(group);
    bool ok = true;
    for (int page = first; page < first + count && ok; ++page) {
        complete = false;
        QElapsedTimer clock;
        clock.start();
        browser.Navigate(RunPageUrl(page));
        ok = WaitFor([&] { return complete; });
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    if (browserCpuMs != nullptr) {
        *browserCpuMs = double(lumetra::testing::CpuTicksOfGroup(group) - ticks) * 1000 /
                        double(sysconf(_SC_CLK_TCK)) / count;
    }
    QObject::disconnect(done);
    return ok;
}

// A long run: one browser loads 2,000 results pages of the test service. The time per page
// around page 2,000 (the median of the last 21) must stay that around page 10 (pages 1 to 21).
// The machine's load may change over the minutes of the run, so the late pages are also
// compared with a new browser's pages 1 to 21 loaded right after them; and the browser's own
// processor time per page is shown for all three stretches.
void BM_LongRun(benchmark::State& state) {
    constexpr int kPages = 2000;
    constexpr int kStretch = 21;
    for (auto _ : state) {
        BrowserInstance browser;
        std::vector<double> ms, fresh;
        double earlyCpu = 0, lateCpu = 0, freshCpu = 0;
        if (!WaitFor([&] { return BrowserInstanceTestPeer::IsReady(browser); }) ||
            !LoadRunPages(browser, 0, kStretch, ms, &earlyCpu) ||
            !LoadRunPages(browser, kStretch, kPages - 2 * kStretch, ms) ||
            !LoadRunPages(browser, kPages - kStretch, kStretch, ms, &lateCpu)) {
            state.SkipWithError("a page did not complete");
            return;
        }
        BrowserInstance anew;
        if (!WaitFor([&] { return BrowserInstanceTestPeer::IsReady(anew); }) ||
            !LoadRunPages(anew, 0, kStretch, fresh, &freshCpu)) {
            state.SkipWithError("a page of the new browser did not complete");
            return;
        }
        const double early = Median({ms.begin(), ms.begin() + kStretch});
        const double late = Median({ms.end() - kStretch, ms.end()});
        const double anchor = Median(fresh);
        state.SetIterationTime(late / 1000);
        state.counters["page_10_ms"] = early;
        state.counters["page_2000_ms"] = late;
        state.counters["page_2000_to_page_10"] = late / early;
        state.counters["new_browser_page_10_ms"] = anchor;
        state.counters["page_2000_to_new_browser"] = late / anchor;
        state.counters["browser_cpu_ms_page_10"] = earlyCpu;
        state.counters["browser_cpu_ms_page_2000"] = lateCpu;
        state.counters["browser_cpu_ms_new_browser"] = freshCpu;
    }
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

// The C++ share of a page: the body read's reply message as the pipe receives it, parsed,
// and its body text decoded and turned into the mark-up.
void BM_ReadBodyReply(benchmark::State& state) {
    static QByteArray message;
    if (message.isEmpty()) {
        BrowserInstance browser;
        bool complete = false;
        QObject::connect(&browser, &BrowserInstance::DocumentComplete, [&] { complete = true; });
        browser.Navigate(pageUrl);
        if (WaitFor([&] { return complete; })) {
            BrowserInstanceTestPeer::SendPageCommand(
                browser, "Runtime.evaluate",
                // As the component reads a page: the status, then the body text.
                {{"expression", QStringLiteral("[0, %1]").arg(
                                    QString::fromUtf8(lumetra::platform::kBodyTokenScript))},
                 {"returnByValue", true}},
                [&](const QJsonObject& reply) {
                    message = QJsonDocument(reply).toJson(QJsonDocument::Compact);
                });
        }
        if (!WaitFor([&] { return !message.isEmpty(); })) {
            state.SkipWithError("no reply");
            return;
        }
    }
    qsizetype chars = 0;
    double parseNs = 0, serializeNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QJsonObject reply = QJsonDocument::fromJson(message).object();
        QString tokens;
        lumetra::platform::DecodeBodyText(reply.value("result")
                                              .toObject()
                                              .value("result")
                                              .toObject()
                                              .value("value")
                                              .toArray()
                                              .at(1)
                                              .toString(),
                                          &tokens);
        parseNs += double(clock.nsecsElapsed());
        clock.restart();
        chars = lumetra::platform::SerializeLegacyMarkup(tokens).size();
        serializeNs += double(clock.nsecsElapsed());
        benchmark::DoNotOptimize(chars);
    }
    state.counters["parse_ms"] = parseNs / 1e6 / double(state.iterations());
    state.counters["serialize_ms"] = serializeNs / 1e6 / double(state.iterations());
    state.counters["message_bytes"] = double(message.size());
    state.counters["markup_chars"] = double(chars);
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
BENCHMARK(BM_PageLatency)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPageLatency)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBodyReply)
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
