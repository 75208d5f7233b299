// The real program on the command line: no display, the real Chromium, the test search
// service on 127.0.0.1 chosen at run time with --search-host or LUMETRA_SEARCH_HOST.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

#include "app/frmMain.h"
#include "log/log_file.h"
#include "platform/system.h"
#include "results/results_format.h"
#include "tests/support/qt_printers.h"
#include "tests/support/search_service.h"

namespace lumetra {
namespace {

using testing::Fault;
using testing::SearchResult;
using testing::SearchService;

// What one run of the program left behind, filled in by Run() after the process has ended.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Gives an empty array both for an empty file and for one that cannot be opened, so a comparison
// with expected text fails on a missing file instead of needing a check of its own.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Processes whose command line names the folder: the browser of a run keeps its profile
// folder there.
int ProcessesNaming(const QString& folder) {
    int count = 0;
    // Entries of /proc that are not processes, and processes that end between the listing and the
    // read, count as 0, mostly because ReadFile() returns nothing for them. The arguments in
    // cmdline are separated by NUL bytes, which does not disturb a search for a folder name inside
    // one argument.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray cmdline = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        count += cmdline.contains(folder.toUtf8()) ? 1 : 0;
    }
    return count;
}

class BatchProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests can rely on a
        // listening service and an existing temporary folder.
        ASSERT_TRUE(service.IsListening());
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(Temp()));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("run"))));
        // The XDG rules ask for a runtime folder that only its owner can use. Qt warns on standard
        // error about other permissions, and some tests expect standard error to be empty.
        QFile::setPermissions(Path(QStringLiteral("run")), QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    // The program's temporary folder, where its browser profiles go.
    QString Temp() const { return dir.filePath(QStringLiteral("tmp")); }

    // Replaces the file if it is there, which lets a loop put the same starting contents back
    // before each case. The file is closed when this returns, so a program started afterwards sees
    // all the bytes.
    QString Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // No display of any kind.
    QProcessEnvironment Environment() const {
        // Starts from the caller's environment so that things like PATH stay, then takes out what
        // would let the developer's own display or search host reach the program.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY",
                                 "LUMETRA_SEARCH_HOST"}) {
            env.remove(QString::fromLatin1(name));
        }
        // Browser profiles land below this folder, so the tests can look here for leftovers and
        // find the browser's processes by its name.
        env.insert(QStringLiteral("TMPDIR"), Temp());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("run")));
        // The runs' history goes to a data folder of the test's own.
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("data")));
        env.remove(QStringLiteral("LUMETRA_DATABASE"));
        return env;
    }

    // Runs the program to its end, the search service answering meanwhile.
    Outcome Run(const QStringList& args, const QProcessEnvironment& env,
                const QByteArray& input = {},
                const std::function<void(QProcess&)>& whileRunning = {}) {
        // The process is started and waited for in this order: start, input, end of input, the
        // caller's step, end of the program. Only then are the outputs collected.
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(LUMETRA_PROGRAM), args);
        EXPECT_TRUE(program.waitForStarted(10000));
        program.write(input);
        // The program sees the end of its standard input once the bytes are written. A run with
        // "--keywords -" needs that to know its list is complete; with no input it sees the end at
        // once.
        program.closeWriteChannel();
        // Called once, after the start. An ASSERT that fails inside the callback leaves only the
        // callback, so the wait for the program's end below still takes place.
        if (whileRunning) {
            whileRunning(program);
        }
        // qWaitFor keeps this process's event loop turning while it waits, up to four minutes. A
        // blocking waitForFinished() would not, and the service object lives in this process.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 240000));
        Outcome outcome;
        // A program that a signal kills counts as crashed; QProcess::Crashed is 1, so the result
        // is -1. That keeps it apart from a program that caught the signal and exited with 1 by
        // itself, which the signal tests depend on.
        outcome.exitCode =
            program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -program.error();
        // Holds what has not been read yet: a callback that already read from the process has to
        // keep its part and join the two.
        outcome.out = program.readAllStandardOutput();
        outcome.err = program.readAllStandardError();
        return outcome;
    }
    Outcome Run(const QStringList& args) { return Run(args, Environment()); }

    // Takes the list by value, so the caller's list is not changed. The address is asked for at
    // run time because the service belongs to the single test.
    QStringList WithHost(QStringList args) const {
        return args << QStringLiteral("--search-host") << service.Origin();
    }

    SearchService service;
    QTemporaryDir dir;
};

