#include "platform/browser/legacy_markup.h"

#include <QJsonValue>
#include <QStringView>

#include <limits>
#include <vector>

namespace lumetra::platform {

// Evaluated in an isolated world, so the page's own scripts cannot change what it sees.
const char* const kBodyTokenScript = R"JS((() => {
  const root = document.body;
  if (!root) return null;
  const out = [];
  const str = (s) => { out.push(s.length, ':', s); };
  let n = root.firstChild;
  walk: while (n !== null) {
    let descend = false;
    switch (n.nodeType) {
      case 1: {
        const a = n.attributes;
        out.push('1;');
        str(n.nodeName);
        out.push(a.length, ';');
        for (let i = 0; i < a.length; i++) { str(a[i].name); str(a[i].value); }
        if (n.firstChild !== null) descend = true; else out.push('2;');
        break;
      }
      case 3: case 4: out.push('3;'); str(n.nodeValue); break;
      case 8: out.push('8;'); str(n.nodeValue); break;
    }
    if (descend) { n = n.firstChild; continue; }
    while (n.nextSibling === null) {
      n = n.parentNode;
      if (n === root || n === null) break walk;
      out.push('2;');
    }
    n = n.nextSibling;
  }
  return new TextEncoder().encode(out.join('')).toBase64();
})())JS";

namespace {

bool IsVoidElement(const QString& name) {
    static const QStringList kVoid = {"AREA",  "BASE", "BR",   "COL",   "EMBED",  "HR",    "IMG",
                                      "INPUT", "LINK", "META", "PARAM", "SOURCE", "TRACK", "WBR"};
    return kVoid.contains(name);
}

bool IsRawTextElement(const QString& name) {
    return name == QLatin1String("SCRIPT") || name == QLatin1String("STYLE");
}

bool IsUrlAttribute(const QString& name) {
    return name == QLatin1String("href") || name == QLatin1String("src") ||
           name == QLatin1String("action");
}

bool IsBareValue(QStringView value) {
    if (value.isEmpty()) {
        return false;
    }
    for (QChar c : value) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Appends the text with the characters that need it as references: the runs between them go
// in whole.
template <typename Reference>
void AppendEscaped(QString& out, QStringView text, Reference reference) {
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QLatin1StringView entity = reference(text[i].unicode());
        if (!entity.isEmpty()) {
            out.append(text.sliced(from, i - from));
            out.append(entity);
            from = i + 1;
        }
    }
    out.append(text.sliced(from));
}

void AppendQuoted(QString& out, QStringView value) {
    out += QLatin1Char('"');
    AppendEscaped(out, value, [](char16_t c) {
        return c == u'&'   ? QLatin1StringView("&amp;")
               : c == u'"' ? QLatin1StringView("&quot;")
                           : QLatin1StringView();
    });
    out += QLatin1Char('"');
}

void AppendText(QString& out, QStringView text) {
    AppendEscaped(out, text, [](char16_t c) {
        switch (c) {
            case u'&':
                return QLatin1StringView("&amp;");
            case u'<':
                return QLatin1StringView("&lt;");
            case u'>':
                return QLatin1StringView("&gt;");
            case u'\u00A0':
                return QLatin1StringView("&nbsp;");
            default:
                return QLatin1StringView();
        }
    });
}

// One item of a token list: a number, or a text viewed in the token text.
struct Item {
    bool isNumber = false;
    qint64 number = 0;
    QStringView text;
};

// The items of a token text, up to the first malformed one.
std::vector<Item> DecodeItems(QStringView tokenText) {
    std::vector<Item> items;
    items.reserve(size_t(tokenText.size() / 8));
    const qsizetype size = tokenText.size();
    qsizetype at = 0;
    while (at < size) {
        const bool negative = tokenText[at] == u'-';
        qsizetype digitsEnd = negative ? at + 1 : at;
        qint64 value = 0;
        while (digitsEnd < size && tokenText[digitsEnd] >= u'0' && tokenText[digitsEnd] <= u'9') {
            if (value > (std::numeric_limits<qint64>::max() - 9) / 10) {
                return items;  // no list holds a number that large
            }
            value = value * 10 + (tokenText[digitsEnd].unicode() - u'0');
            ++digitsEnd;
        }
        if (digitsEnd == (negative ? at + 1 : at) || digitsEnd >= size) {
            return items;
        }
        const char16_t mark = tokenText[digitsEnd].unicode();
        if (mark == u';') {
            items.push_back({true, negative ? -value : value, {}});
            at = digitsEnd + 1;
        } else if (mark == u':' && !negative && value <= size - digitsEnd - 1) {
            items.push_back({false, 0, tokenText.sliced(digitsEnd + 1, value)});
            at = digitsEnd + 1 + value;
        } else {
            return items;
        }
    }
    return items;
}

struct OpenElement {
    QString name;
    bool isVoid;
    bool isRaw;
};

void CloseElement(QString& out, const OpenElement& element) {
    if (!element.isVoid) {
        out += QLatin1String("</");
        out += element.name;
        out += QLatin1Char('>');
    }
}

}  // namespace

