// ParseResultsPage against one memmem pass over the same bytes, measured side by side:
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

// One memmem pass over the page's characters, for a needle that is not there: the anchor.
void MemmemPass(const QString& page) {
    static const char16_t kNeedle[] = u"\u0001<SPAN class=a";
    const auto* bytes = reinterpret_cast<const char*>(page.constData());
    const size_t size = static_cast<size_t>(page.size()) * sizeof(QChar);
    benchmark::DoNotOptimize(memmem(bytes, size, kNeedle, sizeof(kNeedle) - sizeof(char16_t)));
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Each iteration times one memmem pass and then one parse, so that both meet the machine in
// the same state; the ratio is of their sums.
void RunParse(benchmark::State& state, const QString& page) {
    QStringList links, titles, descriptions;
    Clock::duration memmemTime{}, parseTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        MemmemPass(page);
        const auto between = Clock::now();
        lumetra::ParseResultsPage(page, links, titles, descriptions);
        benchmark::DoNotOptimize(links.size());
        const auto end = Clock::now();
        memmemTime += between - start;
        parseTime += end - between;
        state.SetIterationTime(Seconds(end - between));
    }
    const double megabytes = static_cast<double>(page.size()) / 1e6;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["page_MB"] = megabytes;
    state.counters["entries"] = static_cast<double>(links.size());
    state.counters["MB_per_s"] = megabytes * iterations / Seconds(parseTime);
    state.counters["memmem_MB_per_s"] = megabytes * iterations / Seconds(memmemTime);
    state.counters["x_memmem"] = Seconds(parseTime) / Seconds(memmemTime);
}

void BM_ParseRealPage(benchmark::State& state) {
    static const QString page =
        lumetra::test::LegacyFixturePage(QStringLiteral("2007-03-python-num100.html"));
    RunParse(state, page);
}

void BM_ParseHostilePage(benchmark::State& state) {
    RunParse(state, HostilePage(static_cast<int>(state.range(0))));
}

void BM_ParseOverlappingSnippets(benchmark::State& state) {
    RunParse(state, OverlappingPage(static_cast<int>(state.range(0))));
}

void BM_ParseOverlappingSpans(benchmark::State& state) {
    RunParse(state, OverlappingSpansPage(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_ParseRealPage)->UseManualTime()->Unit(benchmark::kMicrosecond);
// Sizes around the 5 MB page: the time grows linearly with it.
void HostileSizes(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Arg(50'000)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ParseHostilePage)->Apply(HostileSizes);
BENCHMARK(BM_ParseOverlappingSnippets)->Apply(HostileSizes);
BENCHMARK(BM_ParseOverlappingSpans)->Apply(HostileSizes);

}  // namespace

BENCHMARK_MAIN();
