/*
 * Shows a stored rank history as a table of keywords over a chart, and exports the chart or the
 * target's checks. The constructor builds the widgets, opens the database for reading and fills
 * the target list. From there one choice leads to the next: LoadTarget queries a target's summary
 * and fills the table, and selecting a row runs DrawKeyword, which queries that keyword's series
 * and refills the chart. series_ keeps the points last drawn, so tool tips need no further query.
 * If the database does not open, database_ stays null and the constructor puts the reason in the
 * status line.
 */
#include "history_window/history_window.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cstdio>

#include "history/history_chart.h"
#include "history/history_database.h"
#include "platform/file_dialog.h"
#include "results/results_file.h"

namespace lumetra {
namespace {

QString ResultText(const RunResult& result) {
    switch (result.state) {
        case RankState::kRanked:
            return QString::number(result.position);
        case RankState::kFailed:
            return QStringLiteral("failed");
        case RankState::kNotRanked:
            break;
    }
    return QStringLiteral("not ranked");
}

const QColor kLineColour(0x1f, 0x6f, 0xb4);
const QColor kFailedColour(0xc0, 0x20, 0x20);
const QColor kNotRankedColour(0x80, 0x80, 0x80);

}  // namespace

HistoryWindow::HistoryWindow(const DatabaseLocation& location, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Rank History - Lumetra"));
    resize(900, 640);
    targets_ = new QComboBox(this);
    targets_->setMinimumContentsLength(30);
    auto* exportChart = new QPushButton(QStringLiteral("Export &Chart..."), this);
    auto* exportCsv = new QPushButton(QStringLiteral("Export C&SV..."), this);
    auto* top = new QHBoxLayout;
    auto* targetLabel = new QLabel(QStringLiteral("&Target:"), this);
    targetLabel->setBuddy(targets_);
    top->addWidget(targetLabel);
    top->addWidget(targets_, 1);
    top->addWidget(exportChart);
    top->addWidget(exportCsv);

    table_ = new QTableWidget(0, kColumnCount, this);
    // The labels follow the order of Column, as the texts array in LoadTarget does; a new column
    // goes into all three places.
    table_->setHorizontalHeaderLabels({QStringLiteral("Keyword"), QStringLiteral("Latest"),
                                       QStringLiteral("Change"), QStringLiteral("Best"),
                                       QStringLiteral("Link")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection handler reads the keyword back from its cell, so an edited cell would send the
    // typed text to the query.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    // Made without a parent: QChartView takes the chart over below, and the chart owns the axes
    // and series added to it.
    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    time_ = new QDateTimeAxis;
    time_->setFormat(QStringLiteral("yyyy-MM-dd"));
    position_ = new QValueAxis;
    position_->setReverse(true);  // rank 1 at the top
    position_->setLabelFormat(QStringLiteral("%d"));
    position_->setTitleText(QStringLiteral("Position"));
    chart_->addAxis(time_, Qt::AlignBottom);
    chart_->addAxis(position_, Qt::AlignLeft);
    failed_ = new QScatterSeries;
    failed_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
    failed_->setColor(kFailedColour);
    failed_->setMarkerSize(11);
    AddSeries(failed_, QStringLiteral("Check failed"));
    notRanked_ = new QScatterSeries;
    notRanked_->setColor(kNotRankedColour);
    notRanked_->setMarkerSize(8);
    AddSeries(notRanked_, QStringLiteral("Not in the first pages"));
    chartView_ = new QChartView(chart_, this);
    chartView_->setRenderHint(QPainter::Antialiasing);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table_);
    splitter->addWidget(chartView_);
    status_ = new QLabel(this);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(status_);

    connect(targets_, &QComboBox::currentTextChanged, this, &HistoryWindow::LoadTarget);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem*> selected = table_->selectedItems();
        if (!selected.isEmpty()) {
            DrawKeyword(table_->item(selected.first()->row(), kKeyword)->text());
        }
    });
    connect(exportChart, &QPushButton::clicked, this, &HistoryWindow::AskExportChart);
    connect(exportCsv, &QPushButton::clicked, this, &HistoryWindow::AskExportCsv);
    connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);

    HistoryDatabase::Opened opened =
        HistoryDatabase::Open(location, HistoryDatabase::Purpose::kReading);
    database_ = std::move(opened.database);
    // The target list is still empty here, so a later ShowTarget loads nothing and the reason
    // stays in the status line.
    if (!database_) {
        status_->setText(opened.error);
        return;
    }
    QString error;
    const std::optional<QStringList> targets = HistoryTargets(*database_, &error);
    if (!targets) {
        status_->setText(error);
        return;
    }
    if (targets->isEmpty()) {
        status_->setText(QStringLiteral("No run is stored in the rank history yet."));
    }
    // The first item added becomes current, which would run LoadTarget through the signal. With
    // the signal blocked, ShowTarget below does the loading.
    const QSignalBlocker blocker(targets_);
    targets_->addItems(*targets);
    ShowTarget({});
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::ShowTarget(const QString& target) {
    // findText gives -1 for a target that is not listed, which max turns into 0, the first target.
    // With an empty list 0 < 0 fails and nothing is loaded.
    const int index = std::max(0, targets_->findText(target));
    if (index < targets_->count()) {
        // A new index sends the signal, one that is already current does not. Blocking it and
        // calling LoadTarget directly loads exactly once in both cases.
        const QSignalBlocker blocker(targets_);
        targets_->setCurrentIndex(index);
        LoadTarget(targets_->itemText(index));
    }
}

