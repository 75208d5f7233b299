// ParseResultsPage: the layout rules on small pages, the saved real pages, and random pages
// against the plain reference algorithm.
#include "rank/results_page_parser.h"
#include "tests/rank/legacy_markup.h"
#include "tests/rank/reference_parser.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <random>

namespace lumetra {
namespace {

struct Parsed {
    QStringList links, titles, descriptions;
    bool operator==(const Parsed&) const = default;
};

Parsed Parse(const QString& page) {
    // Start from stale lists: the parser must replace them whole.
    Parsed p{{"old", "old"}, {"old"}, {"old", "old", "old"}};
    ParseResultsPage(page, p.links, p.titles, p.descriptions);
    return p;
}

Parsed Reference(const QString& page) {
    Parsed p;
    test::ReferenceParseResultsPage(page, p.links, p.titles, p.descriptions);
    return p;
}

void PrintTo(const Parsed& p, std::ostream* os) {
    *os << "links ";
    PrintTo(p.links, os);
    *os << " titles ";
    PrintTo(p.titles, os);
    *os << " descriptions ";
    PrintTo(p.descriptions, os);
}

// A well-formed block in the legacy mark-up; `tail` stands for the five characters before
// "<SPAN class=a" that are not part of the snippet.
QString Block(const QString& link, const QString& title, const QString& snippet) {
    return "<DIV class=g><H2 class=r><A href=\"" + link + "\" class=l>" + title +
           "</A></H2><TABLE><TR><TD class=j><FONT size=-1>" + snippet +
           " - 1k<SPAN class=a>www.site/ - 7k - </SPAN></FONT></TD></TR></TABLE></DIV>";
}

struct Case {
    const char* name;
    QString page;
    Parsed expected;
};

const QStringList kEmpty{QString()};

TEST(ParseResultsPage, LayoutRules) {
    const Case cases[] = {
        {"empty page", "", {kEmpty, kEmpty, kEmpty}},
        {"no block start", "<P class=g><A href=\"x\">t</A></P>", {kEmpty, kEmpty, kEmpty}},
        {"the classic block",
         "<DIV class=g><A href=\"x\">A<B>B</B>C</A><FONT size=-1>one<BR>two12345<SPAN class=a>",
         {{"x"}, {"ABC"}, {"one\r\ntwo"}}},
        {"block start in any letter case",
         "<div CLASS=G><a href=\"x\">t</a><font SIZE=-1>d12345<span CLASS=A>",
         {{"x"}, {"t"}, {"d"}}},
        {"quoted value or further attribute is no block start",
         "<DIV class=\"g\"><A href=\"1\">1</A><DIV class=g style=x><A href=\"2\">2</A>",
         {kEmpty, kEmpty, kEmpty}},
        {"only capital bold and line-break tags are rewritten",
         Block("x", "a<b>b</b><B>c</B>", "<b>d</b><br><B>e</B><BR>f"),
         {{"x"}, {"a<b>b</b>c"}, {"<b>d</b><br>e\r\nf"}}},
        {"bold tags go first, then line breaks, each in one pass",
         Block("x", "<<B>B>", "<B<B>R>|<</B>/B>"),
         {{"x"}, {"<B>"}, {"\r\n|</B>"}}},
        {"references, other tags and blanks stay",
         Block("a?b=1&amp;c=2", " A &amp; <I>B</I> ", " x\ty "),
         {{"a?b=1&amp;c=2"}, {" A &amp; <I>B</I> "}, {" x\ty "}}},
        {"a further span in the snippet gives N/A",
         Block("1", "t", "a <span class=f>b</span>") + Block("2", "u", "<SPAN>c</SPAN>") +
             Block("3", "v", "d"),
         {{"1", "2", "3"}, {"t", "u", "v"}, {"N/A", "N/A", "d"}}},
        {"five characters or fewer before the span marker give no snippet",
         "<DIV class=g><A href=\"1\">t</A><FONT size=-1>12345<SPAN class=a>"
         "<DIV class=g><A href=\"2\">u</A><FONT size=-1>x12345<SPAN class=a>",
         {{"1", "2"}, {"t", "u"}, {"", "x"}}},
        {"no span marker after the snippet gives no snippet",
         "<DIV class=g><A href=\"1\">t</A><FONT size=-1>words",
         {{"1"}, {"t"}, kEmpty}},
        {"a block without a snippet takes the next one's",
         "<DIV class=g><A href=\"1\">t</A></DIV>" + Block("2", "u", "d"),
         {{"1", "2"}, {"t", "u"}, {"d", "d"}}},
        {"the next block is looked for from the link on",
         "<DIV class=g><A href=\"1\">t</A><FONT size=-1>a<DIV class=g><A href=\"2\">u</A>b12345"
         "<SPAN class=a>",
         {{"1", "2"}, {"t", "u"}, {"a<DIV class=g><A href=\"2\">u</A>b", ""}}},
        {"the link marker is exact",
         "<DIV class=g><A HREF=\"1\">t</A><A href='2'>u</A><A href=\"3\">v</A>",
         {{"3"}, {"v"}, kEmpty}},
        {"title end in any letter case, link in place",
         "<DIV class=g><A class=l href=\"x\" id=y>t</a>",
         {{"x"}, {"t"}, kEmpty}},
        {"no link after the block start: an empty entry and the scan ends",
         Block("1", "t", "d") + "<DIV class=g>no link here",
         {{"1", ""}, {"t", ""}, {"d", ""}}},
        {"a link before the block start is not taken",
         "<A href=\"z\">z</A><DIV class=g>",
         {kEmpty, kEmpty, kEmpty}},
        {"no closing quote: link and later fields empty",
         "<DIV class=g><A href=\"x>t</A><FONT size=-1>d12345<SPAN class=a>",
         {kEmpty, kEmpty, kEmpty}},
        {"no end of the title: title and snippet empty",
         "<DIV class=g><A href=\"x\">t<FONT size=-1>d12345<SPAN class=a>",
         {{"x"}, kEmpty, kEmpty}},
        {"no end of the opening tag", "<DIV class=g><A href=\"x\"", {{"x"}, kEmpty, kEmpty}},
        {"markers cut short by the end of the page",
         "<DIV class=g><A href=\"x\">t</A><FONT size=-1>abcdef<SPAN clas",
         {{"x"}, {"t"}, kEmpty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.page), c.expected);
        EXPECT_EQ(Reference(c.page), c.expected);
    }
}

// The count tells a page without any block from a page whose one block has empty fields.
TEST(ParseResultsPage, CountsTheBlocksItFound) {
    const struct {
        const char* name;
        QString page;
        qsizetype blocks;
    } cases[] = {
        {"empty page", "", 0},
        {"a page of another kind", "<P>Before you continue</P><FORM action=x></FORM>", 0},
        {"one block", Block("http://a/", "A", "a"), 1},
        {"a block with empty fields", "<DIV class=g><A href=\"\"></A></DIV>", 1},
        {"a block start without a link", "<DIV class=g>no link at all", 1},
        {"three blocks", Block("1", "1", "1") + Block("2", "2", "2") + Block("3", "3", "3"), 3},
    };
    for (const auto& c : cases) {
        QStringList links, titles, descriptions;
        EXPECT_EQ(ParseResultsPage(c.page, links, titles, descriptions), c.blocks) << c.name;
        EXPECT_EQ(links.size(), std::max<qsizetype>(c.blocks, 1)) << c.name;
    }
}

TEST(ParseResultsPage, HundredBlocksGiveHundredEntries) {
    QString page;
    for (int i = 0; i < 100; ++i) {
        page += Block(QString::number(i), "t", "d");
    }
    const Parsed p = Parse(page);
    ASSERT_EQ(p.links.size(), 100);
    EXPECT_EQ(p.links.first(), "0");
    EXPECT_EQ(p.links.last(), "99");
    EXPECT_EQ(p.titles.size(), 100);
    EXPECT_EQ(p.descriptions.size(), 100);
}

// Snippets that all run on to one span marker at the end of the page would need memory in the
// square of the page size; the entries stop at their budget, and both algorithms agree.
TEST(ParseResultsPage, OverlappingSnippetsStayWithinBudget) {
    QString page;
    for (int i = 0; i < 400; ++i) {
        page += "<DIV class=g><A href=\"u\">t</A><FONT size=-1>d";
    }
    page += "12345<SPAN class=a>";
    const Parsed p = Parse(page);
    ASSERT_EQ(p.descriptions.size(), 400);
    qsizetype total = 0;
    for (const QStringList* list : {&p.links, &p.titles, &p.descriptions}) {
        for (const QString& s : *list) {
            total += s.size();
        }
    }
    EXPECT_LE(total, ResultsOutputBudget(page.size()));
    EXPECT_EQ(p.descriptions.first().size(), page.size() - page.indexOf("<FONT") - 14 - 19);
    EXPECT_EQ(p, Reference(page));
}

// Snippets that all hold a span give "N/A" each, also when they all run on to one span marker
// at the end of the page: the budget is charged with "N/A", not with the cut. A span that
// appears only once the bold tags are gone needs the snippet read, which the reading limit
// allows on all but such contrived pages.
TEST(ParseResultsPage, OverlappingSnippetsWithSpansAreEachNA) {
    const struct {
        QString nested;
        int blocks;
    } pages[] = {{"<span>d", 4000}, {"<SpAn class=f>d", 4000}, {"<<B>SPAN>d", 20}};
    for (const auto& [nested, blocks] : pages) {
        SCOPED_TRACE(nested.toStdString());
        QString page;
        for (int i = 0; i < blocks; ++i) {
            page += "<DIV class=g><A href=\"u\">t</A><FONT size=-1>" + nested;
        }
        page += "12345<SPAN class=a>";
        const Parsed p = Parse(page);
        ASSERT_EQ(p.descriptions.size(), blocks);
        EXPECT_EQ(p.descriptions.count("N/A"), blocks);
        if (blocks < 100) {
            EXPECT_EQ(p, Reference(page));  // the reference is quadratic on such pages
        }
    }
}

// Pages whose titles or snippets all run on to one end marker, built from random pieces that
// rewriting shrinks or that form a span once the bold tags are gone: both limits are reached,
// and the parser still agrees with the reference.
TEST(ParseResultsPage, NestedFieldsAtTheLimitsMatchReference) {
    const QStringList pieces = {"<B>",     "</B>", "<BR>",   "<",   "/",        "B>",
                                "</<B>B>", "x",    "\u017F", "<b>", "<<B>span", "<span"};
    std::mt19937 rng(20260318);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 4; ++round) {
        const bool nestedTitles = round % 2 == 0;
        // Without the span pieces, the nested snippets are read until the limit.
        std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - (round < 2 ? 1 : 3));
        const auto filler = [&] {
            QString text;
            for (int k = length(rng); k > 0; --k) {
                text += pieces.at(pick(rng));
            }
            return text;
        };
        QString page;
        for (int i = 0; i < 200; ++i) {
            page += "<div class=g><a href=\"" + QString::number(i) + "\">" + filler();
            if (!nestedTitles) {
                page += "</a>";
            }
            page += "<font size=-1>" + filler();
        }
        page += "</A>12345<SPAN class=a>";
        const Parsed p = Parse(page);
        ASSERT_EQ(p.links.size(), 200);
        ASSERT_EQ(p, Reference(page));
    }
}

