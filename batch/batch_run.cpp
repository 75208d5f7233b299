#include "batch/batch_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "batch/batch_text.h"
#include "batch/keyword_file.h"
#include "batch/search_host.h"
#include "history/run_history.h"
#include "log/log_file.h"
#include "platform/browser/browser_closer.h"
#include "platform/browser/browser_profile.h"
#include "platform/session.h"
#include "platform/system.h"
#include "rank/rank_run.h"
#include "rank/run_input.h"
#include "results/results_file.h"

namespace lumetra {
namespace {

// What the user sees on standard error: the progress line on a terminal, the status log
// lines otherwise, and messages in every case.
class Reporter {
  public:
    explicit Reporter(bool quiet) : quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1) {}

    void Message(const QString& text) {
        ClearLine();
        std::fprintf(stderr, "%s: %s\n", qPrintable(platform::ProductName()),
                     TerminalText(text).toLocal8Bit().constData());
        DrawLine();
    }
    void LogLine(const QString& line) {
        if (!quiet_ && !terminal_) {
            std::fprintf(stderr, "%s\n", TerminalText(line).toLocal8Bit().constData());
        }
    }
    void Progress(const RunProgress& progress) {
        line_ = ProgressLine(progress);
        DrawLine();
    }
    void Finish() {
        if (shown_) {
            std::fputs("\n", stderr);
            shown_ = false;
        }
        line_.clear();
    }
    // Takes the progress line away until the next Progress, so that rows written to the
    // same terminal start on a line of their own.
    void ClearLine() {
        if (shown_) {
            std::fputs("\r\x1b[K", stderr);
            shown_ = false;
        }
    }

  private:
    bool Draws() const { return terminal_ && !quiet_; }
    void DrawLine() {
        if (Draws() && !line_.isEmpty()) {
            std::fprintf(stderr, "\r\x1b[K%s", line_.toLocal8Bit().constData());
            shown_ = true;
        }
    }

    bool quiet_;
    bool terminal_;
    bool shown_ = false;
    QString line_;
};

// The run's view on the command line: the inputs come from the options, rows go to the output
// and the log lines, the progress and the boxes to standard error.
class BatchView : public RankRunView {
  public:
    BatchView(const BatchOptions& options, const QString& keywords, Reporter& reporter,
              ResultsFile& output)
        : options_(options), keywords_(keywords), reporter_(reporter), output_(output) {
        progress_.keywordCount = static_cast<int>(SplitKeywords(keywords).size());
        progress_.pageCount = PageCount(options.pages);
    }

    QString KeywordsText() const override { return keywords_; }
    QString TargetText() const override { return options_.url; }
    QString PagesText() const override { return options_.pages; }

    void LogStatus(const QString& line) override {
        log_ += line + QStringLiteral("\r\n");
        reporter_.LogLine(line);
    }
    void ShowProgress(std::int16_t percent) override {
        reporter_.ClearLine();
        ++pagesDone_;
        if (!output_.Flush()) {
            Close();  // nobody can take the rows any more: stop asking for pages
        }
        progress_.percent = percent;
        ShowProgressLine();
    }
    void ShowRunning(bool) override {}
    void ClearRows() override {}
    void AddRows(const QList<ResultRow>& rows) override {
        for (const ResultRow& row : rows) {
            if (!output_.Write(ResultFields(row))) {
                Close();
                return;
            }
        }
        progress_.rows += rows.size();
    }
    void SelectPanel(std::int16_t) override {}
    void ShowMessage(const QString& text, platform::MessageIcon) override {
        reporter_.Message(text);
    }
    bool Closed() const override { return closed_; }
    void Ended(const RunOutcome& outcome) override { outcome_ = outcome; }

