// Finding the browser, its command line, the profile folders and the process itself (with a
// probe executable standing in for the browser, which reports how it was started).
#include "platform/browser/browser_process.h"
#include "platform/browser/browser_closer.h"
#include "platform/browser/browser_lookup.h"
#include "platform/browser/browser_profile.h"

#include "platform/browser/devtools_pipe.h"
#include "tests/support/process_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumetra::platform {
namespace {

using lumetra::testing::IsUnreapedChild;
using lumetra::testing::LiveProcessesInGroup;

// Creates missing parent folders first, so callers can name a file several levels deep.
// ASSERT_TRUE only returns from this helper: a failed open is recorded as a test failure, but the
// caller carries on. The mode is set explicitly at the end, because a newly created file gets no
// execute bit from open().
void MakeFile(const QString& path, bool executable) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner
                                   : QFile::ReadOwner | QFile::WriteOwner);
}

// Both the CHROME_PATH value and PATH are passed in as strings, so the table does not depend on
// what is installed or set on the machine. A CHROME_PATH that cannot be used is an error in itself
// and does not fall back to PATH: with a/plain and PATH b the result is a failure, although b
// holds a working chromium.
TEST(FindBrowserExecutable, FollowsChromePathElseTheNamesOnPath) {
    QTemporaryDir root;
    const QString a = root.filePath("a");
    const QString b = root.filePath("b");
    const QString c = root.filePath("c");
    MakeFile(a + "/google-chrome", true);
    MakeFile(a + "/plain", false);
    MakeFile(b + "/chromium", true);
    MakeFile(c + "/chromium-browser", false);
    // A folder normally carries execute bits too, so a lookup that tested only for those would
    // wrongly accept this one.
    QDir().mkpath(c + "/microsoft-edge");
    const QString none = "no Chromium found on PATH or in CHROME_PATH.";

    // In each row one of found and failure is empty: a lookup yields a path or a reason, not both.
    struct Case {
        QString chromePath;
        QString path;
        QString found;
        QString failure;
    };
    // A bare name in the first column, such as google-chrome, is searched for on PATH, while a
    // value with a slash is taken as a path. Empty PATH entries, as in "::b:", are passed over
    // without hiding the entries after them.
    const Case cases[] = {
        {"", a + ":" + b, b + "/chromium", ""},  // the name's rank decides before PATH's order
        {"", a, a + "/google-chrome", ""},
        {"", "::" + b + ":", b + "/chromium", ""},
        {"", "", "", none},
        {"", c, "", none},  // not executable, or a folder
        {b + "/chromium", a, b + "/chromium", ""},
        {"google-chrome", b + ":" + a, a + "/google-chrome", ""},
        {a + "/plain", b, "", "CHROME_PATH names no executable file: " + a + "/plain."},
        {"/nonexistent/chrome", b, "",
         "CHROME_PATH names no executable file: /nonexistent/chrome."},
        {c + "/microsoft-edge", b, "",
         "CHROME_PATH names no executable file: " + c + "/microsoft-edge."},
    };
    for (const Case& t : cases) {
        const BrowserLookup lookup = FindBrowserExecutable(t.chromePath, t.path);
        EXPECT_EQ(lookup.path, t.found)
            << t.chromePath.toStdString() << " | " << t.path.toStdString();
        EXPECT_EQ(lookup.failure, t.failure) << t.chromePath.toStdString();
    }
}

// The profile path holds a space on purpose: each list element reaches the browser as one
// argument, so the path must appear unquoted and unsplit.
TEST(BrowserArguments, QuietHeadlessPipeOnlyAndSandboxUnlessRoot) {
    for (const bool root : {false, true}) {
        const QStringList args = BrowserArguments("/tmp/p r", root);
        for (const char* flag :
             {"--headless=new", "--disable-gpu", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--disable-default-apps", "--disable-extensions", "--mute-audio",
              "--remote-debugging-pipe", "--user-data-dir=/tmp/p r",
              "--js-flags=--max-old-space-size=512"}) {
            EXPECT_TRUE(args.contains(flag)) << flag;
        }
        // The switch must be there for root and absent otherwise, since Chromium refuses to run as
        // root with its sandbox on, and dropping the sandbox for other users would lose protection
        // for nothing.
        EXPECT_EQ(args.contains("--no-sandbox"), root);
        // A debugging port could be reached by other programs on the machine, while the pipe
        // belongs to the two processes alone.
        for (const QString& arg : args) {
            EXPECT_FALSE(arg.startsWith("--remote-debugging-port")) << arg.toStdString();
        }
        // The rules must share one switch, because Chromium keeps just the last value of a
        // repeated switch and earlier rules would be lost. The assertion also guards the use of
        // rules[0] below.
        const QStringList rules = args.filter("--host-resolver-rules=");
        ASSERT_EQ(rules.size(), 1);
        for (const char* host :
             {"accounts.google.com", "update.googleapis.com", "clients*.google.com"}) {
            EXPECT_TRUE(rules[0].contains(QString("MAP %1 ~NOTFOUND").arg(host))) << host;
        }
        EXPECT_FALSE(rules[0].contains("www.google.com"));  // the search service stays reachable
    }
}

