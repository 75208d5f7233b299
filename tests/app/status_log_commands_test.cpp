// Clear, Save Log and Reset on the real window.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "app/frmMain.h"
#include "platform/system.h"
#include "tests/support/window_fixture.h"

namespace lumetra {
namespace {

using namespace platform;

// Runs the log commands on a real window whose program folder is a temporary directory, then
// compares three things: the bytes of progress.log, the recorded message boxes and the window's
// own fields. The folder is a member, so it exists before SetUp and each test starts without a log
// file. The override has to be in place before the window is built and is taken back after it, so
// that later tests do not inherit a deleted path.
class LogCommandsTest : public testing::WindowFixture {
  protected:
    void SetUp() override {
        // A fatal failure here returns before the base SetUp, so no window is built on an unusable
        // folder.
        ASSERT_TRUE(folder.isValid());
        WindowFixture::SetUp();
    }
    void BeforeWindow() override { SetProgramFolderForTesting(folder.path()); }
    void AfterWindow() override { SetProgramFolderForTesting({}); }

    // The marker stands for a file that cannot be opened, which keeps "never created" apart from
    // "created but empty"; both would otherwise read as an empty array.
    QByteArray LogFile() const {
        QFile file(folder.filePath(QStringLiteral("progress.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir folder;
};

TEST_F(LogCommandsTest, SaveAppendsTheLogAsARecord) {
    window->LogStatus(QStringLiteral("Initializing..."));
    window->LogStatus(QStringLiteral("Operation Completed."));
    window->cmdSaveLog_Click();
    window->cmdSaveLog_Click();
    // Each status line ends in its own line break, and the save adds one more, so a blank line
    // separates the records. The second save must append: the file holds this text twice.
    const QByteArray record = "Initializing...\r\nOperation Completed.\r\n\r\n";
    EXPECT_EQ(LogFile(), record + record);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Log saved."));
    EXPECT_EQ(boxes[0].icon, MessageIcon::Information);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Lumetra"));
    // Saving does not clear the log.
    EXPECT_EQ(window->txtLog->Text(),
              QStringLiteral("Initializing...\r\nOperation Completed.\r\n"));
}

TEST_F(LogCommandsTest, EmptyLogCreatesAnEmptyFile) {
    window->cmdSaveLog_Click();
    // Empty means the file exists with no bytes: the closing line break of a record is not written
    // for an empty log.
    EXPECT_EQ(LogFile(), QByteArray());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Log saved."));
}

TEST_F(LogCommandsTest, TypedTextIsSavedAsTyped) {
    window->txtLog->SetText(QStringLiteral("my note\r\nlast line"));
    window->cmdSaveLog_Click();
    // The text has no final line break, so the one added by the save only ends the last line and
    // no blank line follows.
    EXPECT_EQ(LogFile(), QByteArray("my note\r\nlast line\r\n"));
}

TEST_F(LogCommandsTest, UnwritableFileIsReportedAndNothingIsLost) {
    // A directory under the log's name makes opening it for writing fail whatever the user's
    // permissions are, so this also works as root.
    QDir(folder.path()).mkdir(QStringLiteral("progress.log"));
    window->LogStatus(QStringLiteral("Initializing..."));
    window->cmdSaveLog_Click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(boxes[0].text.contains(folder.filePath(QStringLiteral("progress.log"))));
    EXPECT_NE(boxes[0].text, QStringLiteral("Log saved."));
    EXPECT_EQ(window->txtLog->Text(), QStringLiteral("Initializing...\r\n"));
}

// A named pipe in the file's place, with nobody reading it: refused at once with the reason.
TEST_F(LogCommandsTest, ANamedPipeIsRefusedWithoutWaiting) {
    const QString path = folder.filePath(QStringLiteral("progress.log"));
    // Opening a pipe for writing normally blocks until a reader appears, so a save that simply
    // opened the path would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    window->LogStatus(QStringLiteral("Initializing..."));
    window->cmdSaveLog_Click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Critical);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Error: the log could not be saved to %1: it is a named pipe, not a "
                             "regular file")
                  .arg(path));
    EXPECT_EQ(window->txtLog->Text(), QStringLiteral("Initializing...\r\n"));
}

TEST_F(LogCommandsTest, ClearEmptiesOnlyTheLog) {
    window->txtURLkw->SetText(QStringLiteral("example.com"));
    window->lvKW->AddItem({"k", "1", "1", "t", "d", "l"});
    window->LogStatus(QStringLiteral("Initializing..."));
    window->cmdClear_Click();
    EXPECT_EQ(window->txtLog->Text(), QString());
    EXPECT_EQ(window->txtURLkw->Text(), QStringLiteral("example.com"));
    EXPECT_EQ(window->lvKW->ItemCount(), 1);
}

TEST_F(LogCommandsTest, ResetEmptiesInputLogAndResultsButNotProgress) {
    window->txtURLkw->SetText(QStringLiteral("example.com"));
    window->txtKeyWordkw->SetText(QStringLiteral("seo\r\ntools"));
    window->txtPagekw->SetText(QStringLiteral("3"));
    window->lvKW->AddItem({"k", "1", "1", "t", "d", "l"});
    window->LogStatus(QStringLiteral("Initializing..."));
    window->ShowProgress(50);
    window->cmdReset_Click();
    EXPECT_EQ(window->lvKW->ItemCount(), 0);
    // Only the rows go; the six columns must survive the reset.
    EXPECT_EQ(window->lvKW->ColumnCount(), 6);
    EXPECT_EQ(window->txtKeyWordkw->Text(), QString());
    EXPECT_EQ(window->txtURLkw->Text(), QString());
    // The page field returns to 10 rather than to empty, and the 3 set above proves that it
    // changed.
    EXPECT_EQ(window->txtPagekw->Text(), QStringLiteral("10"));
    EXPECT_EQ(window->txtLog->Text(), QString());
    EXPECT_EQ(window->lblPercent->Caption(), QStringLiteral("50%"));
    EXPECT_EQ(LogFile(), QByteArray("<missing>"));  // the file is not touched
}

}  // namespace
}  // namespace lumetra
