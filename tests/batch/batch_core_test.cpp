// The pure parts of the command line and of the results files: formats, search hosts,
// options, keyword files, the progress line, terminal text, and files written whole or not
// at all.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "batch/batch_text.h"
#include "batch/command_line.h"
#include "batch/keyword_file.h"
#include "batch/search_host.h"
#include "rank/run_input.h"
#include "results/results_file.h"
#include "results/results_format.h"
#include "tests/support/qt_printers.h"

namespace lumetra {
namespace {

// Puts the program's name first, where a real argument list has it, so the options in a case begin
// at index 1. The text is read as UTF-8, so a case may hold characters outside ASCII, such as the
// three bytes of a full-width 3, which arrive as one character.
QStringList Args(std::initializer_list<const char*> list) {
    QStringList args{QStringLiteral("lumetra")};
    for (const char* a : list) {
        args << QString::fromUtf8(a);
    }
    return args;
}

// Whole records are compared byte for byte, line end included: a CSV record ends in CR LF, a TSV
// or JSON Lines record in a bare LF.
TEST(ResultsFormat, RecordsOfEachFormat) {
    const QStringList plain = {"seo tools", "5", "1", "Title", "Text", "http://a.test/"};
    // One row gathers what the formats treat differently: a comma, quotes, a tab, and all three
    // line breaks (CR LF, lone CR, lone LF). The comma in the link shows that quoting is decided
    // field by field: in CSV the link is quoted, while the plain 105 and 2 are not.
    const QStringList awkward = {
        "caf\u00E9, bar",      "105", "2", "Say \"hi\"\tnow", "line one\r\nline two\rthree\nfour",
        "http://a.test/?a=1,2"};
    // A row's fields come in the order Keyword, Position, Page, Title, Description, Link. A short
    // row is filled up with empty fields, so the empty row still gives the five commas of six
    // columns. In JSON Lines, 5 becomes a bare number, while 007 stays quoted text and keeps its
    // zeros.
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
    // The trace names the failing record, and EXPECT lets the remaining cases run. The expected
    // bytes are taken from a C string, which ends at the first NUL, so a record in the table
    // cannot hold one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(ResultsRecord(c.format, c.row), QByteArray(c.record));
    }
    // A header ends its line as the records of its format do. JSON Lines has none, since each
    // record carries the column names itself.
    EXPECT_EQ(ResultsHeader(ResultsFormat::kCsv),
              QByteArray("Keyword,Position,Page,Title,Description,Link\r\n"));
    EXPECT_EQ(ResultsHeader(ResultsFormat::kTsv),
              QByteArray("Keyword\tPosition\tPage\tTitle\tDescription\tLink\n"));
    EXPECT_TRUE(ResultsHeader(ResultsFormat::kJsonLines).isEmpty());
}

// Three lookups with different answers for the unknown. A name must match a format, in any case of
// letters, or there is no result. The lookup by path falls back to CSV, while the strict one takes
// CSV only where there is no extension at all. So ranks.txt is CSV to the second and nothing to
// the third.
TEST(ResultsFormat, NamesAndExtensions) {
    EXPECT_EQ(ResultsFormatNamed("jsonl"), ResultsFormat::kJsonLines);
    EXPECT_EQ(ResultsFormatNamed("tsv"), ResultsFormat::kTsv);
    EXPECT_EQ(ResultsFormatNamed("CSV"), ResultsFormat::kCsv);  // as the extension .CSV
    EXPECT_EQ(ResultsFormatNamed("json"), std::nullopt);
    EXPECT_EQ(ResultsFormatForPath("out/ranks.JSONL"), ResultsFormat::kJsonLines);
    EXPECT_EQ(ResultsFormatForPath("ranks.tsv"), ResultsFormat::kTsv);
    EXPECT_EQ(ResultsFormatForPath("ranks.txt"), ResultsFormat::kCsv);
    EXPECT_EQ(ResultsFormatForPath("-"), ResultsFormat::kCsv);
    // The strict form the command line uses: an extension that names no format is no CSV.
    EXPECT_EQ(ResultsFormatOfExtension("r.json"), std::nullopt);
    EXPECT_EQ(ResultsFormatOfExtension("ranks.txt"), std::nullopt);
    EXPECT_EQ(ResultsFormatOfExtension("r.Tsv"), ResultsFormat::kTsv);
    EXPECT_EQ(ResultsFormatOfExtension("/dev/stdout"), ResultsFormat::kCsv);
    EXPECT_EQ(ResultsFormatOfExtension("-"), ResultsFormat::kCsv);
}

TEST(ResultsFormat, PageTextCannotReachATerminalOrASpreadsheetAsCommands) {
    // ESC ] 0 ; title BEL sets a terminal's title; U+009B is the one-character CSI.
    const QStringList hostile = {"-k",
                                 "1",
                                 "1",
                                 QString::fromUtf8("=HYPERLINK(\"x\")\x1b]0;owned\x07"),
                                 QString::fromUtf8("@SUM(1)\x7f\xc2\x9b"
                                                   "2J"),
                                 "http://a.test/"};
    // In CSV and TSV a title or description that begins with =, @, + or - gets an apostrophe in
    // front, so that a spreadsheet shows it as text. The other columns are left alone: the keyword
    // -k and the link -x come out unchanged. Quoting comes on top of this, so the CSV title is
    // both prefixed and wrapped in quotes.
    const struct {
        ResultsFormat format;
        QStringList row;
        const char* record;
    } cases[] = {
        // Controls dropped; title and description defused; the keyword "-k" is the user's.
        {ResultsFormat::kCsv, hostile,
         "-k,1,1,\"'=HYPERLINK(\"\"x\"\")]0;owned\",'@SUM(1)2J,http://a.test/\r\n"},
        {ResultsFormat::kTsv, hostile,
         "-k\t1\t1\t'=HYPERLINK(\"x\")]0;owned\t'@SUM(1)2J\thttp://a.test/\n"},
        // JSON keeps the text exactly, every control escaped.
        {ResultsFormat::kJsonLines, hostile,
         "{\"Keyword\":\"-k\",\"Position\":1,\"Page\":1,\"Title\":\"=HYPERLINK(\\\"x\\\")"
         "\\u001b]0;owned\\u0007\",\"Description\":\"@SUM(1)\\u007f\\u009b2J\",\"Link\":"
         "\"http://a.test/\"}\n"},
        // NUL goes; a TSV field that starts with a quote is quoted as its readers expect,
        // one with a quote inside is not.
        {ResultsFormat::kTsv,
         {QString(QChar(u'\0')) + "k", "1", "1", "\"Best\" tools", "say \"hi\"", "-x"},
         "k\t1\t1\t\"\"\"Best\"\" tools\"\tsay \"hi\"\t-x\n"},
        {ResultsFormat::kCsv,
         {"k", "1", "1", "+1 tip", "-50% off", ""},
         "k,1,1,'+1 tip,'-50% off,\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(ResultsRecord(c.format, c.row), QByteArray(c.record));
    }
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
        {"http://127.0.0.1:0", nullptr},
        {"http://", nullptr},
        {"", nullptr},
        {"https://www.google .de", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QString> host = ParseSearchHost(QString::fromUtf8(c.text));
        // The optional is compared as a whole and never dereferenced, so a host refused by mistake
        // fails this case without undefined behaviour, and the loop goes on.
        if (c.host) {
            EXPECT_EQ(host, QString::fromUtf8(c.host));
        } else {
            EXPECT_EQ(host, std::nullopt);
        }
    }
}

// The arguments stand in order of precedence: the option, the environment's value, the build
// setting. The first one given decides, so a good option wins even when the environment holds
// nonsense.
TEST(SearchHost, OptionThenEnvironmentThenBuildSetting) {
    const QString build = QStringLiteral("https://www.google.com");
    EXPECT_EQ(ChooseSearchHost({}, {}, build).host, build);
    EXPECT_EQ(ChooseSearchHost({}, QString(), build).host, build);  // empty: not given
    EXPECT_EQ(ChooseSearchHost({}, QStringLiteral("http://e.test"), build).host, "http://e.test");
    EXPECT_EQ(ChooseSearchHost(QStringLiteral("http://o.test"), QStringLiteral("bad"), build).host,
              "http://o.test");
    // A bad value is not passed over in silence: the host falls back to the build setting, and the
    // error names the source to correct, here the environment variable and below the option. The x
    // fails because it has no scheme.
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
        {Args({"--keywords", "k", "--format", "CSV"}), Mode::kBatch},
        {Args({"--keywords", "k", "--output", "r.JSON"}), Mode::kUsageError},
        {Args({"--keywords", "k", "--output", "r.json", "--format", "jsonl"}), Mode::kBatch},
        {Args({"--keywords", "k", "--output", "/dev/stdout"}), Mode::kBatch},
        {Args({"--keywords", "k", "--keep-going"}), Mode::kBatch},
        // Qt's own options are the window's, as an X session manager restarts it with them.
        {Args({"-session", "1234"}), Mode::kWindow},
        {Args({"-style", "Fusion", "--search-host", "http://a.test", "-reverse"}), Mode::kWindow},
        {Args({"--platform", "offscreen", "-stylesheet=a.qss"}), Mode::kWindow},
        {Args({"--keywords", "k", "-style", "Fusion"}), Mode::kUsageError},
        {Args({"-session"}), Mode::kUsageError},  // no value: Qt leaves it, so it is unknown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.mode, c.mode);
        // The error text and the mode must agree: there is a message exactly when the mode is
        // kUsageError.
        EXPECT_EQ(line.error.isEmpty(), c.mode != Mode::kUsageError);
    }

    // One line with both ways of giving a value, with a space and with an equals sign. No --format
    // is given, so the format must come from the extension of r.JSONL, whatever its case.
    const CommandLine line = ParseCommandLine(
        Args({"--keywords", "-", "--url", "-title", "--pages", "007", "--output=r.JSONL", "--log",
              "run.log", "--search-host", "http://h.test:81", "--quiet"}));
    // A fatal check, since the batch fields below mean nothing if the line was not taken as a
    // batch run.
    ASSERT_EQ(line.mode, Mode::kBatch);
    EXPECT_EQ(line.batch.keywords, "-");
    EXPECT_EQ(line.batch.url, "-title");  // a value, though Qt has an option of that name
    // The page count is kept as text but normalised, so 007 is stored as 7.
    EXPECT_EQ(line.batch.pages, "7");
    EXPECT_EQ(line.batch.output, "r.JSONL");
    EXPECT_EQ(line.batch.format, ResultsFormat::kJsonLines);
    EXPECT_EQ(line.batch.log, "run.log");
    EXPECT_EQ(line.searchHost, "http://h.test:81");
    EXPECT_TRUE(line.batch.quiet);
    EXPECT_FALSE(line.batch.keepGoing);
    EXPECT_TRUE(line.qtOptions.isEmpty());
    // Qt's options are handed on in the order given, each with its value, so that 1234 stays next
    // to -session.
    EXPECT_EQ(ParseCommandLine(Args({"-session", "1234", "-reverse"})).qtOptions,
              (QStringList{"-session", "1234", "-reverse"}));

    // The defaults: standard output as CSV, one page, every result.
    const CommandLine defaults = ParseCommandLine(Args({"--keywords", "k", "--format", "tsv"}));
    EXPECT_EQ(defaults.batch.output, "-");
    // The explicit format wins over the CSV that the output "-" stands for by itself.
    EXPECT_EQ(defaults.batch.format, ResultsFormat::kTsv);
    EXPECT_EQ(defaults.batch.pages, "1");
    EXPECT_EQ(defaults.batch.url, "");
    EXPECT_FALSE(defaults.batch.quiet);
    // An option that was not given is nullopt and not an empty string, so that absent and given
    // can be told apart.
    EXPECT_EQ(defaults.searchHost, std::nullopt);
}

// Only plain ASCII digits are taken, and leading zeros are dropped, so 0100 passes as 100. Signs,
// spaces, fractions, exponents and the &H prefix are refused even where a lenient number parser
// would read a value. The twenty nines exceed 64 bits, so a conversion that wraps round would not
// do. The full-width 3 counts as a digit in Unicode but not here.
TEST(CommandLine, PagesIsAWholeNumberInRange) {
    const struct {
        const char* text;
        const char* pages;  // nullptr: refused
    } cases[] = {
        {"1", "1"},
        {"100", "100"},
        {"0100", "100"},
        {"0", nullptr},
        {"101", nullptr},
        {"three", nullptr},
        {"", nullptr},
        {"inf", nullptr},
        {"3x", nullptr},
        {" 3", nullptr},
        {"+3", nullptr},
        {"-1", nullptr},
        {"2.5", nullptr},
        {"1e2", nullptr},
        {"&H10", nullptr},
        {"99999999999999999999", nullptr},
        {"\xEF\xBC\x93", nullptr},  // a full-width 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CommandLine line = ParseCommandLine(Args({"--keywords", "k", "--pages", c.text}));
        if (c.pages) {
            EXPECT_EQ(line.mode, CommandLine::Mode::kBatch);
            EXPECT_EQ(line.batch.pages, c.pages);
        } else {
            EXPECT_EQ(line.mode, CommandLine::Mode::kUsageError);
            // The message repeats the text as the user typed it, not a normalised form, so 0 and
            // an empty value each show up between the quotes as they are.
            EXPECT_EQ(line.error, QStringLiteral("--pages takes a whole number from 1 to 100, "
                                                 "not '%1'.")
                                      .arg(QString::fromUtf8(c.text)));
        }
    }
}

// The program is given with its full path, but the usage line shows only the last part of it. The
// exit codes are looked for with two spaces on either side, so that a digit elsewhere in the text
// does not count as a match.
TEST(CommandLine, HelpNamesEveryOptionAndExitCode) {
    const QString help = HelpText(QStringLiteral("/usr/bin/lumetra"));
    for (const char* text : {"Usage: lumetra ", "--keywords FILE",
                             "--url TEXT",      "--pages N",
                             "--output FILE",   "--format csv|jsonl|tsv",
                             "--log FILE",      "--search-host URL",
                             "--quiet",         "--version",
                             "--keep-going",    "from 1 to 100",
                             "CHROME_PATH",     "Example:",
                             "a page failed",   "  0  ",
                             "  1  ",           "  2  ",
                             "  3  ",           "  4  the search service refused"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(text))) << text;
    }
    // No row may be wider than a terminal of 80 columns.
    for (const QString& row : help.split('\n')) {
        EXPECT_LE(row.size(), 80) << row.toStdString();
    }
}

