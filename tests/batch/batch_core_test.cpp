// The pure parts of the command line and of the results files: formats, search hosts,
// options, keyword files, the progress line, and files written whole or not at all.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "batch/batch_text.h"
#include "batch/command_line.h"
#include "batch/search_host.h"
#include "results/results_file.h"
#include "results/results_format.h"
#include "tests/support/qt_printers.h"

namespace lumetra {
namespace {

QStringList Args(std::initializer_list<const char*> list) {
    QStringList args{QStringLiteral("lumetra")};
    for (const char* a : list) {
        args << QString::fromUtf8(a);
    }
    return args;
}

TEST(ResultsFormat, RecordsOfEachFormat) {
    const QStringList plain = {"seo tools", "5", "1", "Title", "Text", "http://a.test/"};
    const QStringList awkward = {
        "caf\u00E9, bar",      "105", "2", "Say \"hi\"\tnow", "line one\r\nline two\rthree\nfour",
        "http://a.test/?a=1,2"};
    const struct {
        ResultsFormat format;
        QStringList row;
        const char* record;
    } cases[] = {
        {ResultsFormat::kCsv, plain, "seo tools,5,1,Title,Text,http://a.test/\r\n"},
        // Commas, quotes and line breaks are quoted; quotes doubled; CR LF kept inside.
        {ResultsFormat::kCsv, awkward,
         "\"caf\xC3\xA9, bar\",105,2,\"Say \"\"hi\"\"\tnow\",\"line one\r\nline two\rthree\n"
         "four\",\"http://a.test/?a=1,2\"\r\n"},
        {ResultsFormat::kTsv, plain, "seo tools\t5\t1\tTitle\tText\thttp://a.test/\n"},
        // Each tab and line break (CR LF as one) is a space.
        {ResultsFormat::kTsv, awkward,
         "caf\xC3\xA9, bar\t105\t2\tSay \"hi\" now\tline one line two three four\t"
         "http://a.test/?a=1,2\n"},
        {ResultsFormat::kJsonLines, plain,
         "{\"Keyword\":\"seo tools\",\"Position\":5,\"Page\":1,\"Title\":\"Title\","
         "\"Description\":\"Text\",\"Link\":\"http://a.test/\"}\n"},
        {ResultsFormat::kJsonLines, awkward,
         "{\"Keyword\":\"caf\xC3\xA9, bar\",\"Position\":105,\"Page\":2,\"Title\":\"Say "
         "\\\"hi\\\"\\tnow\",\"Description\":\"line one\\r\\nline two\\rthree\\nfour\","
         "\"Link\":\"http://a.test/?a=1,2\"}\n"},
        // Control characters escaped; a number column that holds no whole number stays text;
        // missing fields are empty.
        {ResultsFormat::kJsonLines,
         {"a\x01\\", "007", "x"},
         "{\"Keyword\":\"a\\u0001\\\\\",\"Position\":\"007\",\"Page\":\"x\",\"Title\":\"\","
         "\"Description\":\"\",\"Link\":\"\"}\n"},
        {ResultsFormat::kCsv, {}, ",,,,,\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(ResultsRecord(c.format, c.row), QByteArray(c.record));
    }
    EXPECT_EQ(ResultsHeader(ResultsFormat::kCsv),
              QByteArray("Keyword,Position,Page,Title,Description,Link\r\n"));
    EXPECT_EQ(ResultsHeader(ResultsFormat::kTsv),
              QByteArray("Keyword\tPosition\tPage\tTitle\tDescription\tLink\n"));
    EXPECT_TRUE(ResultsHeader(ResultsFormat::kJsonLines).isEmpty());
}

TEST(ResultsFormat, NamesAndExtensions) {
    EXPECT_EQ(ResultsFormatNamed("jsonl"), ResultsFormat::kJsonLines);
    EXPECT_EQ(ResultsFormatNamed("tsv"), ResultsFormat::kTsv);
    EXPECT_EQ(ResultsFormatNamed("CSV"), std::nullopt);
    EXPECT_EQ(ResultsFormatNamed("json"), std::nullopt);
    EXPECT_EQ(ResultsFormatForPath("out/ranks.JSONL"), ResultsFormat::kJsonLines);
    EXPECT_EQ(ResultsFormatForPath("ranks.tsv"), ResultsFormat::kTsv);
    EXPECT_EQ(ResultsFormatForPath("ranks.txt"), ResultsFormat::kCsv);
    EXPECT_EQ(ResultsFormatForPath("-"), ResultsFormat::kCsv);
}

TEST(SearchHost, OnlyHttpAndHttpsHostsWithAPort) {
    const struct {
        const char* text;
        const char* host;  // nullptr: refused
    } cases[] = {
        {"https://www.google.de", "https://www.google.de"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"HTTPS://WWW.Example.COM", "https://www.example.com"},
        {"http://[::1]:81", "http://[::1]:81"},
        {"ftp://www.google.de", nullptr},
        {"www.google.de", nullptr},
        {"https://www.google.de/search", nullptr},
        {"https://www.google.de/?q=x", nullptr},
        {"https://www.google.de#top", nullptr},
        {"https://user:pw@www.google.de", nullptr},
        {"https://www.google.de:99999", nullptr},
        {"http://", nullptr},
        {"", nullptr},
        {"https://www.google .de", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QString> host = ParseSearchHost(QString::fromUtf8(c.text));
        if (c.host) {
            EXPECT_EQ(host, QString::fromUtf8(c.host));
        } else {
            EXPECT_EQ(host, std::nullopt);
        }
    }
}

TEST(SearchHost, OptionThenEnvironmentThenBuildSetting) {
    const QString build = QStringLiteral("https://www.google.com");
    EXPECT_EQ(ChooseSearchHost({}, {}, build).host, build);
    EXPECT_EQ(ChooseSearchHost({}, QString(), build).host, build);  // empty: not given
    EXPECT_EQ(ChooseSearchHost({}, QStringLiteral("http://e.test"), build).host, "http://e.test");
    EXPECT_EQ(ChooseSearchHost(QStringLiteral("http://o.test"), QStringLiteral("bad"), build).host,
              "http://o.test");
    const SearchHostChoice bad = ChooseSearchHost({}, QStringLiteral("file:///etc"), build);
    EXPECT_EQ(bad.host, build);
    EXPECT_TRUE(bad.error.contains("LUMETRA_SEARCH_HOST")) << bad.error.toStdString();
    EXPECT_TRUE(ChooseSearchHost(QStringLiteral("x"), {}, build).error.contains("--search-host"));
}

TEST(CommandLine, ModesAndOptions) {
    using Mode = CommandLine::Mode;
    const struct {
        QStringList args;
        Mode mode;
    } cases[] = {
        {Args({}), Mode::kWindow},
        {Args({"--search-host", "http://a.test"}), Mode::kWindow},
        {Args({"--help"}), Mode::kHelp},
        {Args({"-h"}), Mode::kHelp},
        {Args({"--version"}), Mode::kVersion},
        {Args({"--keywords", "k.txt"}), Mode::kBatch},
        {Args({"--keywords=k.txt", "--quiet"}), Mode::kBatch},
        {Args({"--bogus"}), Mode::kUsageError},
        {Args({"--keywords"}), Mode::kUsageError},       // its value is missing
        {Args({"--url", "a.test"}), Mode::kUsageError},  // batch options need --keywords
        {Args({"--keywords", "k", "--format", "xml"}), Mode::kUsageError},
        {Args({"--keywords", "k", "extra"}), Mode::kUsageError},
        {Args({"--keywords", "a", "--keywords", "b"}), Mode::kUsageError},
        {Args({"--keywords", "k", "--log", ""}), Mode::kUsageError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.error.isEmpty(), c.mode != Mode::kUsageError);
    }

    const CommandLine line = ParseCommandLine(
        Args({"--keywords", "-", "--url", "a.test", "--pages", " 3x", "--output=r.JSONL", "--log",
              "run.log", "--search-host", "http://h.test:81", "--quiet"}));
    ASSERT_EQ(line.mode, Mode::kBatch);
    EXPECT_EQ(line.batch.keywords, "-");
    EXPECT_EQ(line.batch.url, "a.test");
    EXPECT_EQ(line.batch.pages, " 3x");
    EXPECT_EQ(line.batch.output, "r.JSONL");
    EXPECT_EQ(line.batch.format, ResultsFormat::kJsonLines);
    EXPECT_EQ(line.batch.log, "run.log");
    EXPECT_EQ(line.searchHost, "http://h.test:81");
    EXPECT_TRUE(line.batch.quiet);

    // The defaults: standard output as CSV, one page, every result.
    const CommandLine defaults = ParseCommandLine(Args({"--keywords", "k", "--format", "tsv"}));
    EXPECT_EQ(defaults.batch.output, "-");
    EXPECT_EQ(defaults.batch.format, ResultsFormat::kTsv);
    EXPECT_EQ(defaults.batch.pages, "1");
    EXPECT_EQ(defaults.batch.url, "");
    EXPECT_FALSE(defaults.batch.quiet);
    EXPECT_EQ(defaults.searchHost, std::nullopt);
}

TEST(CommandLine, HelpNamesEveryOptionAndExitCode) {
    const QString help = HelpText(QStringLiteral("/usr/bin/lumetra"));
    for (const char* text :
         {"Usage: lumetra ", "--keywords FILE", "--url TEXT", "--pages TEXT", "--output FILE",
          "--format csv|jsonl|tsv", "--log FILE", "--search-host URL", "--quiet", "--version",
          "  0  ", "  1  ", "  2  ", "  3  "}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(text))) << text;
    }
    for (const QString& row : help.split('\n')) {
        EXPECT_LE(row.size(), 80) << row.toStdString();
    }
}

TEST(KeywordFile, LinesBecomeTheBoxText) {
    const struct {
        QByteArray file;
        const char* box;
    } cases[] = {
        {"alpha\nbeta\n", "alpha\r\nbeta"},
        {"alpha\r\nbeta", "alpha\r\nbeta"},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9\r\n",
         "caf\u00E9"},                     // a byte order mark is skipped
        {"a\n\nb\n\n", "a\r\n\r\nb\r\n"},  // blank lines are keywords, as in the box
        {"a\rb\n", "a\rb"},                // a lone CR is no line end
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_EQ(KeywordBoxText(c.file), QString::fromUtf8(c.box));
    }
    EXPECT_EQ(KeywordBoxText("caf\xE9\n"), std::nullopt);  // Latin-1, not UTF-8
}

TEST(ProgressLine, SaysWhereTheRunIs) {
    EXPECT_EQ(ProgressLine({.keyword = 1,
                            .keywordCount = 2,
                            .page = 3,
                            .pageCount = 3,
                            .percent = 50,
                            .rows = 200}),
              "keyword 1 of 2, page 3 of 3, 50%, 200 rows");
}

TEST(ResultsFile, WrittenWholeOrNotAtAll) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ranks.csv"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents\n");
    old.close();
    {
        ResultsFile file(path, ResultsFormat::kCsv);
        ASSERT_TRUE(file.Open());
        file.Write({"k", "1", "1", "t", "d", "l"});
        file.Flush();
        // Not committed: the old file stays, and no temporary file is left beside it.
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents\n"));
    old.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ranks.csv"});

    EXPECT_EQ(WriteResultsFile(path, ResultsFormat::kTsv, {{"k", "1"}}), QString());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), ResultsHeader(ResultsFormat::kTsv) + "k\t1\t\t\t\t\n");
}

TEST(ResultsFile, TargetsThatCannotBeWrittenAreRefusedAtOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString readOnly = dir.filePath(QStringLiteral("read-only.csv"));
    QFile file(readOnly);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const bool root = geteuid() == 0;  // root writes where permissions say no
    for (const QString& path : {dir.filePath(QStringLiteral("missing/ranks.csv")), dir.path(),
                                QString(locked + QStringLiteral("/ranks.csv")), readOnly}) {
        SCOPED_TRACE(path.toStdString());
        if (root && (path == readOnly || path.startsWith(locked))) {
            continue;
        }
        ResultsFile results(path, ResultsFormat::kCsv);
        EXPECT_FALSE(results.Open());
        EXPECT_FALSE(results.Error().isEmpty());
    }
    chmod(QFile::encodeName(locked).constData(), 0755);
}

}  // namespace
}  // namespace lumetra