// The markers are ASCII: a character of the page equals one of their letters, case ignored,
// exactly when the two fold to the same character.
TEST(ParseResultsPage, MarkerLettersFoldAsInFullCaseFolding) {
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            const QChar c(static_cast<char16_t>(u));
            for (const char16_t marker : {letter, char16_t(letter - 0x20)}) {
                ASSERT_EQ(SameIgnoringCase(c, marker),
                          c.toCaseFolded() == QChar(marker).toCaseFolded())
                    << int(u) << " " << char(marker);
            }
        }
    }
}

struct Fixture {
    const char* file;
    qsizetype entries;
    const char* firstLink;
    const char* firstTitle;
};

TEST(ParseResultsPage, SavedRealPages) {
    const Fixture fixtures[] = {
        // The first link marker after the block start belongs to a prefetch LINK element, so
        // the title runs from that tag's end over the heading's own anchor.
        {"2007-03-python-num100.html", 85, "http://www.python.org/",
         "<H2 class=r><A href=\"http://www.python.org/\" class=l>"
         "Python Programming Language -- Official Website"},
        {"2008-07-ruby.html", 9, "http://www.ruby-lang.org/", "<EM>Ruby</EM> Programming Language"},
        {"2003-08-us-senate.html", 1, "", ""},
        {"2009-03-timetaken.html", 1, "", ""},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        const QString page = test::LegacyFixturePage(f.file);
        ASSERT_FALSE(page.isEmpty());
        const Parsed p = Parse(page);
        EXPECT_EQ(p.links.size(), f.entries);
        EXPECT_EQ(p.links.first(), f.firstLink);
        EXPECT_EQ(p.titles.first(), f.firstTitle);
        EXPECT_EQ(p, Reference(page));
    }
}