void HistoryWindow::ShowKeyword(const QString& keyword) {
    // The search covers each column, so the keyword "3" would also find a position 3 under Latest;
    // the column test skips such cells. Selecting the row draws the chart through the selection
    // signal.
    const QList<QTableWidgetItem*> found = table_->findItems(keyword, Qt::MatchExactly);
    for (QTableWidgetItem* item : found) {
        if (item->column() == kKeyword) {
            table_->selectRow(item->row());
            return;
        }
    }
}

void HistoryWindow::LoadTarget(const QString& target) {
    // Set before the table is filled, because selecting the first row below runs DrawKeyword,
    // which queries with target_.
    target_ = target;
    // Dropping the rows drops their selection too, so selecting row 0 below counts as a change and
    // redraws the chart even if row 0 was selected before.
    table_->setRowCount(0);
    QString error;
    const std::optional<QList<KeywordSummary>> summary =
        database_ ? TargetSummary(*database_, target, &error) : std::nullopt;
    if (!summary) {
        status_->setText(error);
        return;
    }
    table_->setUpdatesEnabled(false);
    table_->setRowCount(static_cast<int>(summary->size()));
    for (int row = 0; row < summary->size(); ++row) {
        const KeywordSummary& keyword = summary->at(row);
        // Only a ranked latest check supplies the link; after a failed or unranked one the column
        // shows bestLink.
        const QString link =
            keyword.latest.state == RankState::kRanked ? keyword.latest.link : keyword.bestLink;
        const QString texts[kColumnCount] = {
            keyword.keyword, ResultText(keyword.latest),
            RankChangeText(keyword.previous, keyword.latest),
            keyword.bestPosition ? QString::number(*keyword.bestPosition) : QString(), link};
        for (int column = 0; column < kColumnCount; ++column) {
            table_->setItem(row, column, new QTableWidgetItem(texts[column]));
        }
        if (keyword.latest.state == RankState::kFailed) {
            table_->item(row, kLatest)->setToolTip(keyword.latest.reason);
        }
    }
    table_->setUpdatesEnabled(true);
    status_->setText(QStringLiteral("%1 keywords").arg(summary->size()));
    if (!summary->isEmpty()) {
        table_->selectRow(0);
    }
}

void HistoryWindow::DrawKeyword(const QString& keyword) {
    QString error;
    std::optional<QList<SeriesPoint>> series =
        database_ ? KeywordSeries(*database_, target_, keyword, &error) : std::nullopt;
    // No return here: the empty series that follows clears the chart, so the previous keyword's
    // points do not stand under the new title.
    if (!series) {
        status_->setText(error);
    }
    series_ = std::move(series).value_or(QList<SeriesPoint>());
    chart_->setTitle(QStringLiteral("%1 \u00B7 %2").arg(keyword, target_));
    const ChartLayout layout = LayOutChart(series_);
    time_->setRange(QDateTime::fromMSecsSinceEpoch(layout.firstMs),
                    QDateTime::fromMSecsSinceEpoch(layout.lastMs));
    position_->setRange(layout.axisTop, layout.axisBottom);

    const auto values = [](const QList<ChartLayout::Point>& points) {
        QList<QPointF> out;
        out.reserve(points.size());
        for (const ChartLayout::Point& point : points) {
            out.append(point.at);
        }
        return out;
    };
    // The series are kept from chart to chart and only refilled: making and deleting them is
    // what costs most when a keyword has many gaps.
    while (lines_.size() < layout.lines.size()) {
        auto* line = new QLineSeries;
        // A ranked check between two gaps makes a line of one point, which has no segment to draw
        // and would be invisible without its point.
        line->setPointsVisible(true);
        line->setColor(kLineColour);
        // This also appends the line to lines_, which is what ends the loop.
        AddSeries(line, QStringLiteral("Position"));
    }
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        // Surplus lines are emptied, not removed: with three held and one needed, the second and
        // third get no points.
        lines_[i]->replace(i < layout.lines.size() ? values(layout.lines[i]) : QList<QPointF>());
        // One legend entry for all the lines.
        chart_->legend()->markers(lines_[i]).first()->setVisible(i == 0 && !layout.lines.isEmpty());
    }
    failed_->replace(values(layout.failed));
    chart_->legend()->markers(failed_).first()->setVisible(!layout.failed.isEmpty());
    notRanked_->replace(values(layout.notRanked));
    chart_->legend()->markers(notRanked_).first()->setVisible(!layout.notRanked.isEmpty());
    if (!layout.notRanked.isEmpty()) {
        // One legend entry stands for all these points, so it takes the page count of the first,
        // found in series_ through its index: 1 gives "first 1 page", 2 gives "first 2 pages".
        const int pages = series_[layout.notRanked.first().index].pagesAsked;
        notRanked_->setName(
            QStringLiteral("Not in the first %1 %2")
                .arg(pages)
                .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages")));
    }
}