// The browser's sockets in its temp folder must fit a socket address, and that folder lies in
// the profile: a temp folder that cannot hold the profile so gives way to /tmp.
TEST(ProfileBaseFolder, TheTempFolderUnlessMissingOrTooDeep) {
    QTemporaryDir shortTemp("/tmp/lt-XXXXXX");
    // 39 characters: the profile's temp folder in it would take 70.
    QTemporaryDir deepTemp("/tmp/" + QString(27, 'd') + "-XXXXXX");
    QTemporaryDir longTemp("/tmp/" + QString(60, 'l') + "-XXXXXX");
    QTemporaryDir withFile;
    MakeFile(withFile.filePath("file"), false);
    // 5 characters of "/tmp/", 27 of "d" and 7 of "-XXXXXX" make 39. Pinning the length keeps this
    // row a near miss if the template is edited.
    ASSERT_EQ(deepTemp.path().size(), 39);
    const struct {
        QString temp;
        QString base;
    } cases[] = {
        {shortTemp.path(), shortTemp.path()},
        {shortTemp.path() + "/", shortTemp.path()},
        {deepTemp.path(), "/tmp"},
        {longTemp.path(), "/tmp"},
        {"/nonexistent/temp", "/tmp"},
        {"", "/tmp"},  // what Qt gives for a TMPDIR that names a missing folder
        {"relative", "/tmp"},
        {withFile.filePath("file"), "/tmp"},
        {"/tmp", "/tmp"},
    };
    // A usable folder comes back without its trailing slash. Anything that is relative, empty,
    // missing, not a folder or too long yields /tmp, so callers get a base in every one of these
    // cases and need no error path here.
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileBaseFolder(c.temp), c.base) << c.temp.toStdString();
    }
    QString failure;
    // Ties the two length checks together: a base that ProfileBaseFolder() accepts must also leave
    // ProfileFolder room for a browser temp folder. If the limits drifted apart,
    // BrowserTempFolder() would come back empty here.
    const auto folder = ProfileFolder::Create(ProfileBaseFolder(shortTemp.path()), &failure);
    ASSERT_TRUE(folder) << failure.toStdString();
    EXPECT_FALSE(folder->BrowserTempFolder().isEmpty());
}

