// The reader of today's results layout on the 2 MB saved page (2023/coffee), beside what the
// same page costs to build as a tree in the same run: the tests' tree builder (the body's token
// text, as the browser hands it over) and libxml2's HTML parser. Each iteration times all three
// on the same page, so that they meet the machine in the same state; the ratios are of sums.
//   reader_x_tree        the reader against building the tree (goal: at most 0.5)
//   tree_reader_x_libxml building the tree and reading it against libxml2's parse (goal: <= 1)
#include "rank/current_layout.h"
#include "tests/rank/legacy_markup.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ReadCurrentLayout(benchmark::State& state) {
    static const QString html =
        lumetra::test::FixtureFile(QStringLiteral("serp-today/2023/coffee.html"));
    static const QByteArray bytes = html.toUtf8();
    const QUrl address(QStringLiteral("https://www.google.com/search?q=coffee"));
    Clock::duration treeTime{}, readTime{}, libxmlTime{};
    size_t results = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const QString tokenText = lumetra::test::BodyTokenText(html);
        const auto built = Clock::now();
        const lumetra::ResultsLayoutPage page = lumetra::ReadResultsLayout(tokenText, address);
        const auto read = Clock::now();
        htmlDocPtr doc = htmlReadMemory(
            bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_COMPACT);
        const auto parsed = Clock::now();
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
        results = page.results.size();
        treeTime += built - start;
        readTime += read - built;
        libxmlTime += parsed - read;
        state.SetIterationTime(Seconds(read - built));
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["page_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["results"] = static_cast<double>(results);
    state.counters["read_ms"] = Seconds(readTime) * 1e3 / iterations;
    state.counters["tree_ms"] = Seconds(treeTime) * 1e3 / iterations;
    state.counters["libxml_ms"] = Seconds(libxmlTime) * 1e3 / iterations;
    state.counters["reader_x_tree"] = Seconds(readTime) / Seconds(treeTime);
    state.counters["tree_reader_x_libxml"] = Seconds(treeTime + readTime) / Seconds(libxmlTime);
}

BENCHMARK(BM_ReadCurrentLayout)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
