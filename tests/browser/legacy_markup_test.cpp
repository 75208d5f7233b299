// The legacy serialised form, from token lists as the in-page walker produces them.
#include "platform/browser/legacy_markup.h"
#include "tests/support/token_encoding.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace lumetra::platform {
namespace {

using testing::EncodeBodyText;
using testing::EncodeTokenText;

// Token-list builders, so each case reads like the tree it stands for.
QJsonArray El(const QString& name, const QStringList& attributes, const QJsonArray& children,
              bool closed = true) {
    // Attributes come as a flat list of name, value, name, value, while the token holds the number
    // of pairs: {"class", "g"} gives 1. An element is thus its start code, name, pair count, the
    // pairs, the children's tokens and the end code. El("b", {}, Text("b")) gives kElementStart,
    // "b", 0, kText, "b", kElementEnd.
    QJsonArray out{kElementStart, name, attributes.size() / 2};
    for (const QString& a : attributes) {
        out.append(a);
    }
    for (const QJsonValue& child : children) {
        out.append(child);
    }
    // Leaving the end code off builds the unclosed elements that the malformed cases need.
    if (closed) {
        out.append(kElementEnd);
    }
    return out;
}
QJsonArray Text(const QString& text) {
    return {kText, text};
}
QJsonArray Comment(const QString& text) {
    return {kComment, text};
}
QJsonArray Cat(std::initializer_list<QJsonArray> parts) {
    QJsonArray out;
    for (const QJsonArray& part : parts) {
        for (const QJsonValue& v : part) {
            // Values are appended one by one to keep the list flat. Appending a part as a whole
            // would nest an array where the serialiser expects a code.
            out.append(v);
        }
    }
    return out;
}

TEST(LegacyMarkup, SerialisesTheLegacyForm) {
    struct Case {
        const char* what;
        QJsonArray tokens;
        QString expected;
    };
    // The expected strings pin down when quotes appear. "a-b_c.9" and "-1" stay bare, but "100%"
    // is quoted for its percent sign and "x y" for its space. An empty value normally leaves just
    // the name, as in disabled, yet an empty src still gives src="".
    const Case cases[] = {
        {"the example of the result layout",
         El("div", {"class", "g"},
            Cat({El("a", {"href", "x"}, Cat({Text("T "), El("b", {}, Text("b"))})),
                 El("br", {}, {}), El("font", {"size", "-1"}, {})})),
         "<DIV class=g><A href=\"x\">T <B>b</B></A><BR><FONT size=-1></FONT></DIV>"},
        {"bare values: letters, digits, - _ .",
         El("td", {"class", "a-b_c.9", "width", "100%", "id", "x y", "title", "ü"}, {}),
         "<TD class=a-b_c.9 width=\"100%\" id=\"x y\" title=\"ü\"></TD>"},
        {"quoted values escape & and \" only", El("p", {"title", "a&b \"c\" <d>'e'"}, {}),
         "<P title=\"a&amp;b &quot;c&quot; <d>'e'\"></P>"},
        {"href, src and action are always quoted, also when empty",
         Cat({El("a", {"href", "abc"}, {}), El("img", {"src", ""}, {}),
              El("form", {"action", "/search", "method", "GET"}, {}), El("a", {"HREF", "u"}, {})}),
         "<A href=\"abc\"></A><IMG src=\"\"><FORM action=\"/search\" method=GET></FORM>"
         "<A href=\"u\"></A>"},
        {"an empty value gives the name alone; names in small letters",
         El("input", {"disabled", "", "TYPE", "checkbox", "data-X", ""}, {}),
         "<INPUT disabled type=checkbox data-x>"},
        {"void elements have no end tag",
         Cat({El("area", {}, {}), El("base", {}, {}), El("br", {}, {}), El("col", {}, {}),
              El("embed", {}, {}), El("hr", {}, {}), El("img", {}, {}), El("input", {}, {}),
              El("link", {}, {}), El("meta", {}, {}), El("param", {}, {}), El("source", {}, {}),
              El("track", {}, {}), El("wbr", {}, {}), El("span", {}, {})}),
         "<AREA><BASE><BR><COL><EMBED><HR><IMG><INPUT><LINK><META><PARAM><SOURCE><TRACK><WBR>"
         "<SPAN></SPAN>"},
        {"text escapes & < > and no-break space, nothing else",
         El("b", {}, Text(QString::fromUtf8("a&b<c>d\u00a0e \"f\" 'g' ü"))),
         QString::fromUtf8("<B>a&amp;b&lt;c&gt;d&nbsp;e \"f\" 'g' ü</B>")},
        {"raw text inside SCRIPT and STYLE, but not below their siblings",
         Cat({El("script", {}, Text("if (a < b && c) x = '<b>';")),
              El("style", {}, Text("a > b { }")), Text("1 < 2")}),
         "<SCRIPT>if (a < b && c) x = '<b>';</SCRIPT><STYLE>a > b { }</STYLE>1 &lt; 2"},
        {"comments as they are", Cat({Comment("m"), El("p", {}, Comment(" a<b "))}),
         "<!--m--><P><!-- a<b --></P>"},
        {"foreign element names in capitals too",
         El("svg", {"viewBox", "0 0 1 1"}, El("foreignObject", {}, {})),
         "<SVG viewbox=\"0 0 1 1\"><FOREIGNOBJECT></FOREIGNOBJECT></SVG>"},
        {"empty body", {}, ""},
    };
    for (const Case& c : cases) {
        // This overload takes a token list; the one called without the testing qualifier takes
        // token text.
        EXPECT_EQ(testing::SerializeLegacyMarkup(c.tokens), c.expected) << c.what;
    }
}

TEST(LegacyMarkup, MalformedListsNeverFail) {
    struct Case {
        const char* what;
        QJsonArray tokens;
        QString expected;
    };
    // Whatever was read before the fault is kept and open elements are still closed. The cut-off
    // list announces three pairs but holds one name, so it gives a single href with an empty
    // value, then the end tag. Code 99 stops the reading, so "a" survives and the "b" after it is
    // lost. A count of -4 is taken as no attributes.
    const Case cases[] = {
        {"open elements are closed at the end", El("div", {}, El("p", {}, Text("x"), false), false),
         "<DIV><P>x</P></DIV>"},
        {"a surplus end is ignored", Cat({El("p", {}, {}), {kElementEnd, kElementEnd}, Text("t")}),
         "<P></P>t"},
        {"a cut-off attribute list", {kElementStart, "a", 3, "href"}, "<A href=\"\"></A>"},
        {"a missing text", {kText}, ""},
        {"an unknown code ends the list", Cat({Text("a"), {99, "zz"}, Text("b")}), "a"},
        {"a negative attribute count", {kElementStart, "i", -4, kElementEnd}, "<I></I>"},
        {"not a number where a code should be", {"<b>", kText, "t"}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testing::SerializeLegacyMarkup(c.tokens), c.expected) << c.what;
    }

    // A token text ends at its first malformed item; a colon, a semicolon or digits inside a
    // text are only text.
    const struct {
        const char* what;
        // A number is written as its digits and a semicolon, a text as its length, a colon and
        // then that many UTF-16 units with nothing after them. In "1;1:b0;3;7:1;2:3:x2;" the items
        // are start, "b", no attributes, text, the seven units "1;2:3:x", and end. In the last row
        // ü is one unit and the emoji a surrogate pair, which makes the length 3.
        QString tokenText;
        QString expected;
    } texts[] = {
        {"texts with the marks in them", "1;1:b0;3;7:1;2:3:x2;", "<B>1;2:3:x</B>"},
        {"a length past the end", "3;2:ok3;12:abc", "ok"},
        {"no mark after the digits", "3;2:ok3", "ok"},
        {"a letter where an item should be", "3;2:okx3;1:y", "ok"},
        {"a negative length", "3;-2:ok", ""},
        {"a number too large", "3;2:ok99999999999999999999;", "ok"},
        {"non-ASCII text counts UTF-16 units",
         QString::fromUtf8("3;3:\u00fc\U0001F600"
                           "3;1:z"),
         QString::fromUtf8("\u00fc\U0001F600z")},
    };
    for (const auto& t : texts) {
        // A faulty item costs only itself and what follows. In "3;2:ok3;12:abc" the second text
        // claims 12 units where 3 remain, so "ok" is all that comes out.
        EXPECT_EQ(SerializeLegacyMarkup(QStringView(t.tokenText)), t.expected) << t.what;
    }
    // The body text is base64 of the token text's UTF-8.
    const QJsonArray list = El("p", {"title", QString::fromUtf8("caf\u00e9")}, Text("say \"x\"\n"));
    QString decoded;
    // Fatal, because the comparisons below read what this call stored in decoded.
    ASSERT_TRUE(DecodeBodyText(EncodeBodyText(list), &decoded));
    EXPECT_EQ(decoded, EncodeTokenText(list));
    EXPECT_EQ(SerializeLegacyMarkup(QStringView(decoded)),
              QString::fromUtf8("<P title=\"caf\u00e9\">say \"x\"\n</P>"));
    // The space and the exclamation mark are outside the base64 alphabet, so decoding must report
    // failure.
    EXPECT_FALSE(DecodeBodyText("not base64!", &decoded));

    // Deep nesting is handled without recursion.
    QJsonArray deep;
    // Each round adds a start code, a name and a zero attribute count but no end code, so every
    // div sits inside the one before it and all 100000 are still open when the list ends.
    for (int i = 0; i < 100000; ++i) {
        deep.append(kElementStart);
        deep.append("div");
        deep.append(0);
    }
    // Each level gives <DIV> with 5 characters and </DIV> with 6, hence 11. The total of 1,100,000
    // is reached only if every open element is also closed.
    EXPECT_EQ(testing::SerializeLegacyMarkup(deep).size(), 100000 * 11);
}

}  // namespace
}  // namespace lumetra::platform
