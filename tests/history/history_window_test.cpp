// The history window on the X server, from a stored history: the keyword table and its change
// column, the chart of the selected keyword (axis range, the gap and marker of a failed
// check, the bottom line of "not ranked"), and the CSV and PNG exports.
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QValueAxis>

#include <gtest/gtest.h>

#include "history/history_recorder.h"
#include "history_window/history_window.h"
#include "tests/support/qt_printers.h"

namespace lumetra {
namespace {

// Base time that the fixture and the expectations share: SetUp stores one run per day counted from
// it, and the chart test computes its expected x values from the same days in milliseconds. In UTC
// each added day is exactly 24 hours, whatever the machine's time zone.
const QDateTime kStart(QDate(2026, 4, 1), QTime(9, 0), Qt::UTC);

// GoogleTest builds a new fixture for each test, so each one starts from its own folder and its
// own database, filled by SetUp. The folder goes when the fixture does, after the windows local to
// the test body.
class HistoryWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        location_.path = folder_.filePath(QStringLiteral("history.sqlite"));
        QString reason;
        auto recorder = HistoryRecorder::Open(location_, &reason);
        ASSERT_TRUE(recorder) << qPrintable(reason);
        // "rank tracker" over five days: 12, 30, failed, 7, not in the first 3 pages.
        // "seo": 9 then 4. Another target, so the window has two to choose from.
        const struct {
            const char* keyword;
            CheckStatus status;
            qint64 position;  // 0: no row listed
        } days[][2] = {
            {{"rank tracker", CheckStatus::kRead, 12}, {"seo", CheckStatus::kRead, 9}},
            {{"rank tracker", CheckStatus::kRead, 30}, {"seo", CheckStatus::kRead, 4}},
            {{"rank tracker", CheckStatus::kFailed, 0}, {"seo", CheckStatus::kRead, 4}},
            {{"rank tracker", CheckStatus::kRead, 7}, {"seo", CheckStatus::kRead, 4}},
            {{"rank tracker", CheckStatus::kRead, 0}, {"seo", CheckStatus::kRead, 4}},
        };
        for (int day = 0; day < 5; ++day) {
            const QDateTime start = kStart.addDays(day);
            // An empty string means success here, as it does for the window's exports. The final 3
            // is the number of pages the run covers, which the chart test meets again in "Not in
            // the first 3 pages".
            ASSERT_EQ(recorder->BeginRun({start, QStringLiteral("https://www.google.com"),
                                          QStringLiteral("example.com"), 3}),
                      QString());
            for (const auto& check : days[day]) {
                QList<ResultRow> rows;
                // A read check without rows and a failed check both store no position; only the
                // status tells "not ranked" from "no answer". The fifth day of "rank tracker" is
                // the first case, the third day the second.
                if (check.position > 0) {
                    rows.append({QString::fromLatin1(check.keyword), check.position, 1,
                                 QStringLiteral("T"), QStringLiteral("D"),
                                 QStringLiteral("https://example.com/%1").arg(check.position)});
                }
                recorder->RecordPage(
                    QString::fromLatin1(check.keyword), 1, check.status,
                    check.status == CheckStatus::kFailed ? QStringLiteral("Refused") : QString(),
                    rows, start.addSecs(1));
            }
            recorder->EndRun(start.addSecs(30), StoredOutcome::kCompleted, {});
        }
        // This run gets no EndRun, and its target must still be offered by the window. Its one
        // check must also stay out of the table and the CSV of example.com.
        recorder->BeginRun(
            {kStart, QStringLiteral("https://www.google.com"), QStringLiteral("another.test"), 1});
        recorder->RecordPage(QStringLiteral("x"), 1, CheckStatus::kRead, {}, {}, kStart);
    }
    QTemporaryDir folder_;
    DatabaseLocation location_;
};

