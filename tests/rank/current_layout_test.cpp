// Today's results layout on the saved real pages, against the rows read off each page in a
// browser (serp-today/*/NAME.expected.tsv), and the rules that those pages do not show.
#include "rank/current_layout.h"
#include "tests/rank/legacy_markup.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace lumetra {
namespace {

const QUrl kSearchPage(QStringLiteral("https://www.google.com/search?q=test"));

// Gives the word that the expected files use for a layout, so a failed comparison prints "captcha"
// rather than a number. A value outside the cases gives "?".
std::string Name(PageLayout layout) {
    switch (layout) {
        case PageLayout::kClassic:
            return "classic";
        case PageLayout::kCurrent:
            return "current";
        case PageLayout::kCaptcha:
            return "captcha";
        case PageLayout::kConsent:
            return "consent";
        case PageLayout::kJavaScript:
            return "javascript";
    }
    return "?";
}

// An expected file: "layout<TAB>KIND", then one row a line: title, link, description (line
// breaks written as \n).
struct Expected {
    // Stays empty when the file has no layout line. Name() never returns an empty string, so the
    // layout comparison then fails.
    std::string layout;
    std::vector<LayoutResult> rows;
};

// Blank lines are skipped, so a newline at the end of the file adds no row. The layout line is
// known by its first field and not by its position.
Expected ReadExpected(const QString& path) {
    Expected expected;
    const QStringList lines = test::FixtureFile(path).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(u'\t');
        if (fields.at(0) == u"layout") {
            expected.layout = fields.at(1).toStdString();
            continue;
        }
        // An EXPECT, because the fatal ASSERT macros need a function that returns void. Reading
        // goes on after a malformed line, so the later fields are fetched with value(), which
        // gives an empty string where at() would be out of range.
        EXPECT_EQ(fields.size(), 3) << path.toStdString() << ": " << line.toStdString();
        QString description = fields.value(2);
        // The file holds a backslash and the letter n, two characters, where the reader puts a
        // carriage return and line feed. The stored "a\nb" is compared as two lines.
        description.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
        expected.rows.push_back({fields.at(0), fields.value(1), description});
    }
    return expected;
}

struct SavedPage {
    const char* path;       // under serp-today/, without ".html"
    bool placeholderLinks;  // its source replaced every link by one address
};

TEST(CurrentLayoutTest, SavedPagesGiveTheRowsReadOffThemInABrowser) {
    // A page added here needs both NAME.html and NAME.expected.tsv under serp-today/.
    const SavedPage pages[] = {
        {"2023/coffee", false},    {"2023/com-domains", false},      {"2023/dell", false},
        {"2023/domain", false},    {"2023/featured-snippet", false}, {"2023/google-100", false},
        {"2023/google", false},    {"2023/hotels-london", false},    {"2023/hotels", false},
        {"2023/matrix", false},    {"2023/no-results", false},       {"2023/paris", false},
        {"2023/recaptcha", false}, {"2026/captcha", true},           {"2026/captcha_new", true},
        {"2026/no_results", true}, {"2026/results", true},           {"2026/soft_block", true},
    };
    for (const SavedPage& saved : pages) {
        SCOPED_TRACE(saved.path);
        const QString base = QStringLiteral("serp-today/") + QLatin1String(saved.path);
        const Expected expected = ReadExpected(base + QStringLiteral(".expected.tsv"));
        const ResultsLayoutPage page = ReadResultsLayout(
            test::BodyTokenText(test::FixtureFile(base + QStringLiteral(".html"))), kSearchPage);
        EXPECT_EQ(Name(page.layout), expected.layout);
        // Fatal, because the loop below indexes page.results by the number of expected rows and
        // would run past the end of a shorter list. A mismatch ends the whole test, so the pages
        // after it are not checked in that run.
        ASSERT_EQ(page.results.size(), expected.rows.size());
        for (size_t i = 0; i < expected.rows.size(); ++i) {
            SCOPED_TRACE("row " + std::to_string(i + 1));
            EXPECT_EQ(page.results[i].title.toStdString(), expected.rows[i].title.toStdString());
            // Titles and descriptions are still compared for these pages; only the links are left
            // out.
            if (!saved.placeholderLinks) {
                EXPECT_EQ(page.results[i].link.toStdString(), expected.rows[i].link.toStdString());
            }
            EXPECT_EQ(page.results[i].description.toStdString(),
                      expected.rows[i].description.toStdString());
        }
    }
}

// The counts that the pages' own sources state, so that a wrong expected file shows.
TEST(CurrentLayoutTest, SavedPagesHoldTheirKnownCounts) {
    // Only the expected files are read here, not the pages. The test above ties the reader to
    // those files, and this one ties the files to fixed numbers.
    const std::pair<const char*, size_t> counts[] = {
        {"2023/google", 9}, {"2023/google-100", 99}, {"2023/featured-snippet", 10},
        {"2023/matrix", 8}, {"2023/no-results", 0},  {"2026/no_results", 0}};
    for (const auto& [path, count] : counts) {
        EXPECT_EQ(
            ReadExpected(QStringLiteral("serp-today/%1.expected.tsv").arg(QLatin1String(path)))
                .rows.size(),
            count)
            << path;
    }
}

