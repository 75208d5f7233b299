// The status log's growth: time per LogStatus line must not grow with the log's length
// (no rewrite of the whole text per line).

#include <benchmark/benchmark.h>

#include "app/frmMain.h"

namespace {

void BM_LogStatusLines(benchmark::State& state) {
    const auto lines = state.range(0);
    lumetra::frmMain window;
    for (auto _ : state) {
        state.PauseTiming();
        window.txtLog->SetText(QString());
        state.ResumeTiming();
        for (int64_t i = 0; i < lines; ++i) {
            window.LogStatus(QStringLiteral("Analyzing page %1...").arg(i));
        }
        benchmark::DoNotOptimize(window.txtLog->Text().size());
    }
    state.counters["per_line_us"] = benchmark::Counter(
        static_cast<double>(lines) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_LogStatusLines)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