    // The page the run is on: the first until it is done, then the one done last.
    void ShowProgressLine() {
        const qint64 pages = std::max<qint64>(progress_.pageCount, 1);
        const qint64 index = std::max<qint64>(pagesDone_ - 1, 0);
        progress_.keyword = static_cast<int>(
            std::min<qint64>(index / pages + 1, std::max(progress_.keywordCount, 1)));
        progress_.page = static_cast<int>(std::min<qint64>(index % pages + 1, pages));
        reporter_.Progress(progress_);
    }
    // Stops waiting for the page: the run ends at its next check without another line.
    void Close() { closed_ = true; }
    const QString& Log() const { return log_; }
    // Pages whose rows the run has handed over.
    qint64 PagesRead() const { return pagesDone_; }
    const RunOutcome& Outcome() const { return outcome_; }

  private:
    const BatchOptions& options_;
    const QString keywords_;
    Reporter& reporter_;
    ResultsFile& output_;
    RunProgress progress_;
    qint64 pagesDone_ = 0;
    QString log_;
    bool closed_ = false;
    RunOutcome outcome_{RunOutcome::Kind::kAbortedByUser, {}};
};

int ExitCodeOf(const RunOutcome& outcome) {
    switch (outcome.kind) {
        case RunOutcome::Kind::kCompleted:
            return outcome.failedKeywords > 0 ? kExitAborted : kExitCompleted;
        case RunOutcome::Kind::kBrowserUnavailable:
            return kExitNoBrowser;
        case RunOutcome::Kind::kRefused:
            return kExitRefused;
        case RunOutcome::Kind::kAbortedByUser:
        case RunOutcome::Kind::kTimedOut:
        case RunOutcome::Kind::kFailed:
            break;
    }
    return kExitAborted;
}

// What the user is told at the end of a run that did not complete: what happened, on which
// keyword and page, and why. Empty for a completed run.
QString EndMessage(const RunOutcome& outcome) {
    const QString place =
        outcome.page > 0
            ? QStringLiteral("keyword \"%1\", page %2: ").arg(outcome.keyword).arg(outcome.page)
            : QString();
    switch (outcome.kind) {
        case RunOutcome::Kind::kCompleted:
            return outcome.failedKeywords > 0
                       ? QStringLiteral("%1 keyword(s) could not be checked; the log says why.")
                             .arg(outcome.failedKeywords)
                       : QString();
        case RunOutcome::Kind::kAbortedByUser:
            return QStringLiteral("aborted; the rows read so far are written.");
        case RunOutcome::Kind::kTimedOut:
            return place + QStringLiteral("the results page did not come within %1 s.")
                               .arg(RankRun::kPageTimeoutMs / 1000);
        case RunOutcome::Kind::kFailed:
        case RunOutcome::Kind::kRefused:
            return place + QStringLiteral("the results page could not be loaded: ") +
                   outcome.reason;
        case RunOutcome::Kind::kBrowserUnavailable:
            return place + outcome.reason;
    }
    return {};
}

}  // namespace

