// The results list's commands in the real window (offscreen): extended selection, Ctrl+C
// as tab-separated values with the header, Ctrl+A, and Export Results... through the file
// dialog's seam.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/frmMain.h"
#include "platform/file_dialog.h"
#include "platform/system.h"
#include "tests/support/qt_printers.h"
#include "tests/support/window_fixture.h"

namespace lumetra {
namespace {

using namespace platform;

const QStringList kRows[] = {
    {"seo, tools", "1", "1", "Title \"one\"", "Line one\r\nline two", "http://a.test/"},
    {"seo, tools", "15", "1", "Caf\u00E9\ttab", "Text", "http://b.test/"},
    {"beta", "101", "2", "Third", "", "http://c.test/"},
};

class ResultsListTest : public testing::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        window->Form_Load();
        for (const QStringList& row : kRows) {
            window->lvKW->AddItem(row);
        }
    }
    void AfterWindow() override {
        SetSaveFileDialogForTesting({});
        SetReplaceQuestionForTesting({});
    }

    QAction* MenuEntry(const QString& text) const {
        for (QAction* action : window->lvKW->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // Keys as the user types them: to the focused list, through the window system.
    void PressOnTheList(Qt::Key key) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->lvKW->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->lvKW->hasFocus(); }, 5000));
        QTest::keyClick(window->lvKW, key, Qt::ControlModifier);
    }
};

TEST_F(ResultsListTest, CtrlCCopiesTheSelectedRowsWithTheHeaderCtrlASelectsAll) {
    // A click, then a Ctrl+click: two rows apart.
    auto* view = window->lvKW;
    window->FmeTab(1)->show();
    view->scrollToTop();
    const QRect first = view->visualRect(view->model()->index(0, 0));
    const QRect third = view->visualRect(view->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
    // The small list shows only the top of the third row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(third.center().x(), third.top() + 2));
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 2);

    QGuiApplication::clipboard()->clear();
    PressOnTheList(Qt::Key_C);
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(),
        QString::fromUtf8("Keyword\tPosition\tPage\tTitle\tDescription\tLink\n"
                          "seo, tools\t1\t1\tTitle \"one\"\tLine one line two\thttp://a.test/\n"
                          "beta\t101\t2\tThird\t\thttp://c.test/\n"));

    PressOnTheList(Qt::Key_A);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 3);
    EXPECT_EQ(window->ResultRows(true), (QList<QStringList>{kRows[0], kRows[1], kRows[2]}));

    // The context menu offers the same, and Export.
    ASSERT_NE(MenuEntry(QStringLiteral("&Copy")), nullptr);
    ASSERT_NE(MenuEntry(QStringLiteral("Select &All")), nullptr);
    ASSERT_NE(MenuEntry(QStringLiteral("&Export Results...")), nullptr);
    EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);
    view->clearSelection();
    MenuEntry(QStringLiteral("Select &All"))->trigger();
    MenuEntry(QStringLiteral("&Copy"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(QChar(u'\n')), 4);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ResultsListTest, ExportWritesEveryRowInTheChosenFiltersFormat) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        int filter;
        const char* written;  // the file that appears
        QByteArray firstLines;
    } cases[] = {
        {"ranks.csv", 0, "ranks.csv",
         "Keyword,Position,Page,Title,Description,Link\r\n\"seo, tools\",1,1,\"Title "
         "\"\"one\"\"\",\"Line one\r\nline two\",http://a.test/\r\n"},
        // No extension: the filter's is added.
        {"ranks", 1, "ranks.jsonl",
         "{\"Keyword\":\"seo, tools\",\"Position\":1,\"Page\":1,\"Title\":\"Title "
         "\\\"one\\\"\",\"Description\":\"Line one\\r\\nline two\",\"Link\":\"http://a.test/\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        QStringList offered;
        SetSaveFileDialogForTesting([&](const QString&, const QStringList& filters) {
            offered = filters;
            return SaveFileChoice{dir.filePath(QString::fromLatin1(c.name)),
                                  filters.value(c.filter)};
        });
        MenuEntry(QStringLiteral("&Export Results..."))->trigger();
        EXPECT_EQ(offered, (QStringList{"CSV (*.csv)", "JSON Lines (*.jsonl)"}));
        QFile file(dir.filePath(QString::fromLatin1(c.written)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.firstLines)) << bytes.toStdString();
        EXPECT_EQ(bytes.count('\n'), c.filter == 0 ? 5 : 3);  // CSV: a line break inside a field
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, QStringLiteral("Results exported."));
    }

    // Cancelled: nothing written, nothing said.
    boxes.clear();
    SetSaveFileDialogForTesting(
        [](const QString&, const QStringList&) { return SaveFileChoice{}; });
    window->lvKW_ExportResults();
    EXPECT_TRUE(boxes.isEmpty());

    // A folder that does not exist: a clear error, and the list keeps its rows.
    const QString bad = dir.filePath(QStringLiteral("missing/ranks.csv"));
    SetSaveFileDialogForTesting([&](const QString&, const QStringList& filters) {
        return SaveFileChoice{bad, filters.value(0)};
    });
    window->lvKW_ExportResults();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(
        QStringLiteral("Error: the results could not be exported to %1: ").arg(bad)))
        << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].icon, MessageIcon::Critical);
    EXPECT_EQ(window->lvKW->ItemCount(), 3);
}