// Expects both axes to be on the chart already. The series has to join the chart before the axes
// are attached, since Qt Charts attaches an axis only to a series that is in a chart.
void HistoryWindow::AddSeries(QXYSeries* series, const QString& name) {
    series->setName(name);
    chart_->addSeries(series);
    series->attachAxis(time_);
    series->attachAxis(position_);
    connect(series, &QXYSeries::hovered, this, &HistoryWindow::ShowToolTip);
    // The two scatter series are not QLineSeries, so the cast keeps them out of lines_, whose
    // members DrawKeyword refills as position lines.
    if (auto* line = qobject_cast<QLineSeries*>(series)) {
        lines_.append(line);
    }
}

void HistoryWindow::ShowToolTip(const QPointF& point, bool shown) {
    // A line reports a hover anywhere along it, not just at its points, so the tip describes the
    // nearest check. Only x is looked up, the time in milliseconds since the epoch. A negative
    // result means there is no check to describe.
    const qsizetype nearest = NearestPoint(series_, point.x());
    if (!shown || nearest < 0) {
        QToolTip::hideText();
        return;
    }
    QToolTip::showText(QCursor::pos(), PointToolTip(series_[nearest]), chartView_);
}

// grab() renders the chart view at its present size, so the picture's size follows the window.
// QSaveFile writes to a temporary file that replaces the one at path only in commit(), so an
// existing picture survives a failed export.
QString HistoryWindow::ExportChartPng(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (!chartView_->grab().toImage().save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("the picture could not be written");
    }
    return file.commit() ? QString() : file.errorString();
}

QString HistoryWindow::ExportCsv(const QString& path) {
    if (!database_) {
        return status_->text();
    }
    QList<QStringList> rows;
    CheckFilter filter;
    filter.target = target_;
    QString error;
    // Gathers the rows first, so a query that fails part way returns before WriteResultsFile is
    // called. The filter names just the target, so the export does not depend on the selected
    // keyword.
    if (!ForEachCheck(
            *database_, filter,
            [&rows](const CheckRecord& record) {
                rows.append(CheckFields(record));
                return true;
            },
            &error)) {
        return error;
    }
    return WriteResultsFile(path, ResultsFormat::kCsv, rows, CheckLayout());
}

void HistoryWindow::AskExportChart() {
    const platform::SaveFileChoice choice = platform::AskSaveFileName(
        this, QStringLiteral("Export Chart"), {QStringLiteral("PNG (*.png)")});
    if (!choice.path.isEmpty()) {
        QString path = choice.path;
        // "chart" becomes "chart.png"; a name with a suffix is kept as typed, and the content is
        // PNG whatever the suffix says.
        if (QFileInfo(path).suffix().isEmpty()) {
            path += QStringLiteral(".png");
        }
        const QString error = ExportChartPng(path);
        status_->setText(
            error.isEmpty()
                ? QStringLiteral("Chart exported to %1.").arg(path)
                : QStringLiteral("The chart could not be exported to %1: %2").arg(path, error));
    }
}

void HistoryWindow::AskExportCsv() {
    const platform::SaveFileChoice choice = platform::AskSaveFileName(
        this, QStringLiteral("Export History"), {QStringLiteral("CSV (*.csv)")});
    if (!choice.path.isEmpty()) {
        QString path = choice.path;
        if (QFileInfo(path).suffix().isEmpty()) {
            path += QStringLiteral(".csv");
        }
        const QString error = ExportCsv(path);
        status_->setText(
            error.isEmpty()
                ? QStringLiteral("History exported to %1.").arg(path)
                : QStringLiteral("The history could not be exported to %1: %2").arg(path, error));
    }
}

int RunHistoryWindow(int argc, char** argv, const std::optional<QString>& database,
                     const std::optional<QString>& target) {
    QApplication app(argc, argv);
    QString error;
    const std::optional<DatabaseLocation> location = ChooseDatabase(database, &error);
    if (!location) {
        std::fprintf(stderr, "Lumetra: %s\n", qPrintable(error));
        return 2;
    }
    // A database that cannot be opened does not end the program: the window still appears, with
    // the reason in its status line. Exit code 2 is returned only when no location could be
    // chosen.
    HistoryWindow window(*location);
    window.ShowTarget(target.value_or(QString()));
    window.show();
    return app.exec();
}

}  // namespace lumetra
