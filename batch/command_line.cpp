/*
 * Turns the argument list into one CommandLine value whose mode tells the caller what to do, and
 * builds the help text. ParseCommandLine first has SplitQtOptions set aside the arguments meant
 * for Qt, then parses the rest and tests the modes in a fixed order: help, version, stored
 * history, history window, batch run, and otherwise the mode a new CommandLine starts with. The
 * first failed check ends the parse with a usage error and its message. The option table is the
 * shared base: splitting, parsing, the repeat check and the help text loop over it.
 */
#include "batch/command_line.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace lumetra {
namespace {

// A non-null valueName does more than fill the help: it makes the parser demand a value, makes
// SplitQtOptions keep the next argument with the option, and makes a repeated option an error.
struct OptionEntry {
    const char* name;
    const char* valueName;  // nullptr for a switch
    const char* description;
};

// Every option, in the order --help lists them.
constexpr OptionEntry kOptions[] = {
    {"keywords", "FILE", "Keywords to check, one a line (UTF-8, LF or CR LF); - reads stdin."},
    {"url", "TEXT",
     "The site to look for: every link that contains TEXT is a match. Empty or "
     "left out: every result is listed."},
    {"pages", "N",
     "How many result pages to check per keyword: a whole number from 1 to 100 (default 1)."},
    {"output", "FILE",
     "Where the rows go (default -, standard output). A file is written whole or not at all: "
     "a temporary file takes its place at the end, keeping its permissions. A named pipe, a "
     "device or /dev/stdout is written as the rows come."},
    {"format", "csv|jsonl|tsv",
     "The rows' format; by default from the output's extension (.csv, .jsonl, .tsv; none: "
     "csv). Another extension needs --format."},
    {"log", "FILE", "Append the status log to FILE when the run ends, as Save Log does."},
    {"search-host", "URL",
     "The search service, http or https with a host and optional port; "
     "overrides LUMETRA_SEARCH_HOST and the build setting."},
    {"keep-going", nullptr,
     "When a keyword's page fails on its own (load error, navigated away, time-out), log it "
     "and go on with the next keyword; exit code 1 at the end. A refusal of the service "
     "always stops the run."},
    {"quiet", nullptr, "No progress on standard error."},
    {"no-history", nullptr, "Do not record this run in the rank history."},
    {"database", "URL",
     "The rank history: postgresql://user@host:5432/database (a password from the URL or "
     "~/.pgpass) or an SQLite file; overrides LUMETRA_DATABASE. Default: history.sqlite in "
     "the user's data folder."},
    {"history", nullptr,
     "Print the stored rank history, one record per check (Time, Target, Keyword, Page, "
     "Status, Reason, Position, Link), to --output in --format; with --url, --keyword and "
     "--since to choose."},
    {"keyword", "TEXT", "With --history: only this keyword."},
    {"since", "DATE", "With --history: only checks on or after DATE (2026-01-31)."},
    {"history-window", nullptr, "Open the rank history window (with --url: that target)."},
    {"help", nullptr, "Show this help and exit."},
    {"version", nullptr, "Show the version and exit."},
};

// Options that make the run one on the command line.
constexpr const char* kBatchOptions[] = {"keywords", "url",        "pages", "output",    "format",
                                         "log",      "keep-going", "quiet", "no-history"};
// Options of --history, and those it does not take.
constexpr const char* kHistoryOnlyOptions[] = {"keyword", "since"};
constexpr const char* kNotWithHistory[] = {"keywords",   "pages",      "log",           "quiet",
                                           "keep-going", "no-history", "history-window"};

// The output file and its format, as a run and --history take them: --format, else the
// output's extension (none: CSV). Empty when fine, else the error.
QString ReadOutput(const QCommandLineParser& parser, QString* output, ResultsFormat* format) {
    if (parser.isSet(QStringLiteral("output"))) {
        *output = parser.value(QStringLiteral("output"));
    }
    if (output->isEmpty()) {
        return QStringLiteral("--output needs a file name or -.");
    }
    // The extension is not consulted when --format is given, so ranks.txt with --format tsv is
    // accepted, and ranks.csv with --format tsv gets tabs.
    if (parser.isSet(QStringLiteral("format"))) {
        const std::optional<ResultsFormat> named =
            ResultsFormatNamed(parser.value(QStringLiteral("format")));
        if (!named) {
            return QStringLiteral("Unknown format '%1': use csv, jsonl or tsv.")
                .arg(parser.value(QStringLiteral("format")));
        }
        *format = *named;
    } else if (const std::optional<ResultsFormat> named = ResultsFormatOfExtension(*output)) {
        *format = *named;
    } else {
        return QStringLiteral(
                   "The extension of %1 names no format: use .csv, .jsonl or .tsv, or give "
                   "--format.")
            .arg(*output);
    }
    return {};
}

// QApplication's own options on X11: those that take a value, and switches.
constexpr const char* kQtValueOptions[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "geometry",
                                           "qwindowtitle",
                                           "title",
                                           "qwindowicon",
                                           "icon",
                                           "session",
                                           "style",
                                           "stylesheet",
                                           "display",
                                           "name",
                                           "visual",
                                           "qmljsdebugger"};
constexpr const char* kQtSwitches[] = {"reverse", "widgetcount", "sync",
                                       "nograb",  "dograb",      "testability"};
// Those Qt also takes as -name=value.
constexpr const char* kQtEqualsOptions[] = {"style", "stylesheet", "qmljsdebugger"};

// Compares whole names, case included, so style matches but styles or Style does not.
template <std::size_t N>
bool Names(const char* const (&names)[N], QStringView name) {
    return std::any_of(std::begin(names), std::end(names),
                       [name](const char* entry) { return name == QLatin1String(entry); });
}

// The whole number of pages, or nothing.
std::optional<int> PagesValue(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    QString trimmed = text;
    // Leading zeros go first so that they don't use up the nine digits the pattern allows:
    // 0000000005 becomes 5 and passes. One character always stays, so 000 becomes 0, which the
    // range test below refuses.
    while (trimmed.size() > 1 && trimmed.front() == u'0') {
        trimmed.remove(0, 1);
    }
    if (!digits.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    // At most nine digits reach this line, and 999999999 fits in an int, so the conversion cannot
    // overflow.
    const int pages = trimmed.toInt();
    return pages >= 1 && pages <= kMaxPagesOption ? std::optional<int>(pages) : std::nullopt;
}

}  // namespace

// Deals the arguments into two lists, keeping the order within each. Whatever is not recognised as
// Qt's goes to own, so that the parser gets to report misspelled options.
SplitArguments SplitQtOptions(const QStringList& arguments) {
    SplitArguments split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The first argument is the program name, which QCommandLineParser expects in front, so it
        // stays in own even if it starts with a dash. A lone - is a value, standard input or
        // output, and not an option.
        if (i == 0 || !argument.startsWith(QChar(u'-')) || argument == QStringLiteral("-")) {
            split.own << argument;
            continue;
        }
        // From -- on, everything is passed through unexamined, the -- included, so a later -style
        // is not taken for Qt's.
        if (argument == QStringLiteral("--")) {
            split.own << arguments.mid(i);
            break;
        }
        QStringView name =
            QStringView(argument).mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        // The program's own option with its value in the next argument: that value is no option.
        const bool ownWithValue =
            std::any_of(std::begin(kOptions), std::end(kOptions), [name](const OptionEntry& entry) {
                return entry.valueName && name == QLatin1String(entry.name);
            });
        // Without this step, --url -style would lose its value to Qt's list. Two dashes are
        // required since the parser reads -url as single letters. The form --url=TEXT does not
        // match here, as name then holds the = part too; it lands in own below as one argument.
        if (ownWithValue && argument.startsWith(QStringLiteral("--"))) {
            split.own << argument;
            if (i + 1 < arguments.size()) {
                split.own << arguments[++i];
            }
            continue;
        }
        const qsizetype equals = name.indexOf(u'=');
        // -style=NAME is one argument, so only the part before the = is compared. -platform=NAME
        // is not in that list and ends up in own.
        if (equals > 0 && Names(kQtEqualsOptions, name.left(equals))) {
            split.qt << argument;
        } else if (Names(kQtSwitches, name)) {
            split.qt << argument;
        } else if (Names(kQtValueOptions, name) && i + 1 < arguments.size()) {
            // Both parts move together and the value is skipped, so it is not examined as an
            // option. As the last argument, the option has no value to take and goes to own
            // instead.
            split.qt << argument << arguments[i + 1];
            ++i;
        } else {
            split.own << argument;
        }
    }
    return split;
}

