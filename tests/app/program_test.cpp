// The real program under the X server: it starts, shows its window, and ends with exit
// code 0 when closed; without a display it says so and exits 1.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool WaitForWindow(const char* title, int seconds) {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                  QStringLiteral("^%1$").arg(QLatin1String(title))});
    if (!search.waitForFinished(seconds * 1000)) {
        search.kill();
        search.waitForFinished();
        return false;
    }
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

// The session's end closes the window through its usual close path, also when it comes
// the moment the window exists, while start-up is still going on.
TEST(Program, StartsShowsItsWindowAndClosesWithExitCodeZero) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(LUMETRA_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(WaitForWindow("Lumetra", 60)) << "no Lumetra window appeared";
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
}

TEST(Program, WithoutADisplayItSaysSoAndExitsOne) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LUMETRA_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("no display"));
}

TEST(Program, AnUnreachableDisplayIsReportedNotCrashedOn) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":987"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(LUMETRA_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("cannot open the display"));
}

// A browser profile that a killed run left behind goes when the program starts, before any
// run.
TEST(Program, SweepsLeftBehindBrowserProfilesAtStart) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const pid_t dead = ::fork();
    if (dead == 0) {
        ::_exit(0);
    }
    ::waitpid(dead, nullptr, 0);
    const QString stale = temp.filePath(QStringLiteral("lumetra-browser-%1-abcdef").arg(dead));
    ASSERT_TRUE(QDir().mkpath(stale + QStringLiteral("/Default")));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(LUMETRA_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo::exists(stale) && clock.elapsed() < 60000 &&
           program.state() == QProcess::Running) {
        program.waitForFinished(20);  // between looks, or until the program ends
    }
    EXPECT_FALSE(QFileInfo::exists(stale));
    program.kill();
    program.waitForFinished(20000);
}

}  // namespace
