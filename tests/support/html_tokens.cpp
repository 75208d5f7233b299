/*
 * Turns an HTML page into the token text of its body, closing and adding elements much as a
 * browser would. BodyTokenText walks the page once, cuts it into text, comments and tags, and
 * hands those that fall in the body to a TreeBuilder. The builder keeps a stack of open elements,
 * which decides what a new tag closes or needs around it, and appends to a single output string as
 * it goes. Text is held back until another token comes, so pieces passed one after another join.
 * Finish has to be the last call, since it closes what is still open and gives the output away.
 */
#include "tests/support/html_tokens.h"

#include "page/token_text.h"

#include <QHash>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace lumetra::testing {
namespace {

using page::kComment;
using page::kElementEnd;
using page::kElementStart;
using page::kText;

// Narrower than QChar::isSpace, which also takes the no-break space; here that character stays
// part of a name or value.
bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Compares in upper case, so callers must pass names as BodyTokenText makes them. The same holds
// for the other name tests here.
bool IsVoid(const QString& name) {
    static const QStringList kVoid = {"AREA",  "BASE", "BR",   "COL",   "EMBED",  "HR",    "IMG",
                                      "INPUT", "LINK", "META", "PARAM", "SOURCE", "TRACK", "WBR"};
    return kVoid.contains(name);
}

// Elements that a new one of these closes an open P for.
bool ClosesParagraph(const QString& name) {
    static const QStringList kBlocks = {
        "ADDRESS", "BLOCKQUOTE", "CENTER", "DIV", "DL", "FORM", "H1",  "H2",    "H3", "H4",
        "H5",      "H6",         "HR",     "LI",  "OL", "P",    "PRE", "TABLE", "UL"};
    return kBlocks.contains(name);
}

// Where a search for an open element to close stops.
bool IsScopeBoundary(const QString& name) {
    // In quirks mode a P can hold a table; a DIV in one of its cells then looks for a P to close,
    // stops at the TD and leaves the outer P open.
    static const QStringList kBoundaries = {"TABLE",  "TD",     "TH",      "CAPTION", "HTML",
                                            "BUTTON", "OBJECT", "MARQUEE", "APPLET"};
    return kBoundaries.contains(name);
}

// Character references with a closing semicolon; unknown ones stay as they are.
QString Decode(QStringView s) {
    // Looked up as written, so case counts: "&amp;" is decoded and "&AMP;" stays.
    static const QHash<QString, char16_t> kNamed = {
        {"amp", u'&'},      {"lt", u'<'},      {"gt", u'>'},      {"quot", u'"'},
        {"apos", u'\''},    {"nbsp", 0x00A0},  {"raquo", 0x00BB}, {"laquo", 0x00AB},
        {"middot", 0x00B7}, {"copy", 0x00A9},  {"reg", 0x00AE},   {"hellip", 0x2026},
        {"ndash", 0x2013},  {"mdash", 0x2014}, {"bull", 0x2022},  {"trade", 0x2122},
        {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}};
    if (!s.contains(u'&')) {
        return s.toString();
    }
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qsizetype semi = s.at(i) == u'&' ? s.indexOf(u';', i + 1) : -1;
        // Needs one to nine characters between "&" and ";", which still fits "&#x10FFFF;" with its
        // eight. A bare "&" with a distant semicolon is thus plain text.
        if (semi > i + 1 && semi - i <= 10) {
            const QStringView ref = s.sliced(i + 1, semi - i - 1);
            bool ok = false;
            uint code = 0;
            if (ref.startsWith(u"#x") || ref.startsWith(u"#X")) {
                code = ref.sliced(2).toUInt(&ok, 16);
            } else if (ref.startsWith(u'#')) {
                code = ref.sliced(1).toUInt(&ok, 10);
            } else if (const auto it = kNamed.constFind(ref.toString()); it != kNamed.cend()) {
                code = *it;
                ok = true;
            }
            if (ok && code > 0 && code <= 0x10FFFF) {
                // A code point above 0xFFFF becomes two UTF-16 units.
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                // The loop's own step then passes the semicolon, and decoded text is not read
                // again: "&amp;lt;" gives "&lt;", not "<".
                i = semi;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// The body's tree as tokens, built as the tags come.
class TreeBuilder {
  public:
    explicit TreeBuilder(bool quirks) : quirks_(quirks) {}

    // Adjacent text is one node: it is written when the next other token comes.
    void Text(const QString& text) { text_ += text; }
    void Comment(const QString& text) {
        FlushText();
        Number(kComment);
        String(text);
    }

    void Start(const QString& name, const QList<QPair<QString, QString>>& attributes) {
        // In quirks mode (the old pages have no doctype) a table goes inside an open P.
        if (ClosesParagraph(name) && !(quirks_ && name == u"TABLE")) {
            CloseInScope(QStringLiteral("P"));
        }
        if (name == u"FORM" && IsTablePart(Top())) {
            // A form straight in a table part stays empty; its end tag then closes nothing.
            Open(name, attributes);
            Close();
            return;
        }
        if (name == u"LI") {
            CloseInScope(QStringLiteral("LI"));
        }
        if (name == u"TBODY" || name == u"THEAD" || name == u"TFOOT") {
            // Leaves the TABLE on top, so the new section becomes its child and not the child of
            // an earlier section.
            CloseToTable();
        } else if (name == u"TR") {
            // For "<table><tr><td>a<tr>" the stack is TABLE, TBODY, TR, TD: the search passes the
            // TD, closes it with its row, and the new row goes into the same TBODY.
            CloseInScope(QStringLiteral("TR"));
            if (Top() == u"TABLE") {
                Open(QStringLiteral("TBODY"), {});
            }
        } else if (name == u"TD" || name == u"TH") {
            // Both are tried because either kind of cell may be open. If it is a TH, the first
            // search stops there and the second closes it.
            CloseInScope(QStringLiteral("TD"));
            CloseInScope(QStringLiteral("TH"));
            if (Top() == u"TABLE") {
                Open(QStringLiteral("TBODY"), {});
            }
            // Has to follow the TABLE test, which may just have put a TBODY on top: "<table><td>"
            // thus gives TABLE, TBODY, TR, TD.
            if (Top() == u"TBODY" || Top() == u"THEAD" || Top() == u"TFOOT") {
                Open(QStringLiteral("TR"), {});
            }
        }
        Open(name, attributes);
        if (IsVoid(name)) {
            Close();
        }
    }

    // Closes the nearest open element of that name along with everything inside it. An end tag
    // that matches nothing is dropped, apart from BR and P.
    void End(const QString& name) {
        if (IsVoid(name)) {
            if (name == u"BR") {
                Start(name, {});  // a browser reads </br> as <br>
            }
            return;
        }
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            if (open_[size_t(at)] == name) {
                while (qsizetype(open_.size()) > at) {
                    Close();
                }
                return;
            }
        }
        if (name == u"P") {
            Open(name, {});  // a browser reads a stray </p> as an empty paragraph
            Close();
        }
    }

    // Closing comes before the last flush: the first Close writes pending text inside the
    // innermost element, and the flush after the loop serves text that has no element around it.
    QString Finish() {
        while (!open_.empty()) {
            Close();
        }
        FlushText();
        return std::move(out_);
    }

  private:
    static bool IsTablePart(const QString& name) {
        return name == u"TABLE" || name == u"TBODY" || name == u"THEAD" || name == u"TFOOT" ||
               name == u"TR";
    }
    QString Top() const { return open_.empty() ? QString() : open_.back(); }

    // The items of the token text (page/token_text.h).
    void Number(qsizetype n) {
        out_ += QString::number(n);
        out_ += u';';
    }
    // The length counts UTF-16 units and comes first, so the text may itself hold ";" or ":"
    // without escaping. "BR" is written as "2:BR".
    void String(QStringView text) {
        out_ += QString::number(text.size());
        out_ += u':';
        out_ += text;
    }
    // Every other token calls this before it writes, which keeps text in page order. Empty text
    // leaves no node.
    void FlushText() {
        if (!text_.isEmpty()) {
            Number(kText);
            String(text_);
            text_.clear();
        }
    }

    // After the element number come the name, the attribute count and the pairs: <a href="x"> adds
    // "1:A1;4:href1:x". Each Open needs one Close, or the tokens no longer nest.
    void Open(const QString& name, const QList<QPair<QString, QString>>& attributes) {
        FlushText();
        Number(kElementStart);
        String(name);
        Number(attributes.size());
        for (const auto& [attribute, value] : attributes) {
            String(attribute);
            String(value);
        }
        open_.push_back(name);
    }
    // Needs an open element, as pop_back on an empty vector is undefined; callers check the stack
    // or have just called Open. The end token carries no name, so only nesting tells what it ends.
    void Close() {
        FlushText();
        Number(kElementEnd);
        open_.pop_back();
    }
    void CloseInScope(const QString& name) {
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            const QString& open = open_[size_t(at)];
            // Tested before the boundaries, because TD and TH are boundaries themselves and could
            // otherwise never be found.
            if (open == name) {
                while (qsizetype(open_.size()) > at) {
                    Close();
                }
                return;
            }
            // A row's cells lie between it and the top of the stack, so a search for TR must pass
            // them. It still stops at TABLE, which keeps an inner table from closing a row of the
            // outer one.
            if (IsScopeBoundary(open) && !(name == u"TR" && (open == u"TD" || open == u"TH"))) {
                return;
            }
        }
    }
    void CloseToTable() {
        for (qsizetype at = qsizetype(open_.size()) - 1; at >= 0; --at) {
            if (open_[size_t(at)] == u"TABLE") {
                while (qsizetype(open_.size()) > at + 1) {
                    Close();
                }
                return;
            }
        }
    }

    const bool quirks_;
    QString out_;
    // Text received but not yet written.
    QString text_;
    // Names of the elements started but not ended in out_, innermost last.
    std::vector<QString> open_;
};

}  // namespace

QString BodyTokenText(const QString& page) {
    // A browser reads CR LF and a lone CR as LF before anything else.
    QString html = page;
    // The pair goes first; replacing lone CRs before it would turn each CR LF into two line feeds.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    TreeBuilder body(
        !html.trimmed().startsWith(QStringLiteral("<!doctype html>"), Qt::CaseInsensitive));
    // Without a BODY tag, what follows the head is the body.
    const bool hasBodyTag = html.contains(QStringLiteral("<body"), Qt::CaseInsensitive);
    // Once true it stays true; until then text, comments and tags are read but not passed on.
    bool inBody = false;
    bool inHead = false;
    qsizetype i = 0;
    const qsizetype n = html.size();
    // Each branch moves i forward, and a construct that is never closed runs to the end of the
    // page, so the loop ends on broken markup too.
    while (i < n) {
        if (html.at(i) != u'<' || i + 1 >= n) {
            const qsizetype lt = html.indexOf(u'<', i + 1);
            const qsizetype end = lt < 0 ? n : lt;
            const QString text = Decode(QStringView(html).sliced(i, end - i));
            // White space alone does not start the body, so line breaks between the first tags
            // leave no text node.
            if (!inBody && !hasBodyTag && !inHead && !text.trimmed().isEmpty()) {
                inBody = true;
            }
            if (inBody) {
                body.Text(text);
            }
            i = end;
            continue;
        }
        const QChar c1 = html.at(i + 1);
        if (QStringView(html).sliced(i).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", i + 4);
            const qsizetype stop = end < 0 ? n : end;
            if (inBody) {
                body.Comment(html.sliced(i + 4, stop - i - 4));
            }
            i = end < 0 ? n : end + 3;
            continue;
        }
        if (c1 == u'!' || c1 == u'?') {
            const qsizetype end = html.indexOf(u'>', i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const bool closing = c1 == u'/';
        qsizetype p = i + (closing ? 2 : 1);
        // A "<" that starts no tag is text. Only that character is taken, and the builder joins it
        // to its neighbours: "a < b" arrives in three pieces and becomes one node.
        if (p >= n || !IsAsciiLetter(html.at(p))) {
            if (inBody) {
                body.Text(QStringLiteral("<"));
            }
            ++i;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < n && !IsSpace(html.at(p)) && html.at(p) != u'>' && html.at(p) != u'/') {
            ++p;
        }
        const QString name = html.sliced(nameStart, p - nameStart).toUpper();

        QList<QPair<QString, QString>> attributes;
        QStringList seen;
        while (p < n && html.at(p) != u'>') {
            if (IsSpace(html.at(p)) || html.at(p) == u'/') {
                ++p;
                continue;
            }
            const qsizetype attrStart = p;
            // A "/" ends the name only right before ">", so "checked/>" gives "checked".
            while (p < n && !IsSpace(html.at(p)) && html.at(p) != u'=' && html.at(p) != u'>' &&
                   !(html.at(p) == u'/' && p + 1 < n && html.at(p + 1) == u'>')) {
                ++p;
            }
            const QString attrName = html.sliced(attrStart, p - attrStart).toLower();
            while (p < n && IsSpace(html.at(p))) {
                ++p;
            }
            QString value;
            if (p < n && html.at(p) == u'=') {
                ++p;
                while (p < n && IsSpace(html.at(p))) {
                    ++p;
                }
                if (p < n && (html.at(p) == u'"' || html.at(p) == u'\'')) {
                    const qsizetype close = html.indexOf(html.at(p), p + 1);
                    const qsizetype stop = close < 0 ? n : close;
                    // A quoted value may hold spaces and ">", which is why the closing quote is
                    // searched for directly.
                    value = Decode(QStringView(html).sliced(p + 1, stop - p - 1));
                    p = close < 0 ? n : close + 1;
                } else {
                    const qsizetype valueStart = p;
                    // A "/" belongs to an unquoted value, as in href=/a/b.
                    while (p < n && !IsSpace(html.at(p)) && html.at(p) != u'>') {
                        ++p;
                    }
                    value = Decode(QStringView(html).sliced(valueStart, p - valueStart));
                }
            }
            // The first of several equal names wins. They are already in lower case, so "id=x
            // ID=y" keeps x.
            if (!seen.contains(attrName)) {
                seen.append(attrName);
                attributes.append({attrName, value});
            }
        }
        i = p < n ? p + 1 : n;

        if (name == u"HTML") {
            continue;
        }
        if (name == u"HEAD") {
            inHead = !closing && !inBody;
            continue;
        }
        if (name == u"BODY") {
            // What follows the body's end still goes into it, as in a browser.
            inBody = inBody || !closing;
            inHead = false;
            continue;
        }
        if (!inBody && !hasBodyTag && !inHead) {
            inBody = true;
        }
        // NOSCRIPT too: the browser runs scripts, so it reads their fallback as text.
        const bool raw = name == u"SCRIPT" || name == u"STYLE" || name == u"NOSCRIPT";
        qsizetype rawEnd = i;
        if (raw && !closing) {
            // Raw text up to the matching end tag.
            const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            // Found outside the body as well, so that markup quoted in a head script is skipped
            // and not read as tags.
            rawEnd = end < 0 ? n : end;
        }
        if (inBody) {
            if (closing) {
                body.End(name);
            } else {
                body.Start(name, attributes);
                if (raw) {
                    // Passed on without Decode, so "&amp;" stays as written. The end tag is left
                    // for the next turn of the loop, which closes the element through End.
                    body.Text(html.sliced(i, rawEnd - i));
                }
            }
        }
        i = rawEnd;
    }
    return body.Finish();
}

}  // namespace lumetra::testing