// Fills a CommandLine step by step and returns at the first mode that applies or the first error.
// Look at mode before the other fields: on an error, those set so far are still filled in.
CommandLine ParseCommandLine(const QStringList& allArguments) {
    SplitArguments split = SplitQtOptions(allArguments);
    const QStringList& arguments = split.own;
    QCommandLineParser parser;
    // Long names need two dashes: -pages is read as the letters p, a, g, e and s, not as --pages.
    // Options may also follow a stray positional argument, which is then refused below.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const OptionEntry& entry : kOptions) {
        QStringList names{QString::fromLatin1(entry.name)};
        if (names.first() == QStringLiteral("help")) {
            names.prepend(QStringLiteral("h"));
        }
        // An option without a value name is a switch to QCommandLineParser. The description stays
        // empty since HelpText prints it from the table.
        parser.addOption(entry.valueName
                             ? QCommandLineOption(names, {}, QString::fromLatin1(entry.valueName))
                             : QCommandLineOption(names));
    }
    CommandLine line;
    line.qtOptions = std::move(split.qt);
    const auto fail = [&line](const QString& error) {
        line.mode = CommandLine::Mode::kUsageError;
        line.error = error;
        return line;
    };
    // parse() reports a bad option by returning false, whereas process() would print and exit
    // itself. Since this comes before the help test, --help with an unknown option gives a usage
    // error, not the help.
    if (!parser.parse(arguments)) {
        return fail(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty()) {
        return fail(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    }
    if (parser.isSet(QStringLiteral("help"))) {
        line.mode = CommandLine::Mode::kHelp;
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.mode = CommandLine::Mode::kVersion;
        return line;
    }
    // value() would return the last one given and drop the others unnoticed. Switches are left
    // out, since --quiet twice means the same as once.
    for (const OptionEntry& entry : kOptions) {
        const QString name = QString::fromLatin1(entry.name);
        if (entry.valueName && parser.values(name).size() > 1) {
            return fail(QStringLiteral("The option --%1 is given more than once.").arg(name));
        }
    }
    if (parser.isSet(QStringLiteral("search-host"))) {
        line.searchHost = parser.value(QStringLiteral("search-host"));
    }
    if (parser.isSet(QStringLiteral("database"))) {
        line.database = parser.value(QStringLiteral("database"));
    }
    // Tested before --history-window, which the list below refuses, so the two cannot be combined.
    if (parser.isSet(QStringLiteral("history"))) {
        for (const char* name : kNotWithHistory) {
            if (parser.isSet(QString::fromLatin1(name))) {
                return fail(QStringLiteral("--history prints the stored history; it does not "
                                           "take --%1.")
                                .arg(QString::fromLatin1(name)));
            }
        }
        HistoryQuery& query = line.history;
        if (parser.isSet(QStringLiteral("url"))) {
            query.url = parser.value(QStringLiteral("url"));
        }
        if (parser.isSet(QStringLiteral("keyword"))) {
            query.keyword = parser.value(QStringLiteral("keyword"));
        }
        if (parser.isSet(QStringLiteral("since"))) {
            query.since = ParseSince(parser.value(QStringLiteral("since")));
            if (!query.since) {
                return fail(QStringLiteral("--since takes a date such as 2026-01-31, not '%1'.")
                                .arg(parser.value(QStringLiteral("since"))));
            }
        }
        const QString error = ReadOutput(parser, &query.output, &query.format);
        if (!error.isEmpty()) {
            return fail(error);
        }
        line.mode = CommandLine::Mode::kHistory;
        return line;
    }
    for (const char* name : kHistoryOnlyOptions) {
        if (parser.isSet(QString::fromLatin1(name))) {
            return fail(QStringLiteral("--%1 goes with --history.").arg(QString::fromLatin1(name)));
        }
    }
    if (parser.isSet(QStringLiteral("history-window"))) {
        for (const char* name : kBatchOptions) {
            // --url counts as a batch option, but here it picks the target to show, so it is the
            // one exception.
            if (QLatin1String(name) != QLatin1String("url") &&
                parser.isSet(QString::fromLatin1(name))) {
                return fail(QStringLiteral("--history-window opens the history window; it does "
                                           "not take --%1.")
                                .arg(QString::fromLatin1(name)));
            }
        }
        if (parser.isSet(QStringLiteral("url"))) {
            line.historyTarget = parser.value(QStringLiteral("url"));
        }
        line.mode = CommandLine::Mode::kHistoryWindow;
        return line;
    }
    // One batch option is enough to ask for a run on the command line. Even --url alone does so,
    // and then fails below for lack of --keywords instead of being ignored.
    bool batch = false;
    for (const char* name : kBatchOptions) {
        batch |= parser.isSet(QString::fromLatin1(name));
    }
    // With none of them, only Qt's options, --search-host and --database can have been given, and
    // the initial mode stands.
    if (!batch) {
        return line;
    }
    if (!parser.isSet(QStringLiteral("keywords"))) {
        return fail(QStringLiteral("A run on the command line needs --keywords FILE."));
    }
    // A batch run has no window for -style or -geometry to act on, so they are refused rather than
    // ignored.
    if (!line.qtOptions.isEmpty()) {
        return fail(QStringLiteral("The option %1 is for the window; a run with --keywords "
                                   "takes none of Qt's options.")
                        .arg(line.qtOptions.first()));
    }
    BatchOptions& options = line.batch;
    options.keywords = parser.value(QStringLiteral("keywords"));
    options.url = parser.value(QStringLiteral("url"));
    if (parser.isSet(QStringLiteral("pages"))) {
        const QString text = parser.value(QStringLiteral("pages"));
        const std::optional<int> pages = PagesValue(text);
        if (!pages) {
            return fail(QStringLiteral("--pages takes a whole number from 1 to %1, not '%2'.")
                            .arg(kMaxPagesOption)
                            .arg(text));
        }
        // Stored as normalised text: 007 becomes 7.
        options.pages = QString::number(*pages);
    }
    if (options.keywords.isEmpty() || (parser.isSet(QStringLiteral("output")) &&
                                       parser.value(QStringLiteral("output")).isEmpty())) {
        return fail(QStringLiteral("--keywords and --output need a file name or -."));
    }
    const QString error = ReadOutput(parser, &options.output, &options.format);
    if (!error.isEmpty()) {
        return fail(error);
    }
    options.log = parser.value(QStringLiteral("log"));
    // value() is also empty when --log is absent, so an explicit empty name must be refused here;
    // afterwards the two could not be told apart.
    if (parser.isSet(QStringLiteral("log")) && options.log.isEmpty()) {
        return fail(QStringLiteral("--log needs a file name."));
    }
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    options.keepGoing = parser.isSet(QStringLiteral("keep-going"));
    options.noHistory = parser.isSet(QStringLiteral("no-history"));
    line.mode = CommandLine::Mode::kBatch;
    return line;
}

// Takes a plain date, meaning the start of that day in local time, or an ISO date with a time;
// gives nothing for other text.
std::optional<QDateTime> ParseSince(const QString& text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // QDate's ISO parsing also accepts text that goes on after the date. The size test keeps
    // 2026-01-31T12:00 from being cut to its day, so it reaches the date-and-time parse below.
    if (date.isValid() && text.size() == 10) {
        return date.startOfDay();
    }
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? std::optional<QDateTime>(time) : std::nullopt;
}

QString HelpText(const QString& program) {
    const QString name = QFileInfo(program).fileName();
    // One arg() call fills every %1. The option descriptions are added only afterwards, so a
    // percent sign in one would be printed as it stands.
    QString text = QStringLiteral(
                       "Usage: %1 [--search-host URL] [--database URL] [Qt's options]\n"
                       "       %1 --keywords FILE [--url TEXT] [--pages N] [--output FILE]\n"
                       "          [--format csv|jsonl|tsv] [--log FILE] [--search-host URL]\n"
                       "          [--keep-going] [--quiet] [--database URL] [--no-history]\n"
                       "       %1 --history [--url TEXT] [--keyword TEXT] [--since DATE]\n"
                       "          [--format csv|jsonl|tsv] [--output FILE] [--database URL]\n"
                       "       %1 --history-window [--url TEXT] [--database URL]\n\n"
                       "Without --keywords, opens the window. With it, checks where the site "
                       "ranks for\neach keyword without a window or display and writes the "
                       "rows (Keyword,\nPosition, Page, Title, Description, Link). Every run "
                       "is kept in the rank\nhistory unless --no-history.\n\n"
                       "Example:\n"
                       "  %1 --url example.com --keywords keywords.txt --pages 3 \\\n"
                       "      --output ranks.csv\n\n"
                       "Options:\n")
                       .arg(name);
    for (const OptionEntry& entry : kOptions) {
        QString flag = QStringLiteral("--") + QString::fromLatin1(entry.name);
        if (QLatin1String(entry.name) == QLatin1String("help")) {
            flag.prepend(QStringLiteral("-h, "));
        }
        if (entry.valueName) {
            flag += QChar(u' ') + QString::fromLatin1(entry.valueName);
        }
        text += QStringLiteral("  ") + flag + QChar(u'\n');
        // The description in lines of at most 80 columns, indented by six.
        QString row;
        for (const QString& word : QString::fromUtf8(entry.description).split(QChar(u' '))) {
            // 74 columns of text and the indent of 6 make 80. A row of 70 takes a three-letter
            // word with its space (74) but wraps before a four-letter one (75). A word longer than
            // 74 gets a line of its own, unbroken.
            if (!row.isEmpty() && row.size() + 1 + word.size() > 74) {
                text += QStringLiteral("      ") + row + QChar(u'\n');
                row.clear();
            }
            row += (row.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // The loop writes a row only when the next word overflows it, so the last row is still
        // pending here.
        text += QStringLiteral("      ") + row + QChar(u'\n');
    }
    // The variable names and exit codes are plain text here, not derived from ExitCode, so a
    // change there must be repeated by hand.
    text += QStringLiteral(
        "\nEnvironment:\n"
        "  CHROME_PATH          the Chromium to run (else chromium on PATH)\n"
        "  LUMETRA_SEARCH_HOST  the search service, as --search-host takes it\n"
        "  LUMETRA_DATABASE     the rank history, as --database takes it\n"
        "\nExit codes:\n"
        "  0  the run completed\n"
        "  1  the run was aborted (a page failed or timed out, Ctrl+C or SIGTERM; with\n"
        "     --keep-going: any keyword failed), or the rows could not be written\n"
        "  2  usage error: unknown option, bad value, missing or unreadable file, bad\n"
        "     search host, an output or log file that cannot be written, a rank history\n"
        "     that cannot be opened (PostgreSQL down, login refused)\n"
        "  3  the web browser could not be started, or it stopped\n"
        "  4  the search service refused to answer (HTTP 429 or 503, captcha, consent or\n"
        "     JavaScript wall)\n");
    return text;
}

}  // namespace lumetra