// The expected bytes are not written out here but taken from the window: its grid goes through the
// same ResultsHeader() and ResultsRecord(), its log through LogRecord(). The files of the command
// line run must then match them byte for byte.
TEST_F(BatchProgramTest, GivesTheWindowsRowsAndLogLinesForTheSameInput) {
    // The window's run, in this process.
    platform::SetMessageBoxHandlerForTesting([](const auto&) {});
    auto window = std::make_unique<frmMain>();
    window->SearchHost = service.Origin();
    window->Form_Load();
    // The keywords are separated by CR LF here and by LF in the file below; both have to give the
    // same two keywords, with no stray CR in the rows.
    window->txtKeyWordkw->SetText(QStringLiteral("alpha\r\nbeta gamma"));
    window->txtPagekw->SetText(QStringLiteral("2"));
    window->txtURLkw->SetText(QStringLiteral("example-15"));
    // Anything logged while the form loaded is dropped, so that the text compared later covers the
    // run alone.
    window->txtLog->SetText(QString());
    // The grid is read straight after this call, so click() must not return before the run is
    // over.
    window->cmdKW->click();
    QByteArray rows = ResultsHeader(ResultsFormat::kTsv);
    for (int row = 0; row < window->lvKW->ItemCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < window->lvKW->ColumnCount(); ++column) {
            fields << window->lvKW->ItemText(row, column);
        }
        rows += ResultsRecord(ResultsFormat::kTsv, fields);
    }
    const QByteArray log = LogRecord(window->txtLog->Text());
    window->close();
    window.reset();
    // The handler is set outside the window and would outlive this test, so it is taken back
    // before an ASSERT can leave the function.
    platform::SetMessageBoxHandlerForTesting({});
    // Two empty results would also be equal, so the number of rows is pinned before the
    // comparison. The URL text matches as a part of the address, which is why 150 to 159 count
    // besides 15.
    ASSERT_EQ(rows.count('\n'), 1 + 2 * 11);  // 15 on page 1, 150 to 159 on page 2

    // The same input on the command line, with LF line ends.
    const QString keywords = Write(QStringLiteral("keywords.txt"), "alpha\nbeta gamma\n");
    const Outcome outcome =
        Run(WithHost({"--keywords", keywords, "--pages", "2", "--url", "example-15", "--output",
                      Path("ranks.tsv"), "--log", Path("run.log")}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(ReadFile(Path("ranks.tsv")).toStdString(), rows.toStdString());
    EXPECT_EQ(ReadFile(Path("run.log")).toStdString(), log.toStdString());
    EXPECT_TRUE(outcome.out.isEmpty());
    // Not a terminal: the status log lines are the progress.
    EXPECT_TRUE(outcome.err.contains("Analyzing keyword: beta gamma\nAnalyzing page 1...\n"))
        << outcome.err.toStdString();
    // The browser's profile folder has to be removed by the time the program has ended.
    EXPECT_EQ(QDir(Temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(BatchProgramTest, EachFormatKeepsCommasQuotesLineBreaksTabsAndNonAsciiText) {
    // One result with everything that could upset a format: a comma in the link, quotes, a tab and
    // markup in the title, line breaks, non-ASCII text and a trailing space in the description.
    // Each expected text below has the markup and the trailing space gone.
    service.SetPage(QStringLiteral("caf\u00E9"), 0,
                    {SearchResult{QStringLiteral("http://a.test/?x=1,2"),
                                  QStringLiteral("Caf\u00E9, \"Bar\"\tand <b>more</b>"),
                                  QStringLiteral("First line<br>second, \"quoted\" \u2014 "
                                                 "\u65E5\u672C<br>third ")}});
    // These are the UTF-8 bytes of the same keyword that SetPage() was given above. Wrong
    // decoding, or a CR kept from the line end, would ask the service for another keyword and miss
    // the page.
    const QString keywords = Write(QStringLiteral("k.txt"), "caf\xC3\xA9\r\n");
    // CSV quotes only the fields that need it and doubles the quotes inside: the title becomes
    // "Café, ""Bar""...", while the keyword stays bare. TSV has no quoting, so a tab or line break
    // in a field becomes one space. JSON escapes them, keeping Position and Page as numbers.
    const struct {
        const char* format;
        QByteArray expected;
    } cases[] = {
        {"csv",
         "Keyword,Position,Page,Title,Description,Link\r\n"
         "caf\xC3\xA9,1,1,\"Caf\xC3\xA9, \"\"Bar\"\"\tand more\",\"First line\r\nsecond, "
         "\"\"quoted\"\" \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\r\nthird\","
         "\"http://a.test/?x=1,2\"\r\n"},
        {"tsv",
         "Keyword\tPosition\tPage\tTitle\tDescription\tLink\n"
         "caf\xC3\xA9\t1\t1\tCaf\xC3\xA9, \"Bar\" and more\tFirst line second, "
         "\"quoted\" \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC third\thttp://a.test/?x=1,2\n"},
        {"jsonl",
         "{\"Keyword\":\"caf\xC3\xA9\",\"Position\":1,\"Page\":1,\"Title\":\"Caf\xC3\xA9, "
         "\\\"Bar\\\"\\tand more\",\"Description\":\"First line\\r\\nsecond, "
         "\\\"quoted\\\" \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\\r\\nthird\","
         "\"Link\":\"http://a.test/?x=1,2\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Without --output the rows go to standard output, and --quiet keeps the status lines off
        // standard error.
        const Outcome outcome =
            Run(WithHost({"--keywords", keywords, "--format", c.format, "--quiet"}));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        EXPECT_EQ(outcome.out.toStdString(), c.expected.toStdString());
        EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
    }
}

TEST_F(BatchProgramTest, UsageErrorsExitTwoBeforeAnyPage) {
    const QString keywords = Write(QStringLiteral("k.txt"), "k\n");
    // The byte E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, and a line end
    // cannot continue one.
    Write(QStringLiteral("latin1.txt"), "caf\xE9\n");
    QProcessEnvironment badEnvironment = Environment();
    badEnvironment.insert(QStringLiteral("LUMETRA_SEARCH_HOST"), QStringLiteral("gopher://x"));
    // Each case carries its own environment because one of them puts the bad address there instead
    // of in the arguments. The messages are fragments, looked for anywhere in standard error.
    const struct {
        QStringList args;
        QProcessEnvironment env;
        const char* message;
    } cases[] = {
        {{"--keywords", keywords, "--colour"}, Environment(), "Unknown option 'colour'"},
        {{"--keywords", Path("missing.txt")}, Environment(), "cannot read the keyword file"},
        {{"--keywords", Path("latin1.txt")}, Environment(), "is not UTF-8 text"},
        {{"--keywords", keywords, "--search-host", "https://host.test/search"},
         Environment(),
         "--search-host \"https://host.test/search\" is not an http or https address"},
        {{"--keywords", keywords}, badEnvironment, "LUMETRA_SEARCH_HOST \"gopher://x\""},
        {{"--keywords", keywords, "--output", Path("no/such/folder/ranks.csv")},
         Environment(),
         "cannot write the output file"},
        {{"--keywords", keywords, "--output", dir.path()},
         Environment(),
         "cannot write the output file"},
        {{"--keywords", keywords, "--log", Path("no/such/folder/run.log")},
         Environment(),
         "cannot write the log file"},
        {{"--keywords", keywords, "--format", "xlsx"}, Environment(), "Unknown format 'xlsx'"},
        {{"--pages", "3"}, Environment(), "needs --keywords"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        QStringList args = c.args;
        // The service's address is added only where neither the arguments nor the environment name
        // a host. In the two cases about a bad host, the bad value stays the only one given.
        if (!args.contains(QStringLiteral("--search-host"))) {
            args = c.env.contains(QStringLiteral("LUMETRA_SEARCH_HOST")) ? args : WithHost(args);
        }
        const Outcome outcome = Run(args, c.env);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    // Checked once after the loop: the service collects requests over all the cases, so a single
    // page asked for in any of them would show here.
    EXPECT_TRUE(service.SearchRequests().isEmpty());
    // A missing folder in an --output or --log path is an error; the program must not create it.
    EXPECT_FALSE(QFile::exists(Path("no")));

    // Both work without keywords and without a search host, and write to standard output.
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: lumetra")) << help.out.toStdString();
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("Lumetra 1.0\n"));
}

// A keyword whose own page fails is given up on with --keep-going, and the run goes on; a
// refusal of the service ends the run all the same, with exit code 4, saying where and why.
TEST_F(BatchProgramTest, KeepGoingSkipsAFailedKeywordButARefusalEndsTheRun) {
    service.SetFault(QStringLiteral("gone"), Fault::kStatus, 404);
    service.SetFault(QStringLiteral("busy"), Fault::kStatus, 429);
    QFile captcha(QStringLiteral(LUMETRA_FIXTURES_DIR "/serp-today/2026/captcha.html"));
    ASSERT_TRUE(captcha.open(QIODevice::ReadOnly));
    // No fault status is set for this keyword, so the program has to recognise the refusal from
    // the page's content.
    service.SetPageHtml(QStringLiteral("wall"), 0, captcha.readAll());
    // In the first case "seven" still gets its rows after the 404 for "gone", and the exit code 1
    // records the gap. In the other two, "seven" stays out of the list although --keep-going is
    // given.
    const struct {
        const char* keywords;
        int exitCode;
        QByteArray listed;  // the keywords with rows, in order
        const char* message;
    } cases[] = {
        {"one\ngone\nseven\n", 1, "one,seven",
         "Lumetra: 1 keyword(s) could not be checked; the log says why."},
        {"one\nbusy\nseven\n", 4, "one",
         "Lumetra: keyword \"busy\", page 1: the results page could not be loaded: HTTP 429 "
         "Too Many Requests"},
        {"one\nwall\nseven\n", 4, "one",
         "Lumetra: keyword \"wall\", page 1: the results page could not be loaded: the search "
         "service asked to confirm that a person is searching (captcha)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keywords);
        const QString keywords = Write(QStringLiteral("k.txt"), c.keywords);
        const Outcome outcome =
            Run(WithHost({"--keywords", keywords, "--url", "example-", "--keep-going", "--output",
                          Path("ranks.csv"), "--log", Path("run.log")}));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
        QByteArrayList listed;
        // Reduces the CSV to its keywords in order: mid(1) drops the header, the text before the
        // first comma is the keyword, and the empty piece after the last line end is skipped. Many
        // rows for "one" followed by rows for "seven" give "one,seven".
        for (const QByteArray& line : ReadFile(Path("ranks.csv")).split('\n').mid(1)) {
            const QByteArray keyword = line.left(line.indexOf(','));
            if (!keyword.isEmpty() && !listed.contains(keyword)) {
                listed << keyword;
            }
        }
        EXPECT_EQ(listed.join(','), c.listed);
        // Only the log is removed. The output file may stay, since a run replaces it: the second
        // case lists "one" alone although the first left "seven" in the file.
        QFile::remove(Path("run.log"));
    }
}

// A reader that goes away (`lumetra ... | head -1`) stops the run at once: no page more is
// asked for once the rows cannot be written.
TEST_F(BatchProgramTest, AnOutputThatFailsStopsTheRunAtOnce) {
    const QString fifo = Path(QStringLiteral("rows"));
    // Opening a FIFO for writing normally waits until somebody opens it for reading, so the reader
    // is started before the program.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QProcess reader;  // takes the header's first byte and leaves
    reader.start(QStringLiteral("head"), {QStringLiteral("-c"), QStringLiteral("1"), fifo});
    ASSERT_TRUE(reader.waitForStarted(10000));
    const QString keywords = Write(QStringLiteral("k.txt"), "k\n");
    const Outcome outcome =
        Run(WithHost({"--keywords", keywords, "--pages", "5", "--output", fifo}));
    // waitForFinished() returns false for a process that has already ended, hence the look at the
    // state first.
    EXPECT_TRUE(reader.state() == QProcess::NotRunning || reader.waitForFinished(10000));
    // Writing to a pipe without a reader raises SIGPIPE, whose default action kills the process.
    // Run() would report that as -1, so 1 shows that the program handled the failed write itself.
    EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("Broken pipe")) << outcome.err.toStdString();
    // The rows of page 1 meet the closed pipe, so pages 2 to 5 of the five are not requested.
    EXPECT_EQ(service.SearchRequests().size(), 1);
}

TEST_F(BatchProgramTest, APageThatTimesOutExitsOneWithTheRowsBeforeIt) {
    // The fault sits at result offset 100. With 100 results to a page that is the second page, so
    // page 1 is answered normally.
    service.SetFault(QStringLiteral("k"), 100, Fault::kNeverComplete);
    const QString keywords = Write(QStringLiteral("k.txt"), "k\n");
    const Outcome outcome =
        Run(WithHost({"--keywords", keywords, "--pages", "3", "--url", "example-3.test", "--output",
                      Path("ranks.csv"), "--log", Path("run.log")}));
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains("Lumetra: Error: Client-side time out.\n"))
        << outcome.err.toStdString();
    // The trailing ".test" in the URL text keeps results such as 30 to 39 from matching, which
    // leaves one row on page 1. It must survive the time-out of page 2.
    EXPECT_EQ(ReadFile(Path("ranks.csv")), ResultsHeader(ResultsFormat::kCsv) +
                                               "k,3,1,Example 3 for k,Snippet of result 3 "
                                               "about k on example 3.,http://example-3.test/\r\n");
    EXPECT_TRUE(ReadFile(Path("run.log"))
                    .endsWith("Error: Client-side time out. Procedure aborted.\r\nAborting "
                              "operation...\r\nOperation aborted by user.\r\n\r\n"));
    // Page 1 and the page that timed out; page 3 is not asked for.
    EXPECT_EQ(service.SearchRequests().size(), 2);
}

TEST_F(BatchProgramTest, ABrowserThatCannotStartExitsThree) {
    // exec puts sleep in the shell's place, so ending the started process leaves no child behind.
    // Its 600 s outlast the 30 s start limit by far.
    const QString hanging = Write(QStringLiteral("chromium"), "#!/bin/sh\nexec sleep 600\n");
    // Without the execute permission the script could not be started at all, and the case would
    // test the same thing as the missing browser.
    QFile::setPermissions(hanging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString keywords = Write(QStringLiteral("k.txt"), "k\n");
    const struct {
        QString browser;
        const char* message;
    } cases[] = {
        // Missing: the run ends at once, without waiting out the page's ten seconds.
        {QStringLiteral("/nonexistent/chromium"),
         "Lumetra: keyword \"k\", page 1: the web browser could not be started: "},
        // Hanging at start-up: the browser's own start limit ends the run; the page's time
        // had not begun.
        {hanging,
         "Lumetra: keyword \"k\", page 1: the web browser could not be started: the browser "
         "did not answer within 30 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("CHROME_PATH"), c.browser);
        // The results of an earlier run: a run that read no page leaves them as they are.
        Write(QStringLiteral("ranks.csv"), "earlier results\r\n");
        const Outcome outcome =
            Run(WithHost({"--keywords", keywords, "--output", Path("ranks.csv")}), env);
        EXPECT_EQ(outcome.exitCode, 3);
        EXPECT_TRUE(outcome.err.contains(c.message)) << outcome.err.toStdString();
        // The page's own time-out has a different message; it would mean that the page's clock ran
        // while the browser was still starting.
        EXPECT_FALSE(outcome.err.contains("time out")) << outcome.err.toStdString();
        EXPECT_EQ(ReadFile(Path("ranks.csv")), "earlier results\r\n");
        EXPECT_EQ(ProcessesNaming(Temp()), 0);
    }
}

TEST_F(BatchProgramTest, CtrlCOrSigtermAbortsKeepingTheRowsSoFar) {
    // Each answer takes 300 ms, which leaves time to notice the third request and send the signal
    // before that page arrives.
    service.SetFault(QStringLiteral("k"), Fault::kDelay, 300);
    const QString keywords = Write(QStringLiteral("k.txt"), "k\n");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Both signals are tried against the same service. With the first round's three requests
        // still listed, the wait in the second round would end at once and the signal would come
        // too early.
        service.ClearRequests();
        const Outcome outcome =
            Run(WithHost({"--keywords", keywords, "--pages", "10", "--output", Path("ranks.csv"),
                          "--log", Path("run.log")}),
                Environment(), {}, [&](QProcess& program) {
                    // While the third page is on its way.
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] { return service.SearchRequests().size() >= 3; }, 120000));
                    ::kill(static_cast<pid_t>(program.processId()), signal);
                });
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err.toStdString();
        // Pages 1 and 2 are in the file; the page that came after Abort is not, as in the window.
        const QByteArray rows = ReadFile(Path("ranks.csv"));
        // One header and two pages of 100 rows: without --url each result gives a row.
        EXPECT_EQ(rows.count("\r\n"), 1 + 200);
        EXPECT_TRUE(
            rows.endsWith("k,200,2,Example 200 for k,Snippet of result 200 about k on "
                          "example 200.,http://example-200.test/\r\n"));
        EXPECT_TRUE(ReadFile(Path("run.log")).endsWith("Operation aborted by user.\r\n\r\n"));
        EXPECT_EQ(service.SearchRequests().size(), 3);
        EXPECT_EQ(ProcessesNaming(Temp()), 0);  // the browser is gone
        EXPECT_EQ(QDir(Temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QFile::remove(Path("run.log"));
    }
}

// A signal ends the wait for the page under way at once (a supervisor's SIGKILL may follow
// soon after); a run that read no page leaves the earlier output as it was.
TEST_F(BatchProgramTest, ASignalEndsThePageWaitAtOnce) {
    // No offset is given, so already the first page never completes and the run cannot have a row
    // when the signal comes.
    service.SetFault(QStringLiteral("k"), Fault::kNeverComplete);
    const QString keywords = Write(QStringLiteral("k.txt"), "k\n");
    Write(QStringLiteral("ranks.csv"), "earlier results\r\n");
    const Outcome outcome = Run(
        WithHost({"--keywords", keywords, "--output", Path("ranks.csv"), "--log", Path("run.log")}),
        Environment(), {}, [&](QProcess& program) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !service.SearchRequests().isEmpty(); }, 120000));
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        });
    EXPECT_EQ(outcome.exitCode, 1);
    // The page's ten seconds were not waited out.
    EXPECT_FALSE(outcome.err.contains("time out")) << outcome.err.toStdString();
    // The abort follows directly on the query, with no time-out line between them.
    EXPECT_TRUE(ReadFile(Path("run.log"))
                    .endsWith("Querying Google...\r\nAborting operation...\r\nOperation aborted "
                              "by user.\r\n\r\n"));
    EXPECT_EQ(ReadFile(Path("ranks.csv")), "earlier results\r\n");
    EXPECT_EQ(ProcessesNaming(Temp()), 0);
}

TEST_F(BatchProgramTest, OnATerminalTheProgressIsOneUpdatingLine) {
    const QString keywords = Write(QStringLiteral("k.txt"), "alpha\nbeta\n");
    // script(1) gives the program a terminal and copies what it shows to its own output.
    const QString command =
        QStringLiteral(
            "'%1' --keywords '%2' --pages 2 --url example-1.test --output '%3' "
            "--search-host %4")
            .arg(QStringLiteral(LUMETRA_PROGRAM), keywords, Path("ranks.csv"), service.Origin());
    QProcess script;
    script.setProcessEnvironment(Environment());
    // The option e makes script return the program's exit code; without it the check below would
    // see script's own. The typescript file goes to /dev/null, since the terminal output is read
    // from standard output.
    script.start(QStringLiteral("script"),
                 {QStringLiteral("-qefc"), command, QStringLiteral("/dev/null")});
    ASSERT_TRUE(script.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.state() == QProcess::NotRunning; }, 240000));
    const QByteArray shown = script.readAllStandardOutput();
    EXPECT_EQ(script.exitCode(), 0) << shown.toStdString();
    // CR goes back to the start of the line and ESC [K clears it, so each update overwrites the
    // last. Two keywords with two pages make four steps: after the first page 1/4 is 25%. Only
    // result 1 matches, once per keyword, so the end shows 2 rows. The final line end appears as
    // CR LF because the terminal adds the CR.
    for (const char* line : {"\r\x1b[Kkeyword 1 of 2, page 1 of 2, 0%, 0 rows",
                             "\r\x1b[Kkeyword 1 of 2, page 1 of 2, 25%, 1 row",
                             "\r\x1b[Kkeyword 2 of 2, page 2 of 2, 100%, 2 rows\r\n"}) {
        EXPECT_TRUE(shown.contains(line)) << line << "\n" << shown.toStdString();
    }
    // The status log lines that other runs write to standard error are replaced by the progress
    // line here.
    EXPECT_FALSE(shown.contains("Analyzing")) << shown.toStdString();
}