// The inner block sets the profile's lifetime: the folder must exist while the object does and be
// gone once the block ends, so the path is copied out beforehand.
TEST(ProfileFolder, PrivateWhileItLivesAndGoneAfter) {
    QTemporaryDir temp;
    QTemporaryDir outside;
    MakeFile(outside.filePath("keep"), false);
    QString path;
    {
        QString failure;
        const auto folder = ProfileFolder::Create(temp.path(), &failure);
        ASSERT_TRUE(folder) << failure.toStdString();
        path = folder->Path();
        // The pid in the name is what lets SweepOrphanedProfiles() tell later whose folder it was.
        EXPECT_TRUE(
            QFileInfo(path).fileName().startsWith(QString("lumetra-browser-%1-").arg(getpid())));
        EXPECT_EQ(QFileInfo(path).dir().path(), temp.path());
        // The subfolders are checked as well as the profile itself; 0700 must hold whatever the
        // umask of the test run.
        for (const QString& own : {path, path + "/tmp", path + "/home"}) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        // A nested file makes the removal recursive, and the link beside it leads to a folder
        // whose contents must survive that recursion.
        MakeFile(path + "/Default/Cookies", false);
        ASSERT_TRUE(QFile::link(outside.path(), path + "/link"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep")));  // links are not followed

    // The browser's temp folder, unless its sockets there would not fit a socket address.
    QTemporaryDir shortTemp("/tmp/lt-XXXXXX");
    QTemporaryDir longTemp("/tmp/" + QString(40, 'l') + "-XXXXXX");
    QString failure;
    const auto near = ProfileFolder::Create(shortTemp.path(), &failure);
    const auto deep = ProfileFolder::Create(longTemp.path(), &failure);
    // Too long a path does not make Create() fail. The profile is still made, and just the
    // browser's temp folder is given up, as the empty string below shows.
    ASSERT_TRUE(near && deep) << failure.toStdString();
    EXPECT_EQ(near->BrowserTempFolder(), near->Path() + "/tmp");
    EXPECT_EQ(deep->BrowserTempFolder(), QString());
    // HOME and the XDG folders all lie inside the profile, so what the browser writes there goes
    // away with it and the user's own settings stay untouched.
    const QByteArray home = QFile::encodeName(near->Path()) + "/home";
    EXPECT_EQ(near->BrowserEnvironment(),
              (EnvironmentOverrides{{"HOME", home},
                                    {"XDG_CONFIG_HOME", home + "/.config"},
                                    {"XDG_CACHE_HOME", home + "/.cache"},
                                    {"TMPDIR", QFile::encodeName(near->Path()) + "/tmp"}}));
    EXPECT_EQ(deep->BrowserEnvironment().size(), 3);  // no TMPDIR

    EXPECT_FALSE(ProfileFolder::Create("/nonexistent/temp", &failure));
    EXPECT_TRUE(
        failure.startsWith("could not create the browser's profile folder in /nonexistent/temp"));
}

// Returns the pid of a process that has ended. The wait matters: until it is reaped, a finished
// child is a zombie whose pid still answers kill(pid, 0) as if alive. The child leaves by _exit()
// so that it does not run the exit handlers or flush the output buffers copied from the test.
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// One sweep runs over a folder holding every kind of entry, with one lock held; a second runs
// after the lock is released. The sweep is judged both by the list it returns and by what is left
// on disk.
TEST(SweepOrphanedProfiles, RemovesOnlyFoldersOfDeadOwners) {
    QTemporaryDir temp;
    QTemporaryDir outside;
    MakeFile(outside.filePath("keep"), false);
    const pid_t dead = DeadPid();
    const QString prefix = QString("lumetra-browser-");
    auto name = [&](pid_t pid, const char* tail) { return prefix + QString::number(pid) + tail; };
    auto folder = [&](const QString& n, bool lockFile) {
        QDir(temp.path()).mkpath(n + "/Default");
        MakeFile(temp.filePath(n + "/Default/Preferences"), false);
        if (lockFile) {
            MakeFile(temp.filePath(n + "/.lumetra-owner"), false);
        }
    };

    struct Case {
        QString name;
        bool removed;
    };
    // The setup below picks rows by index, so moving or inserting a row means changing those
    // indices too.
    const Case cases[] = {
        {name(dead, "-aaaaaa"), true},        // dead owner, lock free
        {name(dead, "-bbbbbb"), true},        // dead owner, no lock file
        {name(dead, "-cccccc"), false},       // lock held: an owner elsewhere still uses it
        {name(getppid(), "-dddddd"), false},  // owner alive
        {name(getpid(), "-eeeeee"), false},   // this process's own
        {name(dead, "-link"), false},         // a symbolic link is not followed
        {name(dead, "-file"), false},         // not a folder
        {prefix + "junk", false},             // no owner in the name
        {"other-" + QString::number(dead), false},
    };
    folder(cases[0].name, true);
    folder(cases[1].name, false);
    folder(cases[2].name, true);
    folder(cases[3].name, true);
    folder(cases[4].name, true);
    ASSERT_TRUE(QFile::link(outside.path(), temp.filePath(cases[5].name)));
    MakeFile(temp.filePath(cases[6].name), false);
    folder(cases[7].name, false);
    folder(cases[8].name, false);
    // An flock() lock belongs to the open file description, not to the process. A separate open of
    // the same file therefore conflicts even inside this process, which lets the test play the
    // other owner itself. A read-only descriptor is enough for an exclusive lock.
    const int held = ::open(QFile::encodeName(temp.filePath(cases[2].name + "/.lumetra-owner")),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const QStringList removed = SweepOrphanedProfiles(temp.path());
    for (const Case& c : cases) {
        const QString path = temp.filePath(c.name);
        EXPECT_EQ(removed.contains(path), c.removed) << c.name.toStdString();
        // exists() looks through a link to its target, so isSymLink() is added to make the link
        // itself count as still present.
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !c.removed)
            << c.name.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep")));
    ::close(held);
    // Closing the descriptor dropped the lock, so the folder spared before is now removable. It
    // must be the sole result: the first two are already gone and the others are still to be kept.
    EXPECT_EQ(SweepOrphanedProfiles(temp.path()), QStringList{temp.filePath(cases[2].name)});
}

// The probe's report as key -> value lines ("arg" lines collected in order).
struct ProbeReport {
    // A key that came twice would keep its last value; arguments repeat the same key, hence the
    // separate list.
    QMap<QString, QString> values;
    QStringList args;
};

// A file that cannot be opened gives an empty report, so the checks on its values fail rather than
// the reading itself.
ProbeReport ReadReport(const QString& path) {
    ProbeReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return report;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        // Splits at the first space only, so values may contain spaces: "tmpdir /tmp/its own temp"
        // becomes the key "tmpdir" and the value "/tmp/its own temp".
        const QString key = line.section(' ', 0, 0);
        const QString value = line.section(' ', 1);
        if (key == "arg") {
            report.args << value;
        } else {
            report.values.insert(key, value);
        }
    }
    return report;
}

// Passes the report path and mode to the probe through this process's environment, which the child
// inherits. It must stay alive until the report has been read, since the folder goes with it. The
// destructor clears both variables so that they do not leak into the next test.
struct ProbeEnvironment {
    QTemporaryDir dir;
    // Initialized from dir, so dir has to stay declared before it.
    QString report = dir.filePath("report");
    explicit ProbeEnvironment(const char* mode) {
        qputenv("LUMETRA_PROBE_REPORT", QFile::encodeName(report));
        qputenv("LUMETRA_PROBE_MODE", mode);
    }
    ~ProbeEnvironment() {
        qunsetenv("LUMETRA_PROBE_REPORT");
        qunsetenv("LUMETRA_PROBE_MODE");
    }
};

TEST(BrowserProcess, StartsWithOnlyThePipeInItsOwnGroup) {
    IgnoreSigpipe();  // as the program does: the child must not inherit it
    ProbeEnvironment env("");
    // Descriptors this process holds without close-on-exec must not reach the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    QString failure;
    auto process = BrowserProcess::Start(BROWSER_PROBE_HELPER, {"--one", "two words"}, &failure,
                                         {{"TMPDIR", "/tmp/its own temp"}, {"HOME", "/its/home"}});
    ::close(leaked);
    ASSERT_TRUE(process) << failure.toStdString();
    const pid_t pid = process->Pid();
    // The probe writes to a ".part" file and renames it, so once the report exists it is complete.
    // The probe also forks its grandchild before writing, so by now both processes are in the
    // group.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(env.report); }, 20000));
    const ProbeReport report = ReadReport(env.report);

    // The probe omits the descriptor it uses for the listing itself, which leaves the three
    // standard streams and the two pipe ends.
    EXPECT_EQ(report.values.value("fds"), "0 1 2 3 4");
    // Equal pid, group and session ids mean the child leads a session of its own. The whole group
    // can then be signalled through this pid without reaching the test process.
    EXPECT_EQ(report.values.value("pid"), QString::number(pid));
    EXPECT_EQ(report.values.value("pgid"), QString::number(pid));
    EXPECT_EQ(report.values.value("sid"), QString::number(pid));
    // An ignored signal stays ignored across exec, unlike a handled one, so the default has to be
    // restored explicitly before the browser starts.
    EXPECT_EQ(report.values.value("sigpipe"), "default");
    for (const char* stream : {"std0", "std1", "std2"}) {
        EXPECT_EQ(report.values.value(stream), "/dev/null") << stream;
    }
    EXPECT_EQ(report.args, (QStringList{"--one", "two words"}));
    EXPECT_EQ(report.values.value("tmpdir"), "/tmp/its own temp");
    EXPECT_EQ(report.values.value("home"), "/its/home");

    // The probe left a grandchild in the group. Closing the pipe ends the probe; seeing that
    // exit ends the group and reaps the child.
    ASSERT_EQ(LiveProcessesInGroup(pid).size(), 2u);
    ::close(process->TakeCommandFd());
    ::close(process->TakeReplyFd());
    // The grandchild sleeps forever and does not watch the pipe, so its disappearance below can
    // come only from the group being ended, not from the closed descriptors. That check waits
    // because the grandchild is not this process's child and cannot be reaped here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return process->HasExited(); }, 20000));
    EXPECT_FALSE(IsUnreapedChild(pid));
    EXPECT_TRUE(QTest::qWaitFor([&] { return LiveProcessesInGroup(pid).empty(); }, 5000));
}

// The probe outlives the end of its pipe and ignores SIGTERM, so only SIGKILL ends it.
TEST(BrowserProcess, TerminateKillsAStubbornGroup) {
    ProbeEnvironment env("stubborn");
    QString failure;
    auto process = BrowserProcess::Start(BROWSER_PROBE_HELPER, {}, &failure);
    ASSERT_TRUE(process) << failure.toStdString();
    const pid_t pid = process->Pid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(env.report); }, 20000));
    ::close(process->TakeCommandFd());  // the probe ignores the end of its pipe
    // Terminate() blocks until the work is finished: the checks that follow do not wait, unlike
    // those of the previous test.
    process->Terminate(200);
    EXPECT_TRUE(process->HasExited());
    EXPECT_FALSE(IsUnreapedChild(pid));
    EXPECT_TRUE(LiveProcessesInGroup(pid).empty());
    // Destroying the object after Terminate() must cope with a child that has already been reaped.
    process.reset();
}