TEST_F(HistoryWindowTest, TableChartAndExports) {
    HistoryWindow window(location_);
    window.ShowTarget(QStringLiteral("example.com"));
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.Targets()->count(), 2);
    EXPECT_EQ(window.Targets()->currentText(), QStringLiteral("example.com"));

    QTableWidget* table = window.Table();
    ASSERT_EQ(table->rowCount(), 2);
    // item() gives null for a cell outside the table, so the row count has to be asserted before
    // this is called.
    const auto cell = [&](int row, int column) { return table->item(row, column)->text(); };
    EXPECT_EQ(cell(0, HistoryWindow::kKeyword), QStringLiteral("rank tracker"));
    EXPECT_EQ(cell(0, HistoryWindow::kLatest), QStringLiteral("not ranked"));
    EXPECT_EQ(cell(0, HistoryWindow::kChange), QStringLiteral("lost"));
    EXPECT_EQ(cell(0, HistoryWindow::kBest), QStringLiteral("7"));
    // The latest check lists no row and so has no link; the one shown comes from the fourth day,
    // at position 7.
    EXPECT_EQ(cell(0, HistoryWindow::kLink), QStringLiteral("https://example.com/7"));
    EXPECT_EQ(cell(1, HistoryWindow::kLatest), QStringLiteral("4"));
    EXPECT_EQ(cell(1, HistoryWindow::kChange), QStringLiteral("="));

    // The first keyword is drawn: rank 1 at the top, down to 30 and its margin.
    window.ShowKeyword(QStringLiteral("rank tracker"));
    QChart* chart = window.Chart();
    const auto axes = chart->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    const auto* position = qobject_cast<QValueAxis*>(axes.first());
    ASSERT_TRUE(position);
    EXPECT_TRUE(position->isReverse());
    EXPECT_EQ(position->min(), 1);
    // The worst position, 30, plus a margin of 3.
    EXPECT_EQ(position->max(), 33);
    // Two lines with the failed day between them, its marker, and the last day at the bottom.
    QList<QLineSeries*> lines;
    QList<QScatterSeries*> markers;
    // The chart returns its series in the order they were added, and the indexes below depend on
    // it: lines by time, then the failure marker before the "not ranked" one.
    for (QAbstractSeries* series : chart->series()) {
        if (auto* scatter = qobject_cast<QScatterSeries*>(series)) {
            markers.append(scatter);
        } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
            lines.append(line);
        }
    }
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->points(),
              (QList<QPointF>{{double(kStart.toMSecsSinceEpoch()), 12},
                              {double(kStart.addDays(1).toMSecsSinceEpoch()), 30}}));
    // Day four stands alone: the failed day cuts it off from 12 and 30, and the unranked last day
    // is a marker, not a further point of the line.
    EXPECT_EQ(lines[1]->count(), 1);
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0]->name(), QStringLiteral("Check failed"));
    // The failed check has no position of its own; its marker sits midway between its neighbours,
    // (30 + 7) / 2 = 18.5.
    EXPECT_EQ(markers[0]->points(),
              QList<QPointF>{QPointF(double(kStart.addDays(2).toMSecsSinceEpoch()), 18.5)});
    EXPECT_EQ(markers[1]->name(), QStringLiteral("Not in the first 3 pages"));
    // 33 is the axis maximum, so the marker lies on the bottom edge of the reversed axis.
    EXPECT_EQ(markers[1]->at(0).y(), 33);

    // Selecting another keyword draws its chart.
    table->selectRow(1);
    EXPECT_EQ(window.Series().size(), 5);
    // The worst position of "seo" is 9, so the axis shrinks from 33 to 11, which shows that the
    // chart was redrawn for the new keyword.
    EXPECT_EQ(qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).first())->max(), 11);

    const QString csv = folder_.filePath(QStringLiteral("history.csv"));
    EXPECT_EQ(window.ExportCsv(csv), QString());
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting at the line feed leaves the carriage return on each record and an empty piece
    // after the last one.
    const QList<QByteArray> records = file.readAll().split('\n');
    ASSERT_EQ(records.size(), 12);  // header, ten checks, the end
    EXPECT_EQ(records[0], "Time,Target,Keyword,Page,Status,Reason,Position,Link\r");
    // Record 0 is the header and each day adds two, so the third day starts at record 5. Position
    // and link stay empty, and the time is left out of the comparison.
    EXPECT_TRUE(records[5].endsWith(",example.com,rank tracker,1,failed,Refused,,\r"))
        << records[5].constData();

    // "seo" has no failed check, so its chart would lack the red looked for below.
    window.ShowKeyword(QStringLiteral("rank tracker"));
    const QString png = folder_.filePath(QStringLiteral("chart.png"));
    EXPECT_EQ(window.ExportChartPng(png), QString());
    QImage image;
    ASSERT_TRUE(image.load(png, "PNG"));
    EXPECT_GT(image.width(), 100);
    EXPECT_GT(image.height(), 100);
    // A chart, not an empty picture: the line's blue and the failure's red are in it.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // pixel() includes the alpha byte; masking it off lets the colours compare as plain
            // RGB.
            colours.insert(image.pixel(x, y) & 0xffffff);
        }
    }
    EXPECT_TRUE(colours.contains(0x1f6fb4));
    EXPECT_TRUE(colours.contains(0xc02020));
    // The folder does not exist, so the image cannot be written and a reason must come back.
    EXPECT_FALSE(
        window.ExportChartPng(folder_.filePath(QStringLiteral("no/such/chart.png"))).isEmpty());
}

TEST_F(HistoryWindowTest, AHistoryThatCannotBeReadIsSaid) {
    DatabaseLocation missing;
    missing.path = folder_.filePath(QStringLiteral("none.sqlite"));
    HistoryWindow window(missing);
    EXPECT_EQ(window.Status()->text(),
              QStringLiteral("No rank history is stored at %1 yet.").arg(missing.path));
    EXPECT_EQ(window.Table()->rowCount(), 0);
    // SQLite by default creates a database file that is absent when it is opened; looking at a
    // missing history must not leave one behind.
    EXPECT_FALSE(QFile::exists(missing.path));
}

}  // namespace
}  // namespace lumetra
