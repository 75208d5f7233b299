// ParseResultsPage against one memmem pass over the same bytes, measured in the same run:
// the real 100-result page and pages built so that a naive parser would take quadratic time.
#include "rank/results_page_parser.h"
#include "tests/rank/legacy_markup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Block starts of 50 characters each and no "<SPAN class=a": every block's snippet search would
// run to the end of the page. 100,000 of them make the 5,000,000-character page.
QString HostilePage(int blocks) {
    QString block = QStringLiteral("<DIV class=g><A href=\"/a\">t</A><FONT size=-1>");
    block += QString(50 - block.size(), u'x');
    QString page;
    page.reserve(qsizetype{blocks} * block.size());
    for (int i = 0; i < blocks; ++i) {
        page += block;
    }
    return page;
}

// The same blocks with one span marker at the very end: every snippet runs on to it.
QString OverlappingPage(int blocks) {
    QString page = HostilePage(blocks);
    page.chop(20);
    page += QStringLiteral("12345<SPAN class=a>x");
    return page;
}

// Blocks whose snippets each hold a span and all run on to one span marker at the end: every
// one is "N/A", found without reading the snippets again and again.
QString OverlappingSpansPage(int blocks) {
    QString block = QStringLiteral("<DIV class=g><A href=\"/a\">t</A><FONT size=-1><span>");
    block += QString(50 - block.size(), u'x');
    QString page = block.repeated(blocks);
    page += QStringLiteral("12345<SPAN class=a>x");
    return page;
}

// Nanoseconds of one memmem pass over the page's characters, for a needle that is not there.
double MemmemPassNs(const QString& page) {
    static const char16_t kNeedle[] = u"\u0001<SPAN class=a";
    const auto* bytes = reinterpret_cast<const char*>(page.constData());
    const size_t size = static_cast<size_t>(page.size()) * sizeof(QChar);
    int passes = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    do {
        benchmark::DoNotOptimize(memmem(bytes, size, kNeedle, sizeof(kNeedle) - sizeof(char16_t)));
        ++passes;
        elapsed = Clock::now() - start;
    } while (elapsed < std::chrono::milliseconds(200));
    return std::chrono::duration<double, std::nano>(elapsed).count() / passes;
}

void RunParse(benchmark::State& state, const QString& page) {
    const double memmemNs = MemmemPassNs(page);
    QStringList links, titles, descriptions;
    const auto start = Clock::now();
    for (auto _ : state) {
        lumetra::ParseResultsPage(page, links, titles, descriptions);
        benchmark::DoNotOptimize(links.size());
    }
    const double parseNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                           static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(page.size()) / 1e6;
    state.counters["page_MB"] = megabytes;
    state.counters["entries"] = static_cast<double>(links.size());
    state.counters["MB_per_s"] = megabytes / (parseNs * 1e-9);
    state.counters["memmem_MB_per_s"] = megabytes / (memmemNs * 1e-9);
    state.counters["x_memmem"] = parseNs / memmemNs;
}

void BM_ParseRealPage(benchmark::State& state) {
    static const QString page =
        lumetra::test::LegacyFixturePage(QStringLiteral("2007-03-python-num100.html"));
    RunParse(state, page);
}

// Sizes around the 5 MB page show that the time grows linearly with it.
void BM_ParseHostilePage(benchmark::State& state) {
    RunParse(state, HostilePage(static_cast<int>(state.range(0))));
}

void BM_ParseOverlappingSnippets(benchmark::State& state) {
    RunParse(state, OverlappingPage(static_cast<int>(state.range(0))));
}

void BM_ParseOverlappingSpans(benchmark::State& state) {
    RunParse(state, OverlappingSpansPage(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_ParseRealPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseHostilePage)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOverlappingSnippets)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOverlappingSpans)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