// Takes the same path as the saved pages, HTML to token text to reader, for markup written inside
// a test.
ResultsLayoutPage ReadHtml(const QString& html, const QUrl& address = kSearchPage) {
    return ReadResultsLayout(test::BodyTokenText(html), address);
}

TEST(CurrentLayoutTest, LinksAreAbsoluteAndRedirectsUnwrapped) {
    const ResultsLayoutPage page = ReadHtml(QStringLiteral(
        "<div id=search><div id=rso>"
        "<div><a href=\"/url?q=https://example.com/a%3Fb%3D1&amp;sa=U\"><h3>One</h3></a></div>"
        "<div><a href=\"/url?url=https://example.org/\"><h3>Two</h3></a></div>"
        "<div><a href=\"/relative/page\"><h3>  Three <b>bold</b>\n&amp; more </h3></a>"
        "<div data-sncf=1>first line<br>second <i>line</i></div></div>"
        "<div><a "
        "href=\"https://other.example/url?q=https://not-unwrapped/\"><h3>Four</h3></a></div>"
        "</div></div><a id=pnnext href=\"/search?q=test&amp;start=10\">Next</a>"));
    ASSERT_EQ(page.layout, PageLayout::kCurrent);
    ASSERT_EQ(page.results.size(), 4u);
    EXPECT_EQ(page.results[0].link, "https://example.com/a?b=1");
    EXPECT_EQ(page.results[1].link, "https://example.org/");
    EXPECT_EQ(page.results[2].link, "https://www.google.com/relative/page");
    // Outer spaces are dropped, the newline in the heading becomes one space, and text inside
    // nested tags is kept.
    EXPECT_EQ(page.results[2].title, "Three bold & more");
    EXPECT_EQ(page.results[2].description, "first line\r\nsecond line");
    // "N/A" is what a result without a description block holds, rather than an empty string.
    EXPECT_EQ(page.results[0].description, "N/A");
    // A /url path is unwrapped only on the search host; the same path elsewhere is an ordinary
    // result link.
    EXPECT_EQ(page.results[3].link, "https://other.example/url?q=https://not-unwrapped/");
    EXPECT_EQ(page.nextPage, "https://www.google.com/search?q=test&start=10");
}

// An empty nextPage means there is no page to follow, whether the link leads to another host or is
// absent.
TEST(CurrentLayoutTest, NextPageOnlyOnTheSearchHost) {
    EXPECT_EQ(
        ReadHtml(
            QStringLiteral(
                "<div id=rso></div><a id=pnnext href=\"https://evil.example/search?q=x\">Next</a>"))
            .nextPage,
        "");
    EXPECT_EQ(ReadHtml(QStringLiteral("<div id=rso></div>")).nextPage, "");
}

// The page has no h3, so the role=heading link gives the one result. The second link has the same
// shape but sits under a data-initq element, which keeps it out of the results.
TEST(CurrentLayoutTest, RoleHeadingsStandInWhereNoH3HeadingLinkIs) {
    const ResultsLayoutPage page = ReadHtml(QStringLiteral(
        "<div id=rso><div><a href=\"https://a.example/\"><div role=heading>A</div></a></div>"
        "<div data-initq=x><a href=\"https://b.example/\"><div role=heading>Question</div></a>"
        "</div></div>"));
    ASSERT_EQ(page.results.size(), 1u);
    EXPECT_EQ(page.results[0].title, "A");
}

TEST(CurrentLayoutTest, PagesThatAreNoResultsAreNamed) {
    const struct {
        const char* what;
        QString html;
        QUrl address;
        PageLayout layout;
    } cases[] = {
        {"an address under /sorry/", QStringLiteral("<div id=rso></div>"),
         QUrl(QStringLiteral("https://www.google.com/sorry/index?continue=x")),
         PageLayout::kCaptcha},
        {"a consent host", QStringLiteral("<h1>Before you continue</h1>"),
         QUrl(QStringLiteral("https://consent.google.com/ml?continue=x")), PageLayout::kConsent},
        {"a form sent to a consent host",
         QStringLiteral(
             "<h1>Before you continue</h1><form action=\"https://consent.google.com/save\">"
             "<button>Accept all</button></form>"),
         kSearchPage, PageLayout::kConsent},
        {"no column: the legacy parser's page", QStringLiteral("<div class=g>x</div>"), kSearchPage,
         PageLayout::kClassic},
        {"only the search element", QStringLiteral("<div id=search></div>"), kSearchPage,
         PageLayout::kCurrent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Name(ReadHtml(c.html, c.address).layout), Name(c.layout)) << c.what;
    }
}

TEST(CurrentLayoutTest, MalformedTokenTextReadsUpToItsFault) {
    // Names and values in token text carry their length before a colon, as in "3:DIV". The element
    // with id rso is complete before the text breaks off, and that is enough for the current
    // layout.
    EXPECT_EQ(ReadResultsLayout(u"1;3:DIV1;2:id3:rso1;2:H3", kSearchPage).layout,
              PageLayout::kCurrent);
    // The length claims 999 characters but only three follow, so no element is read and the result
    // is the same as for empty text.
    EXPECT_EQ(ReadResultsLayout(u"1;999:DIV", kSearchPage).layout, PageLayout::kClassic);
    EXPECT_EQ(ReadResultsLayout(u"", kSearchPage).layout, PageLayout::kClassic);
}

}  // namespace
}  // namespace lumetra