// A released browser is closed from the event loop, which keeps running meanwhile: one that
// ends with its pipe goes at once, a stubborn one is killed after the grace; each is reaped
// and its profile removed once its group has gone.
TEST(CloseInBackground, EndsReapsAndRemovesWhileTheLoopRuns) {
    IgnoreSigpipe();
    // Each round must finish completely, since the next one expects a count of exactly one closing
    // browser.
    for (const char* mode : {"", "stubborn"}) {
        SCOPED_TRACE(mode);
        ProbeEnvironment env(mode);
        QTemporaryDir temp;
        QString failure;
        auto profile = ProfileFolder::Create(temp.path(), &failure);
        ASSERT_TRUE(profile) << failure.toStdString();
        // The path and the pid are copied out because both objects are moved away below, yet their
        // effects are checked afterwards.
        const QString path = profile->Path();
        auto process = BrowserProcess::Start(BROWSER_PROBE_HELPER, {}, &failure);
        ASSERT_TRUE(process) << failure.toStdString();
        const pid_t pid = process->Pid();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(env.report); }, 20000));
        ::close(process->TakeCommandFd());
        ::close(process->TakeReplyFd());

        // The timer can fire only while the event loop runs, so a count above zero shows that
        // closing did not block it.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(1);
        CloseInBackground(std::move(process), std::move(profile), 300);
        // Nothing is waited for here: the browser is still there when the call returns.
        EXPECT_EQ(BrowsersStillClosing(), 1);
        EXPECT_TRUE(QFileInfo::exists(path));
        ASSERT_TRUE(QTest::qWaitFor([] { return BrowsersStillClosing() == 0; }, 20000));
        EXPECT_GT(ticks, 0);
        EXPECT_FALSE(IsUnreapedChild(pid));
        EXPECT_TRUE(LiveProcessesInGroup(pid).empty());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// No event loop runs between the call and the checks, so a failed exec has to be known by the time
// Start() returns, with a null result and the reason filled in.
TEST(BrowserProcess, ReportsAFailedStartBeforeReturning) {
    QTemporaryDir temp;
    // With no execute bit at all, even root is refused, so the case gives the same error for any
    // user.
    MakeFile(temp.filePath("not-executable"), false);
    struct Case {
        QString executable;
        QString failure;
    };
    const Case cases[] = {
        {"/nonexistent/chromium",
         "could not start /nonexistent/chromium: No such file or directory."},
        {temp.filePath("not-executable"),
         "could not start " + temp.filePath("not-executable") + ": Permission denied."},
    };
    for (const Case& c : cases) {
        QString failure;
        EXPECT_FALSE(BrowserProcess::Start(c.executable, {}, &failure));
        EXPECT_EQ(failure, c.failure);
    }
}

}  // namespace
}  // namespace lumetra::platform