int RunBatch(int argc, char** argv, const CommandLine& line) {
    const BatchOptions& options = line.batch;
    // No window and no display: the run needs only the event loop.
    QCoreApplication app(argc, argv);
    platform::CatchTerminationSignals();
    // What the browsers of a run that crashed or was killed left in the temp folder; those
    // of other runs going on beside this one stay.
    platform::SweepOrphanedProfiles(QDir::tempPath());
    Reporter reporter(options.quiet);

    const KeywordFileRead read = ReadKeywordFile(options.keywords, platform::TerminationSignalFd());
    if (read.interrupted) {
        reporter.Message(QStringLiteral("interrupted while the keyword file was read."));
        return kExitAborted;
    }
    if (!read.error.isEmpty()) {
        reporter.Message(QStringLiteral("cannot read the keyword file %1: %2")
                             .arg(options.keywords, read.error));
        return kExitUsage;
    }
    const KeywordFileText text = ParseKeywordFile(read.bytes);
    if (!text.error.isEmpty()) {
        reporter.Message(
            QStringLiteral("the keyword file %1: %2").arg(options.keywords, text.error));
        return kExitUsage;
    }
    const QString* const keywords = &text.boxText;

    ResultsFile output(options.output, options.format);
    BatchView view(options, *keywords, reporter, output);
    RankRun run(view, RankRunPolicy{.endWhenBrowserUnavailable = true,
                                    .browserOnDemand = true,
                                    .keepGoing = options.keepGoing});
    const SearchHostChoice host =
        ChooseSearchHost(line.searchHost, SearchHostFromEnvironment(), run.SearchHost);
    if (!host.error.isEmpty()) {
        reporter.Message(host.error);
        return kExitUsage;
    }
    run.SearchHost = host.host;

    // Every target is checked before the first page is asked for; the output last, as it
    // writes the header at once.
    if (!options.log.isEmpty()) {
        const AppendResult check = CheckLogFileTarget(options.log);
        if (!check.ok) {
            reporter.Message(
                QStringLiteral("cannot write the log file %1: %2").arg(options.log, check.error));
            return kExitUsage;
        }
    }
    // A history that cannot be opened stops the run before its first page where a schedule
    // must notice (a server that is down); a local file only gets a note in the log.
    std::unique_ptr<RunHistory> history;
    if (!options.noHistory) {
        QString error;
        const std::optional<DatabaseLocation> location = ChooseDatabase(line.database, &error);
        if (!location) {
            reporter.Message(error);
            return kExitUsage;
        }
        history = std::make_unique<RunHistory>(*location);
        if (const QString failure = history->Open();
            !failure.isEmpty() && OpenFailureStopsBatch(*location)) {
            reporter.Message(QStringLiteral("the rank history cannot be opened: ") + failure);
            return kExitUsage;
        }
        run.SetRecorder(history.get());
    }
    if (!output.Open()) {
        reporter.Message(QStringLiteral("cannot write the output file %1: %2")
                             .arg(options.output, output.Error()));
        return kExitUsage;
    }

    bool runActive = false;
    bool interrupted = false;
    platform::OnTerminationSignals(&run, [&] {
        interrupted = true;
        if (!runActive) {
            return;
        }
        if (run.blnRunning) {
            run.Interrupt();  // Abort, without waiting for the page under way
        } else {
            view.Close();  // a second signal: end without another line
        }
    });

    platform::OnContinued(&run, [&run] { run.Resumed(); });

    // A signal during start-up ends the run before its first page.
    if (!interrupted) {
        runActive = true;
        view.ShowProgressLine();
        run.Click();
        runActive = false;
    }
    reporter.Finish();

    const RunOutcome& outcome = view.Outcome();
    // A run that the output stopped is told of by the output's own message below.
    if (const QString message = EndMessage(outcome); !message.isEmpty() && !output.Failed()) {
        reporter.Message(message);
    }
    int code = ExitCodeOf(outcome);
    if (output.Failed()) {
        // The run stopped at the first rows that could not be written.
        reporter.Message(QStringLiteral("cannot write the output file %1: %2")
                             .arg(options.output, output.Error()));
        output.Discard();
        code = kExitAborted;
    } else if (outcome.kind != RunOutcome::Kind::kCompleted && view.PagesRead() == 0) {
        // Nothing was read: whatever the output held before stays as it was.
        output.Discard();
    } else if (!output.Commit()) {
        reporter.Message(QStringLiteral("cannot write the output file %1: %2")
                             .arg(options.output, output.Error()));
        code = code == kExitCompleted ? kExitAborted : code;
    }
    if (!options.log.isEmpty()) {
        const AppendResult saved = AppendToLogFile(options.log, LogRecord(view.Log()));
        if (!saved.ok) {
            reporter.Message(
                QStringLiteral("cannot write the log file %1: %2").arg(options.log, saved.error));
            code = code == kExitCompleted ? kExitAborted : code;
        }
    }

    // The browser goes with the program: its whole process group is ended and reaped and its
    // profile folder, which holds everything it wrote (its temporary files too), removed.
    run.Release();
    return code;
}

}  // namespace lumetra
