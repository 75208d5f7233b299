// The rank history window, a normal top-level window: for the target chosen, each keyword's
// latest position, its change since the previous run, its best position and the link that
// ranked; the selected keyword's position over time as a chart (rank 1 at the top, a failed
// check a gap with a marker, "not in the first N pages" on the bottom line, a tool tip on
// each point). Export Chart... saves the chart as PNG, Export CSV... the target's checks.
//
// It reads the history through its own connection when it opens and when the target
// changes; it never writes to it.
#pragma once

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

#include "history/database_location.h"
#include "history/history_queries.h"

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QXYSeries;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace lumetra {

class HistoryDatabase;

class HistoryWindow : public QWidget {
    Q_OBJECT

  public:
    // The columns of the keyword table.
    enum Column { kKeyword, kLatest, kChange, kBest, kLink, kColumnCount };

    explicit HistoryWindow(const DatabaseLocation& location, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Shows a target of the history (the first one when empty or not stored); selects a
    // keyword of it and draws its chart.
    void ShowTarget(const QString& target);
    void ShowKeyword(const QString& keyword);

    // Empty when written (whole or not at all), else the reason.
    QString ExportChartPng(const QString& path);
    QString ExportCsv(const QString& path);

    QTableWidget* Table() const { return table_; }
    QChart* Chart() const { return chart_; }
    QLabel* Status() const { return status_; }
    QComboBox* Targets() const { return targets_; }
    const QList<SeriesPoint>& Series() const { return series_; }

  private:
    void LoadTarget(const QString& target);
    void DrawKeyword(const QString& keyword);
    void AskExportChart();
    void AskExportCsv();
    void ShowToolTip(const QPointF& point, bool shown);
    void AddSeries(QXYSeries* series, const QString& name);

    std::unique_ptr<HistoryDatabase> database_;
    QString target_;
    QComboBox* targets_ = nullptr;
    QTableWidget* table_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    QDateTimeAxis* time_ = nullptr;
    QValueAxis* position_ = nullptr;
    QList<QLineSeries*> lines_;  // as many as the most broken line so far needed
    QScatterSeries* failed_ = nullptr;
    QScatterSeries* notRanked_ = nullptr;
    QLabel* status_ = nullptr;
    QList<SeriesPoint> series_;
};

// lumetra --history-window: the window alone on the history that --database,
// LUMETRA_DATABASE or the default names, showing the target when given; the exit code (2 for
// a database option that names nothing usable).
int RunHistoryWindow(int argc, char** argv, const std::optional<QString>& database,
                     const std::optional<QString>& target);

}  // namespace lumetra