TEST(KeywordFile, LinesBecomeTheBoxText) {
    const struct {
        // A QByteArray and not a C string, because one case holds a NUL and must give its length:
        // a, LF, b, NUL, c, LF make 6 bytes. The byte order mark is a literal of its own, since
        // the c of the next word would be read as one more hex digit.
        QByteArray file;
        // The lines are joined by CR LF with none after the last, whatever line ends the file had.
        // A line of spaces and tabs alone counts as blank, but the spaces around x are kept.
        const char* box;    // nullptr: refused
        const char* error;  // for a refusal
    } cases[] = {
        {"alpha\nbeta\n", "alpha\r\nbeta", nullptr},
        {"alpha\r\nbeta", "alpha\r\nbeta", nullptr},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9\r\n",
         "caf\u00E9", nullptr},  // a byte order mark is skipped
        // Blank lines are skipped, one or many; a line is otherwise kept as it is.
        {"a\n\nb\n\n", "a\r\nb", nullptr},
        {"\n \t\n  x \n", "  x ", nullptr},
        {"a\rb\n", "a\rb", nullptr},  // a lone CR is no line end
        {"", nullptr, "it holds no keyword"},
        {"\n", nullptr, "it holds no keyword"},
        {"\r\n\r\n", nullptr, "it holds no keyword"},
        {QByteArray("a\nb\0c\n", 6), nullptr, "line 2 holds a NUL character"},
        {"ok\ncaf\xE9\n", nullptr, "line 2 is not UTF-8 text"},  // Latin-1
        {"\xC3\n\xA9\n", nullptr, "line 1 is not UTF-8 text"},   // split at the line end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const KeywordFileText text = ParseKeywordFile(c.file);
        if (c.box) {
            EXPECT_EQ(text.error, QString());
            EXPECT_EQ(text.boxText, QString::fromUtf8(c.box));
            // The count is reported beside the text, so it must match what SplitKeywords makes of
            // that same text.
            EXPECT_EQ(text.keywords, SplitKeywords(text.boxText).size());
            // KeywordBoxText follows the same rules but gives no reason: a refused file is just
            // nullopt.
            EXPECT_EQ(KeywordBoxText(c.file), QString::fromUtf8(c.box));
        } else {
            EXPECT_EQ(text.error, QString::fromUtf8(c.error));
            EXPECT_EQ(KeywordBoxText(c.file), std::nullopt);
        }
    }
}

