// Pasting a long line into each text box of the shown window, through the clipboard, until
// the box has laid it out and painted: the time must grow with the text, not its square,
// and stay under a second for 1 MB. The anchor is the same paste of 16 KB; per_byte_ratio
// near 1 means linear growth.
// Run: bench/window/paste_bench
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <functional>

#include "app/frmMain.h"
#include "platform/system.h"

namespace {

using lumetra::frmMain;

struct Box {
    const char* name;
    int panel;
    std::function<QWidget*(frmMain&)> widget;
};

const Box kBoxes[] = {
    {"txtURLkw", 1, [](frmMain& w) -> QWidget* { return w.txtURLkw; }},
    {"txtKeyWordkw", 1, [](frmMain& w) -> QWidget* { return w.txtKeyWordkw; }},
    {"txtPagekw", 1, [](frmMain& w) -> QWidget* { return w.txtPagekw; }},
    {"txtLog", 3, [](frmMain& w) -> QWidget* { return w.txtLog; }},
};

// One line without a break: words of a few letters, or one long word (a link, say).
QString Line(qsizetype bytes, bool spaces) {
    QString text;
    text.reserve(bytes);
    const QString word = spaces ? QStringLiteral("seo tools ") : QStringLiteral("seotools");
    while (text.size() < bytes) {
        text += word;
    }
    text.truncate(bytes);
    return text;
}

double PasteMs(const Box& box, const QString& text) {
    frmMain window;
    window.Form_Load();
    window.lblOpt_Click(static_cast<std::int16_t>(box.panel));
    QWidget* target = box.widget(window);
    target->setFocus();
    QApplication::clipboard()->setText(text);
    lumetra::platform::DoEvents();
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(target, "paste");
    target->repaint();
    lumetra::platform::DoEvents();
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    window.close();
    return ms;
}

void BM_PasteALongLine(benchmark::State& state) {
    const Box& box = kBoxes[state.range(0)];
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(QLatin1String(box.name), state.range(2) != 0
                                                         ? QStringLiteral("words")
                                                         : QStringLiteral("one word"))
                       .toStdString());
    const qsizetype bytes = state.range(1) * 1024;
    const bool spaces = state.range(2) != 0;
    const QString anchor = Line(16 * 1024, spaces);
    const QString text = Line(bytes, spaces);
    for (auto _ : state) {
        const double anchorMs = PasteMs(box, anchor);
        const double ms = PasteMs(box, text);
        state.counters["paste_ms"] = ms;
        state.counters["anchor_16KB_ms"] = anchorMs;
        // Per byte against the anchor's per byte: 1 for linear growth.
        state.counters["per_byte_ratio"] =
            (ms / static_cast<double>(bytes)) / (anchorMs / (16.0 * 1024));
    }
}
BENCHMARK(BM_PasteALongLine)
    ->ArgsProduct({{0, 1, 2, 3}, {256, 1024}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