QString SerializeLegacyMarkup(QStringView tokenText) {
    const std::vector<Item> tokens = DecodeItems(tokenText);
    QString out;
    out.reserve(tokenText.size());  // about the mark-up's length
    std::vector<OpenElement> open;
    const qsizetype count = qsizetype(tokens.size());
    qsizetype i = 0;
    // Missing items read as empty; a number read as a text is empty, a text read as a
    // number is no code and no count.
    auto text = [&](qsizetype at) {
        return at < count && !tokens[size_t(at)].isNumber ? tokens[size_t(at)].text : QStringView();
    };
    auto number = [&](qsizetype at, qint64 otherwise) {
        return at < count && tokens[size_t(at)].isNumber ? tokens[size_t(at)].number : otherwise;
    };

    while (i < count) {
        const qint64 code = number(i, -1);
        if (code == kElementStart) {
            const QString name = text(i + 1).toString().toUpper();
            const qint64 attributes = number(i + 2, 0);
            i += 3;
            out += QLatin1Char('<');
            out += name;
            for (qint64 a = 0; a < attributes && i < count; ++a, i += 2) {
                const QString attribute = text(i).toString().toLower();
                const QStringView value = text(i + 1);
                out += QLatin1Char(' ');
                out += attribute;
                if (IsUrlAttribute(attribute)) {
                    out += QLatin1Char('=');
                    AppendQuoted(out, value);
                } else if (value.isEmpty()) {
                    // The name alone.
                } else if (IsBareValue(value)) {
                    out += QLatin1Char('=');
                    out += value;
                } else {
                    out += QLatin1Char('=');
                    AppendQuoted(out, value);
                }
            }
            out += QLatin1Char('>');
            open.push_back({name, IsVoidElement(name), IsRawTextElement(name)});
        } else if (code == kElementEnd) {
            ++i;
            if (!open.empty()) {
                CloseElement(out, open.back());
                open.pop_back();
            }
        } else if (code == kText) {
            const QStringView value = text(i + 1);
            i += 2;
            if (!open.empty() && open.back().isRaw) {
                out += value;
            } else {
                AppendText(out, value);
            }
        } else if (code == kComment) {
            out += QLatin1String("<!--");
            out += text(i + 1);
            out += QLatin1String("-->");
            i += 2;
        } else {
            break;
        }
    }
    while (!open.empty()) {
        CloseElement(out, open.back());
        open.pop_back();
    }
    return out;
}

QString EncodeTokenText(const QJsonArray& tokens) {
    QString out;
    for (const QJsonValue& token : tokens) {
        if (token.isString()) {
            const QString text = token.toString();
            out += QString::number(text.size());
            out += QLatin1Char(':');
            out += text;
        } else if (token.isDouble() && token.toInteger(1) == token.toInteger(0)) {
            out += QString::number(token.toInteger());
            out += QLatin1Char(';');
        } else {
            // Neither a text nor a whole number: read as an empty text, as a list reads it.
            out += QLatin1String("0:");
        }
    }
    return out;
}

QString SerializeLegacyMarkup(const QJsonArray& tokens) {
    return SerializeLegacyMarkup(EncodeTokenText(tokens));
}

bool DecodeBodyText(const QString& bodyText, QString* tokenText) {
    const QByteArray::FromBase64Result utf8 = QByteArray::fromBase64Encoding(
        bodyText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!utf8) {
        return false;
    }
    *tokenText = QString::fromUtf8(*utf8);
    return true;
}

QString EncodeBodyText(const QJsonArray& tokens) {
    return QString::fromLatin1(EncodeTokenText(tokens).toUtf8().toBase64());
}

}  // namespace lumetra::platform
