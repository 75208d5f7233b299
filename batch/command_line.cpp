#include "batch/command_line.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace lumetra {
namespace {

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
    {"help", nullptr, "Show this help and exit."},
    {"version", nullptr, "Show the version and exit."},
};

// Options that make the run one on the command line.
constexpr const char* kBatchOptions[] = {"keywords", "url", "pages",      "output",
                                         "format",   "log", "keep-going", "quiet"};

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

template <std::size_t N>
bool Names(const char* const (&names)[N], QStringView name) {
    return std::any_of(std::begin(names), std::end(names),
                       [name](const char* entry) { return name == QLatin1String(entry); });
}

// The whole number of pages, or nothing.
std::optional<int> PagesValue(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    QString trimmed = text;
    while (trimmed.size() > 1 && trimmed.front() == u'0') {
        trimmed.remove(0, 1);
    }
    if (!digits.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    const int pages = trimmed.toInt();
    return pages >= 1 && pages <= kMaxPagesOption ? std::optional<int>(pages) : std::nullopt;
}

}  // namespace

SplitArguments SplitQtOptions(const QStringList& arguments) {
    SplitArguments split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0 || !argument.startsWith(QChar(u'-')) || argument == QStringLiteral("-")) {
            split.own << argument;
            continue;
        }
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
        if (ownWithValue && argument.startsWith(QStringLiteral("--"))) {
            split.own << argument;
            if (i + 1 < arguments.size()) {
                split.own << arguments[++i];
            }
            continue;
        }
        const qsizetype equals = name.indexOf(u'=');
        if (equals > 0 && Names(kQtEqualsOptions, name.left(equals))) {
            split.qt << argument;
        } else if (Names(kQtSwitches, name)) {
            split.qt << argument;
        } else if (Names(kQtValueOptions, name) && i + 1 < arguments.size()) {
            split.qt << argument << arguments[i + 1];
            ++i;
        } else {
            split.own << argument;
        }
    }
    return split;
}

CommandLine ParseCommandLine(const QStringList& allArguments) {
    SplitArguments split = SplitQtOptions(allArguments);
    const QStringList& arguments = split.own;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const OptionEntry& entry : kOptions) {
        QStringList names{QString::fromLatin1(entry.name)};
        if (names.first() == QStringLiteral("help")) {
            names.prepend(QStringLiteral("h"));
        }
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
    for (const OptionEntry& entry : kOptions) {
        const QString name = QString::fromLatin1(entry.name);
        if (entry.valueName && parser.values(name).size() > 1) {
            return fail(QStringLiteral("The option --%1 is given more than once.").arg(name));
        }
    }
    if (parser.isSet(QStringLiteral("search-host"))) {
        line.searchHost = parser.value(QStringLiteral("search-host"));
    }
    bool batch = false;
    for (const char* name : kBatchOptions) {
        batch |= parser.isSet(QString::fromLatin1(name));
    }
    if (!batch) {
        return line;
    }
    if (!parser.isSet(QStringLiteral("keywords"))) {
        return fail(QStringLiteral("A run on the command line needs --keywords FILE."));
    }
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
        options.pages = QString::number(*pages);
    }
    if (parser.isSet(QStringLiteral("output"))) {
        options.output = parser.value(QStringLiteral("output"));
    }
    if (options.keywords.isEmpty() || options.output.isEmpty()) {
        return fail(QStringLiteral("--keywords and --output need a file name or -."));
    }
    if (parser.isSet(QStringLiteral("format"))) {
        const std::optional<ResultsFormat> format =
            ResultsFormatNamed(parser.value(QStringLiteral("format")));
        if (!format) {
            return fail(QStringLiteral("Unknown format '%1': use csv, jsonl or tsv.")
                            .arg(parser.value(QStringLiteral("format"))));
        }
        options.format = *format;
    } else if (const std::optional<ResultsFormat> format =
                   ResultsFormatOfExtension(options.output)) {
        options.format = *format;
    } else {
        return fail(QStringLiteral("The extension of %1 names no format: use .csv, .jsonl or "
                                   ".tsv, or give --format.")
                        .arg(options.output));
    }
    options.log = parser.value(QStringLiteral("log"));
    if (parser.isSet(QStringLiteral("log")) && options.log.isEmpty()) {
        return fail(QStringLiteral("--log needs a file name."));
    }
    options.quiet = parser.isSet(QStringLiteral("quiet"));
    options.keepGoing = parser.isSet(QStringLiteral("keep-going"));
    line.mode = CommandLine::Mode::kBatch;
    return line;
}

QString HelpText(const QString& program) {
    const QString name = QFileInfo(program).fileName();
    QString text = QStringLiteral(
                       "Usage: %1 [--search-host URL] [Qt's options]\n"
                       "       %1 --keywords FILE [--url TEXT] [--pages N] [--output FILE]\n"
                       "          [--format csv|jsonl|tsv] [--log FILE] [--search-host URL]\n"
                       "          [--keep-going] [--quiet]\n\n"
                       "Without --keywords, opens the window. With it, checks where the site "
                       "ranks for\neach keyword without a window or display and writes the "
                       "rows (Keyword,\nPosition, Page, Title, Description, Link).\n\n"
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
            if (!row.isEmpty() && row.size() + 1 + word.size() > 74) {
                text += QStringLiteral("      ") + row + QChar(u'\n');
                row.clear();
            }
            row += (row.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        text += QStringLiteral("      ") + row + QChar(u'\n');
    }
    text += QStringLiteral(
        "\nEnvironment:\n"
        "  CHROME_PATH          the Chromium to run (else chromium on PATH)\n"
        "  LUMETRA_SEARCH_HOST  the search service, as --search-host takes it\n"
        "\nExit codes:\n"
        "  0  the run completed\n"
        "  1  the run was aborted (a page failed or timed out, Ctrl+C or SIGTERM; with\n"
        "     --keep-going: any keyword failed), or the rows could not be written\n"
        "  2  usage error: unknown option, bad value, missing or unreadable file, bad\n"
        "     search host, an output or log file that cannot be written\n"
        "  3  the web browser could not be started, or it stopped\n"
        "  4  the search service refused to answer (HTTP 429 or 503, captcha, consent or\n"
        "     JavaScript wall)\n");
    return text;
}

}  // namespace lumetra
