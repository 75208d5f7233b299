// LayoutWindow on the real window (offscreen): what every 50 ms resize tick costs, the new
// outline included.
#include <QApplication>

#include <benchmark/benchmark.h>

#include "app/frmMain.h"

namespace {

lumetra::frmMain* window = nullptr;

void BM_LayoutWindow(benchmark::State& state) {
    std::int32_t width = 9210;
    for (auto _ : state) {
        // A size that changes every tick, as during a drag.
        width = width >= 18000 ? 9210 : width + 15;
        window->LayoutWindow(0, 0, width, width * 3 / 4);
    }
}
BENCHMARK(BM_LayoutWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    lumetra::frmMain main;
    main.Form_Load();
    window = &main;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    main.close();
    return 0;
}
