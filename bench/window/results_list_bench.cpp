// The results list while a run fills it: the time to append one page's rows (100 matches, in
// one insertion) to the visible list and let it lay out and paint, with 1,000 and with 100,000 rows
// already in it. The list stays flat when the two figures are alike (ratio_to_1000 about 1).
// Medians of the pages, in wall-clock time and in the UI thread's processor time (the machine may
// be shared).
//
// BM_LongTitleRow: a row whose title is a megabyte of words against an ordinary row, added to
// the visible list and painted (add_ms), then the list resized and painted again (resize_ms,
// the median of a wider and a narrower step). Its ratios to the ordinary row stay small when
// a cell lays out only what it can show.
#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

#include "app/frmMain.h"

namespace {

constexpr int kRowsPerPage = 100;

QStringList Row(qint64 position) {
    return {QStringLiteral("keyword"),
            QString::number(position),
            QString::number(position / kRowsPerPage + 1),
            QStringLiteral("Result %1 of the benchmark page").arg(position),
            QStringLiteral("Snippet %1: words of the snippet text ").arg(position).repeated(4),
            QStringLiteral("http://www.site-%1.example/path/page.html").arg(position)};
}

QList<QStringList> PageRows(qint64 first) {
    QList<QStringList> rows;
    for (int m = 0; m < kRowsPerPage; ++m) {
        rows.push_back(Row(first + m));
    }
    return rows;
}

// Lets the list do what a run's yield after the page lets it do: lay out and paint.
void LetItPaint() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::map<int64_t, std::pair<double, double>> medians;  // rows -> wall, cpu

void BM_AppendPageToVisibleList(benchmark::State& state) {
    const auto rows = state.range(0);
    lumetra::frmMain window;
    window.Form_Load();  // shows the window with the Keyword Ranking panel
    lumetra::platform::ListView* list = window.lvKW;
    const auto fill = [&] {
        list->ClearItems();
        while (list->ItemCount() < rows) {
            list->AddItems(PageRows(list->ItemCount() + 1));
        }
        LetItPaint();
    };
    fill();
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        const QList<QStringList> page = PageRows(list->ItemCount() + 1);
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = ThreadCpuMs();
        list->AddItems(page);
        LetItPaint();
        cpu.push_back(ThreadCpuMs() - cpuStart);
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        state.SetIterationTime(wall.back() / 1000);
        // Back to the same length once it has grown by a tenth, so that every page meets the
        // list at about its size.
        if (list->ItemCount() > rows + rows / 10) {
            state.PauseTiming();
            fill();
            state.ResumeTiming();
        }
    }
    const auto [wallMs, cpuMs] = medians[rows] = {Median(wall), Median(cpu)};
    state.counters["ms_per_page"] = wallMs;
    state.counters["cpu_ms_per_page"] = cpuMs;
    if (rows != 1000 && medians.count(1000) != 0) {
        state.counters["ratio_to_1000"] = wallMs / medians[1000].first;
        state.counters["cpu_ratio_to_1000"] = cpuMs / medians[1000].second;
    }
}
BENCHMARK(BM_AppendPageToVisibleList)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

void BM_LongTitleRow(benchmark::State& state) {
    const auto titleLength = state.range(0);
    lumetra::frmMain window;
    window.Form_Load();
    lumetra::platform::ListView* list = window.lvKW;
    QStringList row = Row(1);
    if (titleLength > 0) {
        row[3] = QStringLiteral("title word ").repeated(titleLength / 11);
    }
    const int width = list->width();
    std::vector<double> add, resize;
    for (auto _ : state) {
        list->ClearItems();
        LetItPaint();
        QElapsedTimer clock;
        clock.start();
        list->AddItem(row);
        LetItPaint();
        add.push_back(double(clock.nsecsElapsed()) / 1e6);
        for (const int step : {40, 0}) {
            clock.restart();
            list->resize(width + step, list->height());
            LetItPaint();
            resize.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        state.SetIterationTime((add.back() + resize.back() + resize[resize.size() - 2]) / 1000);
    }
    const double addMs = Median(add);
    const double resizeMs = Median(resize);
    state.counters["add_ms"] = addMs;
    state.counters["resize_ms"] = resizeMs;
    static double ordinaryAdd = 0;
    static double ordinaryResize = 0;
    if (titleLength == 0) {
        ordinaryAdd = addMs;
        ordinaryResize = resizeMs;
    } else if (ordinaryAdd > 0 && ordinaryResize > 0) {
        state.counters["add_ratio_to_ordinary"] = addMs / ordinaryAdd;
        state.counters["resize_ratio_to_ordinary"] = resizeMs / ordinaryResize;
    }
}
BENCHMARK(BM_LongTitleRow)
    ->Arg(0)
    ->Arg(1 << 20)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