TEST(KeywordFile, ReadsFilesButNotWithoutLimit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("k.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("alpha\nbeta\n");
    // Closing writes out the buffered bytes before the file is read again by its name.
    file.close();
    const KeywordFileRead read = ReadKeywordFile(file.fileName(), -1);
    EXPECT_EQ(read.bytes, QByteArray("alpha\nbeta\n"));
    EXPECT_EQ(read.error, QString());
    // /dev/zero never ends and reports no useful size, so the limit has to hold while reading and
    // not only by a look at the size beforehand. The text for the missing file is the system's own
    // wording.
    const struct {
        QString path;
        const char* error;
    } cases[] = {
        {QStringLiteral("/dev/zero"), "it is larger than 1 MiB"},
        {dir.path(), "it is a folder"},
        {dir.filePath(QStringLiteral("missing.txt")), "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const KeywordFileRead refused = ReadKeywordFile(c.path, -1);
        EXPECT_EQ(refused.error, QString::fromUtf8(c.error));
        // A refusal hands out no partial content, even where bytes were read before the limit was
        // reached, and it is not reported as an interruption.
        EXPECT_TRUE(refused.bytes.isEmpty());
        EXPECT_FALSE(refused.interrupted);
    }
}

// The noun follows the number, so one result is "1 row". With a page count of 0 the page part is
// left out altogether. That last case leaves out percent and rows as well, which shows that both
// default to 0.
TEST(ProgressLine, SaysWhereTheRunIs) {
    EXPECT_EQ(ProgressLine({.keyword = 1,
                            .keywordCount = 2,
                            .page = 3,
                            .pageCount = 3,
                            .percent = 50,
                            .rows = 200}),
              "keyword 1 of 2, page 3 of 3, 50%, 200 rows");
    EXPECT_EQ(ProgressLine({.keyword = 1,
                            .keywordCount = 1,
                            .page = 1,
                            .pageCount = 1,
                            .percent = 100,
                            .rows = 1}),
              "keyword 1 of 1, page 1 of 1, 100%, 1 row");
    EXPECT_EQ(ProgressLine({.keyword = 1, .keywordCount = 1, .page = 1, .pageCount = 0}),
              "keyword 1 of 1, 0%, 0 rows");
}

TEST(TerminalText, ControlCharactersBecomeVisibleEscapes) {
    const struct {
        QString text;
        const char* shown;
    } cases[] = {
        {QStringLiteral("plain caf\u00E9 \u65E5\u672C"), "plain caf\u00E9 \u65E5\u672C"},
        {QStringLiteral("tab\there\nline\r\nend"), "tab\there\nline\r\nend"},
        {QStringLiteral("\x1b]0;owned\x07title"), "\\x1b]0;owned\\x07title"},
        {QString(QChar(u'\0')) + QStringLiteral("x\x7f"), "\\x00x\\x7f"},
        {QStringLiteral("a\rb"), "a\\x0db"},  // a lone CR would write over the line
        {QStringLiteral("\u009b2J\u00A0"), "\\u009b2J\u00A0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(TerminalText(c.text), QString::fromUtf8(c.shown));
    }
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
        // The inner block matters: its end destroys the writer without a commit, and only then is
        // the folder looked at. Even a row already flushed must not have reached the target.
        ResultsFile file(path, ResultsFormat::kCsv);
        ASSERT_TRUE(file.Open());
        file.Write({"k", "1", "1", "t", "d", "l"});
        file.Flush();
        // Not committed: the old file stays, and no temporary file is left beside it.
    }
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents\n"));
    // The same QFile is opened again further down, and opening one that is still open fails.
    old.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ranks.csv"});

    // An empty string means success. The format given decides, not the extension, so TSV goes into
    // ranks.csv. The row of two fields is filled up to six, hence the five tabs after the header.
    EXPECT_EQ(WriteResultsFile(path, ResultsFormat::kTsv, {{"k", "1"}}), QString());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), ResultsHeader(ResultsFormat::kTsv) + "k\t1\t\t\t\t\n");
}