TEST_F(BatchProgramTest, TheSearchHostFromTheEnvironmentKeywordsFromStdinRowsToStdout) {
    QProcessEnvironment env = Environment();
    // The slash at the end must not reach the request: the targets below begin with "/search", not
    // "//search".
    env.insert(QStringLiteral("LUMETRA_SEARCH_HOST"), service.Origin() + QStringLiteral("/"));
    const Outcome outcome = Run({"--keywords", "-", "--url", "example-7.test", "--format", "jsonl"},
                                env, "seven\r\neight\r\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    // JSON lines have no header, so two keywords with one match each give exactly two lines.
    EXPECT_EQ(outcome.out.count('\n'), 2);
    EXPECT_TRUE(outcome.out.startsWith("{\"Keyword\":\"seven\",\"Position\":7,\"Page\":1,"))
        << outcome.out.toStdString();
    EXPECT_EQ(service.SearchTargets(),
              (QStringList{"/search?hl=en&num=100&q=seven", "/search?hl=en&num=100&q=eight"}));
}

// The run needs no window system: no platform plugin is loaded while it runs.
TEST_F(BatchProgramTest, RunsWithoutAnyWindowSystem) {
    // The delay keeps the program alive while its memory map is read.
    service.SetFault(QStringLiteral("seven"), Fault::kDelay, 300);
    QByteArray maps;
    const Outcome outcome =
        Run(WithHost({"--keywords", "-", "--url", "example-7.test"}), Environment(), "seven\n",
            [&](QProcess& program) {
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return !service.SearchRequests().isEmpty(); }, 120000));
                // The map lists the libraries loaded at this moment. The first request has arrived
                // by now, so the run is well past its start-up.
                maps = ReadFile(QStringLiteral("/proc/%1/maps").arg(program.processId()));
            });
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    // An empty map would pass the next check too, so a library that must be there is looked for
    // first.
    EXPECT_TRUE(maps.contains("libQt6Core")) << "the process was not read";
    // Qt keeps its platform plugins in a folder of this name, so a loaded one would show it in its
    // path.
    EXPECT_FALSE(maps.contains("/platforms/")) << maps.toStdString();
    EXPECT_TRUE(
        outcome.out.endsWith("seven,7,1,Example 7 for seven,Snippet of result 7 about "
                             "seven on example 7.,http://example-7.test/\r\n"))
        << outcome.out.toStdString();
}

