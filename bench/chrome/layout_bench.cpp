// One relayout of the size-dependent controls, as every 50 ms resize tick does.
#include "chrome/layout_math.h"

#include <benchmark/benchmark.h>

namespace {

using lumetra::chrome::ClampToMinimumSize;
using lumetra::chrome::DesignLayoutGeometry;
using lumetra::chrome::LayoutControls;
using lumetra::chrome::LayoutGeometry;

void BM_LayoutControls(benchmark::State& state) {
    LayoutGeometry g = DesignLayoutGeometry();
    std::int32_t width = 9000;
    for (auto _ : state) {
        // A size that changes every time, as during a drag.
        width = width >= 30000 ? 9000 : width + 15;
        const auto size = ClampToMinimumSize(width, width * 3 / 4);
        LayoutControls(g, static_cast<float>(size.width), static_cast<float>(size.height));
        benchmark::DoNotOptimize(g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutControls);

}  // namespace