// Random pages built from the markers, their near misses and stray characters: the parser
// agrees with the reference, its lists are of one length of at least 1, and it never makes
// more entries than there are block starts.
TEST(ParseResultsPage, RandomPagesMatchReference) {
    const QStringList pieces = {
        "<div class=g>",
        "<DIV class=g>",
        "<DiV ClAsS=G>",
        "<div class=g ",
        "href=\"",
        "href=",
        "\"",
        ">",
        "<",
        "</A>",
        "</a>",
        "<FONT size=-1>",
        "<font SIZE=-1>",
        "<SPAN class=a>",
        "<span class=A",
        "<SPAN",
        "<span",
        "<B>",
        "</B>",
        "<BR>",
        "<b>",
        "x",
        "yz",
        " ",
        "12345",
        "\r\n",
        QString(QChar(0x017F)),
        QString(QChar(0x212A)),
        "<\u017Fpan class=a>",
        "<div cla\u017Fs=g>",
        "<FONT \u017Fize=-1>",
        "<\u0130>",
        QString(QChar(0xD800)),
        "&amp;",
    };
    std::mt19937 rng(20070319);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 300);
    for (int round = 0; round < 2000; ++round) {
        QString page;
        for (int k = length(rng); k > 0; --k) {
            page += pieces.at(pick(rng));
        }
        const Parsed p = Parse(page);
        ASSERT_EQ(p, Reference(page)) << page.toStdString();
        ASSERT_GE(p.links.size(), 1);
        ASSERT_EQ(p.titles.size(), p.links.size());
        ASSERT_EQ(p.descriptions.size(), p.links.size());
        ASSERT_LE(p.links.size(), std::max<qsizetype>(1, page.count(QStringLiteral("<div class=g>"),
                                                                    Qt::CaseInsensitive)));
    }
}

}  // namespace
}  // namespace lumetra