// A target that cannot be written must show at Open, before any row is produced. The cases are a
// missing folder, a path that is itself a folder, a folder without write permission, and a
// read-only file.
TEST(ResultsFile, TargetsThatCannotBeWrittenAreRefusedAtOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    const QString readOnly = dir.filePath(QStringLiteral("read-only.csv"));
    QFile file(readOnly);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This file lies in a writable folder, where a new file could be renamed over it regardless of
    // its mode. Open must therefore heed the file's own permission too.
    ASSERT_EQ(chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const bool root = geteuid() == 0;  // root writes where permissions say no
    for (const QString& path : {dir.filePath(QStringLiteral("missing/ranks.csv")), dir.path(),
                                QString(locked + QStringLiteral("/ranks.csv")), readOnly}) {
        SCOPED_TRACE(path.toStdString());
        // Only the cases that rest on permissions are skipped for root. The missing folder and the
        // path that is a folder fail for every user.
        if (root && (path == readOnly || path.startsWith(locked))) {
            continue;
        }
        ResultsFile results(path, ResultsFormat::kCsv);
        EXPECT_FALSE(results.Open());
        EXPECT_FALSE(results.Error().isEmpty());
    }
    // Gives the folder its write permission back, so that the temporary directory can be cleared
    // even if something was created inside. The loop uses EXPECT, so a failed case still gets
    // here.
    chmod(QFile::encodeName(locked).constData(), 0755);
}

}  // namespace
}  // namespace lumetra