// "ranks" typed where ranks.csv exists: the dialog asked about "ranks" only, so the completed
// name is asked about before the file is replaced; No brings the dialog back, and a name typed
// whole (which the dialog asked about itself) is not asked about twice.
TEST_F(ResultsListTest, ExportAsksBeforeTheCompletedNameReplacesAFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("ranks.csv"));
    const auto writeOld = [&] {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("old\n");
    };
    const auto contents = [&] {
        QFile file(existing);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    writeOld();
    QStringList typed;  // what the dialog gives, one name each time it is shown
    int shown = 0;
    SetSaveFileDialogForTesting([&](const QString&, const QStringList& filters) {
        const QString name = typed.value(shown++);
        return name.isEmpty() ? SaveFileChoice{} : SaveFileChoice{dir.filePath(name), filters[0]};
    });
    QStringList asked;
    bool replace = false;
    SetReplaceQuestionForTesting([&](const QString& caption, const QString& text) {
        asked << caption + QStringLiteral(": ") + text;
        return replace;
    });
    const QString question =
        QStringLiteral("Export Results: ranks.csv already exists.\nDo you want to replace it?");

    // No, then the dialog again, cancelled: the file stays as it was, nothing said.
    typed = {QStringLiteral("ranks")};
    window->lvKW_ExportResults();
    EXPECT_EQ(asked, QStringList{question});
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(contents(), QByteArray("old\n"));
    EXPECT_TRUE(boxes.isEmpty());

    // No, then another name: that one is written.
    asked.clear();
    shown = 0;
    typed = {QStringLiteral("ranks"), QStringLiteral("other")};
    window->lvKW_ExportResults();
    EXPECT_EQ(asked, QStringList{question});
    EXPECT_EQ(contents(), QByteArray("old\n"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("other.csv"))));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Results exported."));

    // Yes: replaced.
    for (const char* name : {"ranks", "ranks.csv"}) {
        SCOPED_TRACE(name);
        writeOld();
        asked.clear();
        boxes.clear();
        shown = 0;
        replace = true;
        typed = {QString::fromLatin1(name)};
        window->lvKW_ExportResults();
        EXPECT_EQ(asked, QString::fromLatin1(name) == QStringLiteral("ranks")
                             ? QStringList{question}
                             : QStringList{});
        EXPECT_TRUE(contents().startsWith("Keyword,Position")) << contents().toStdString();
        ASSERT_EQ(boxes.size(), 1);
    }
}

// The whole text of a very long cell is what Copy takes, however little of it the list shows.
TEST_F(ResultsListTest, CopyTakesTheWholeTextOfAVeryLongTitle) {
    window->lvKW->ClearItems();
    QStringList row = kRows[0];
    row[3] = QStringLiteral("title word ").repeated(100000);
    window->lvKW->AddItem(row);
    window->lvKW_SelectAll();
    QGuiApplication::clipboard()->clear();
    window->lvKW_Copy();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(row[3]));
}

}  // namespace
}  // namespace lumetra
