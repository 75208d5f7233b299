#include "tests/rank/legacy_markup.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>

#include <stdexcept>

namespace lumetra::test {
namespace {

bool IsSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsVoid(const QString& name) {
    static const QStringList kVoid = {"AREA",  "BASE", "BR",   "COL",   "EMBED",  "HR",    "IMG",
                                      "INPUT", "LINK", "META", "PARAM", "SOURCE", "TRACK", "WBR"};
    return kVoid.contains(name);
}

// Character references with a closing semicolon; unknown ones stay as they are.
QString Decode(QStringView s) {
    static const QHash<QString, char16_t> kNamed = {
        {"amp", u'&'},      {"lt", u'<'},      {"gt", u'>'},      {"quot", u'"'},
        {"apos", u'\''},    {"nbsp", 0x00A0},  {"raquo", 0x00BB}, {"laquo", 0x00AB},
        {"middot", 0x00B7}, {"copy", 0x00A9},  {"reg", 0x00AE},   {"hellip", 0x2026},
        {"ndash", 0x2013},  {"mdash", 0x2014}, {"bull", 0x2022},  {"trade", 0x2122},
        {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}};
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qsizetype semi = s.at(i) == u'&' ? s.indexOf(u';', i + 1) : -1;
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
                out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                i = semi;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

QString EscapeText(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            case 0x00A0:
                out += u"&nbsp;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString Attribute(const QString& name, const QString& value, bool hasValue) {
    if (!hasValue || value.isEmpty()) {
        return u' ' + name;
    }
    bool simple = name != u"href" && name != u"src" && name != u"action";
    for (const QChar c : value) {
        simple = simple && (IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' ||
                            c == u'_' || c == u'.');
    }
    if (simple) {
        return u' ' + name + u'=' + value;
    }
    QString quoted = value;
    quoted.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
    return u' ' + name + QStringLiteral("=\"") + quoted + u'"';
}

}  // namespace

QString LegacyBodyMarkup(const QString& html) {
    QString out;
    bool inBody = false;
    qsizetype i = 0;
    const qsizetype n = html.size();
    auto put = [&](const QString& s) {
        if (inBody) {
            out += s;
        }
    };
    while (i < n) {
        if (html.at(i) != u'<' || i + 1 >= n) {
            const qsizetype lt = html.indexOf(u'<', i + 1);
            const qsizetype end = lt < 0 ? n : lt;
            put(EscapeText(Decode(QStringView(html).sliced(i, end - i))));
            i = end;
            continue;
        }
        const QChar c1 = html.at(i + 1);
        if (QStringView(html).sliced(i).startsWith(u"<!--")) {
            const qsizetype end = html.indexOf(u"-->", i + 4);
            const qsizetype stop = end < 0 ? n : end;
            put(QStringLiteral("<!--") + html.sliced(i + 4, stop - i - 4) + QStringLiteral("-->"));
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
        if (p >= n || !IsAsciiLetter(html.at(p))) {
            put(QStringLiteral("&lt;"));
            ++i;
            continue;
        }
        const qsizetype nameStart = p;
        while (p < n && !IsSpace(html.at(p)) && html.at(p) != u'>' && html.at(p) != u'/') {
            ++p;
        }
        const QString name = html.sliced(nameStart, p - nameStart).toUpper();

        QString attributes;
        QStringList seen;
        while (p < n && html.at(p) != u'>') {
            if (IsSpace(html.at(p)) || html.at(p) == u'/') {
                ++p;
                continue;
            }
            const qsizetype attrStart = p;
            while (p < n && !IsSpace(html.at(p)) && html.at(p) != u'=' && html.at(p) != u'>' &&
                   !(html.at(p) == u'/' && p + 1 < n && html.at(p + 1) == u'>')) {
                ++p;
            }
            const QString attrName = html.sliced(attrStart, p - attrStart).toLower();
            while (p < n && IsSpace(html.at(p))) {
                ++p;
            }
            QString value;
            bool hasValue = false;
            if (p < n && html.at(p) == u'=') {
                hasValue = true;
                ++p;
                while (p < n && IsSpace(html.at(p))) {
                    ++p;
                }
                if (p < n && (html.at(p) == u'"' || html.at(p) == u'\'')) {
                    const qsizetype close = html.indexOf(html.at(p), p + 1);
                    const qsizetype stop = close < 0 ? n : close;
                    value = Decode(QStringView(html).sliced(p + 1, stop - p - 1));
                    p = close < 0 ? n : close + 1;
                } else {
                    const qsizetype valueStart = p;
                    while (p < n && !IsSpace(html.at(p)) && html.at(p) != u'>') {
                        ++p;
                    }
                    value = Decode(QStringView(html).sliced(valueStart, p - valueStart));
                }
            }
            if (!seen.contains(attrName)) {
                seen.append(attrName);
                attributes += Attribute(attrName, value, hasValue);
            }
        }
        i = p < n ? p + 1 : n;

        if (closing) {
            if (name == u"BODY" || name == u"HTML") {
                inBody = false;
            } else if (!IsVoid(name)) {
                put(QStringLiteral("</") + name + u'>');
            }
            continue;
        }
        if (name == u"BODY") {
            inBody = true;
            continue;
        }
        put(u'<' + name + attributes + u'>');
        if (name == u"SCRIPT" || name == u"STYLE") {
            // Raw text up to the matching end tag.
            const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            const qsizetype stop = end < 0 ? n : end;
            put(html.sliced(i, stop - i));
            i = stop;
        }
    }
    return out;
}

QString LegacyFixturePage(const QString& fileName) {
    QFile file(QStringLiteral(LUMETRA_FIXTURES_DIR "/serp/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read fixture " + fileName.toStdString());
    }
    return LegacyBodyMarkup(QString::fromUtf8(file.readAll()));
}

}  // namespace lumetra::test