TEST_F(BatchProgramTest, TheWindowTakesAGoodSearchHostAndSaysWhyItIgnoresABadOne) {
    QProcessEnvironment env = Environment();
    // Without arguments the program opens its window, which does need a platform plugin; this one
    // works without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LUMETRA_SEARCH_HOST"), QStringLiteral("www.example.test"));
    QByteArray err;
    const Outcome outcome = Run({}, env, {}, [&](QProcess& program) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Reading here takes the bytes out of the process's buffer, so they are collected
                // across calls. The signal is sent only after a whole line has come, otherwise the
                // program could end before it has given its warning.
                err += program.readAllStandardError();
                return err.contains("\n");
            },
            60000));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    });
    // Run() returns only what arrived after the last read in the callback.
    err += outcome.err;
    // SIGTERM closes the window as a normal end, unlike a command line run, where it aborts the
    // work and gives 1.
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(
        err.contains("Lumetra: LUMETRA_SEARCH_HOST \"www.example.test\" is not an http "
                     "or https address"))
        << err.toStdString();
    // The build's setting.
    const QString buildSetting = frmMain().SearchHost;
    EXPECT_TRUE(err.contains(QStringLiteral("asking %1 instead.").arg(buildSetting).toUtf8()))
        << err.toStdString();
}

}  // namespace
}  // namespace lumetra
