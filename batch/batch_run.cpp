#include "batch/batch_run.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "batch/batch_text.h"
#include "batch/search_host.h"
#include "log/log_file.h"
#include "platform/browser/browser_closer.h"
#include "platform/browser/browser_instance.h"
#include "platform/browser/browser_profile.h"
#include "platform/session.h"
#include "platform/system.h"
#include "rank/run_input.h"
#include "results/results_file.h"
#include "window/frmMain.h"

namespace lumetra {
namespace {

// How long the program waits at its end for the browser to close of its own accord.
constexpr std::int64_t kBrowserCloseWaitMs = 10000;

// What the user sees on standard error: the progress line on a terminal, the status log
// lines otherwise, and messages in every case.
class Reporter {
  public:
    explicit Reporter(bool quiet) : quiet_(quiet), terminal_(isatty(STDERR_FILENO) == 1) {}

    void Message(const QString& text) {
        ClearLine();
        std::fprintf(stderr, "%s: %s\n", qPrintable(platform::ProductName()),
                     text.toLocal8Bit().constData());
        DrawLine();
    }
    void LogLine(const QString& line) {
        if (!quiet_ && !terminal_) {
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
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

std::optional<QByteArray> ReadKeywordFile(const QString& path, QString& error) {
    QFile file;
    if (path == QStringLiteral("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly)) {
            error = file.errorString();
            return std::nullopt;
        }
    } else {
        if (QFileInfo(path).isDir()) {
            error = QStringLiteral("it is a folder");
            return std::nullopt;
        }
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return std::nullopt;
        }
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

// Qt's own chatter about the offscreen platform is no news to the user of a batch run.
void OnlySeriousMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

}  // namespace

int RunBatch(int argc, char** argv, const CommandLine& line) {
    const BatchOptions& options = line.batch;
    // No display: the window exists, but on a platform that shows nothing anywhere.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(OnlySeriousMessages);
    QApplication app(argc, argv);
    platform::CatchTerminationSignals();
    // What the browsers of a run that crashed or was killed left in the temp folder; those
    // of other runs going on beside this one stay.
    platform::SweepOrphanedProfiles(QDir::tempPath());
    Reporter reporter(options.quiet);

    QString error;
    const std::optional<QByteArray> keywordFile = ReadKeywordFile(options.keywords, error);
    if (!keywordFile) {
        reporter.Message(
            QStringLiteral("cannot read the keyword file %1: %2").arg(options.keywords, error));
        return kExitUsage;
    }
    const std::optional<QString> keywords = KeywordBoxText(*keywordFile);
    if (!keywords) {
        reporter.Message(
            QStringLiteral("the keyword file %1 is not UTF-8 text").arg(options.keywords));
        return kExitUsage;
    }

    auto owner = std::make_unique<frmMain>();
    frmMain& window = *owner;
    const SearchHostChoice host =
        ChooseSearchHost(line.searchHost, SearchHostFromEnvironment(), window.SearchHost);
    if (!host.error.isEmpty()) {
        reporter.Message(host.error);
        return kExitUsage;
    }
    window.SearchHost = host.host;

    // Every target is checked before the first page is asked for; the output last, as it
    // writes the header at once.
    if (!options.log.isEmpty()) {
        const AppendResult check = AppendToLogFile(options.log, {});
        if (!check.ok) {
            reporter.Message(
                QStringLiteral("cannot write the log file %1: %2").arg(options.log, check.error));
            return kExitUsage;
        }
    }

    ResultsFile output(options.output, options.format);
    if (!output.Open()) {
        reporter.Message(QStringLiteral("cannot write the output file %1: %2")
                             .arg(options.output, output.Error()));
        return kExitUsage;
    }

    platform::SetMessageBoxHandler(
        [&reporter](const platform::MessageBoxCall& call) { reporter.Message(call.text); });

    bool runActive = false;
    bool interrupted = false;
    bool browserFailed = false;
    RunProgress progress;
    progress.keywordCount = static_cast<int>(SplitKeywords(*keywords).size());
    progress.pageCount = PageCount(options.pages);
    qint64 pagesDone = 0;
    // The page the run is on: the first until it is done, then the one done last.
    const auto showProgress = [&] {
        const qint64 pages = std::max<qint64>(progress.pageCount, 1);
        const qint64 index = std::max<qint64>(pagesDone - 1, 0);
        progress.keyword = static_cast<int>(
            std::min<qint64>(index / pages + 1, std::max(progress.keywordCount, 1)));
        progress.page = static_cast<int>(std::min<qint64>(index % pages + 1, pages));
        reporter.Progress(progress);
    };

    QObject::connect(&window, &frmMain::StatusLogged, &window, [&](const QString& text) {
        reporter.LogLine(text);
        // A run without a browser can only time out: end it now.
        if (runActive && !browserFailed && window.objIE && !window.objIE->IsAvailable()) {
            browserFailed = true;
            reporter.Message(QStringLiteral("the web browser could not be started: ") +
                             window.objIE->FailureReason());
            QTimer::singleShot(0, &window, [&window] { window.close(); });
        }
    });
    QObject::connect(&window, &frmMain::ProgressShown, &window, [&](std::int16_t percent) {
        if (!runActive) {
            return;
        }
        reporter.ClearLine();
        output.Flush();
        ++pagesDone;
        progress.percent = percent;
        showProgress();
    });
    QObject::connect(window.lvKW->model(), &QAbstractItemModel::rowsInserted, &window,
                     [&](const QModelIndex&, int first, int last) {
                         for (int row = first; row <= last; ++row) {
                             QStringList fields;
                             for (int column = 0; column < window.lvKW->ColumnCount(); ++column) {
                                 fields << window.lvKW->ItemText(row, column);
                             }
                             output.Write(fields);
                         }
                         progress.rows += last - first + 1;
                     });
    platform::OnTerminationSignals(&window, [&] {
        interrupted = true;
        if (!runActive) {
            return;
        }
        if (window.blnRunning) {
            window.cmdKW_Click();  // Abort, as the button does
        } else {
            window.close();  // a second signal: stop waiting for the page
        }
    });

    try {
        window.Form_Load();
    } catch (const StartupError& failure) {
        reporter.Message(
            QStringLiteral("start-up failed: %1").arg(QString::fromUtf8(failure.what())));
        return kExitUsage;
    }
    window.txtKeyWordkw->SetText(*keywords);
    window.txtURLkw->SetText(options.url);
    window.txtPagekw->SetText(options.pages);
    window.txtLog->SetText(QString());
    // A signal during start-up ends the run before its first page.
    if (!interrupted) {
        runActive = true;
        showProgress();
        window.cmdKW_Click();
        runActive = false;
    }
    reporter.Finish();
    // A browser still starting when the run gave up on its page never started.
    browserFailed |= window.objIE && window.objIE->IsStarting();

    // The run says how it ended in its last log line.
    const QStringList logLines =
        window.txtLog->Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const bool completed =
        !logLines.isEmpty() && logLines.last() == QStringLiteral("Operation Completed.");
    int code = browserFailed ? kExitNoBrowser : completed ? kExitCompleted : kExitAborted;
    if (!output.Commit()) {
        reporter.Message(QStringLiteral("cannot write the output file %1: %2")
                             .arg(options.output, output.Error()));
        code = code == kExitCompleted ? kExitAborted : code;
    }
    if (!options.log.isEmpty()) {
        const AppendResult saved = AppendToLogFile(options.log, LogRecord(window.txtLog->Text()));
        if (!saved.ok) {
            reporter.Message(
                QStringLiteral("cannot write the log file %1: %2").arg(options.log, saved.error));
            code = code == kExitCompleted ? kExitAborted : code;
        }
    }
    platform::SetMessageBoxHandler({});

    // The window asks its browser to close and leaves the rest to the event loop. Let it
    // finish: a browser killed at exit leaves its own temporary folder behind.
    owner.reset();
    const std::int64_t deadline = platform::MonotonicMs() + kBrowserCloseWaitMs;
    while (platform::BrowsersStillClosing() > 0 && platform::MonotonicMs() < deadline) {
        platform::WaitForEventsUntil(std::min(deadline, platform::MonotonicMs() + 50));
    }
    return code;
}

}  // namespace lumetra
