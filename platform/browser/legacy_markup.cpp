/*
 * Turns a page's body into mark-up in two halves: a script walks the DOM and writes a flat token
 * text, and the C++ code rebuilds the tags from it. DecodeBodyText undoes the base64 that the
 * script applies, and its result is the input of SerializeLegacyMarkup. End tokens carry no name,
 * so the serialiser keeps a stack of open elements to know which tag to close.
 */
#include "platform/browser/legacy_markup.h"

#include <QStringList>
#include <QStringView>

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

// The comparison is case-sensitive, so name must already be in capitals, as the serialiser makes
// it. The same holds for IsRawTextElement, while IsUrlAttribute expects small letters.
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
        // Explicit ASCII ranges, since QChar's own letter test would also accept accented letters.
        // "top-1.5" passes; "50%" does not and is quoted.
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
    // Start of the run not yet copied. For "a<b" as text, i = 1 appends "a" and "&lt;" and moves
    // from to 2; the final append adds "b".
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An empty view means that the character stays as it is.
        const QLatin1StringView entity = reference(text[i].unicode());
        if (!entity.isEmpty()) {
            out.append(text.sliced(from, i - from));
            out.append(entity);
            from = i + 1;
        }
    }
    out.append(text.sliced(from));
}

// Only the ampersand and the quote are replaced; "<" and ">" stay as they are inside a value.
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

// An element whose end token is still to come. Both flags are worked out once, at the start tag,
// and serve its text and its end.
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
    QString out;
    out.reserve(tokenText.size());  // about the mark-up's length
    std::vector<OpenElement> open;
    page::TokenCursor cursor(tokenText);
    page::Token token;
    while (cursor.NextToken(&token)) {
        switch (token.code) {
            case kElementStart: {
                const QString name = token.name.toString().toUpper();
                out += QLatin1Char('<');
                out += name;
                for (const auto& [attributeName, value] : token.attributes) {
                    const QString attribute = attributeName.toString().toLower();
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
                // Void elements are pushed too, because the script writes an end token for every
                // element. Without the entry, the end of a BR would close its parent.
                open.push_back({name, IsVoidElement(name), IsRawTextElement(name)});
                break;
            }
            case kElementEnd:
                if (!open.empty()) {
                    CloseElement(out, open.back());
                    open.pop_back();
                }
                break;
            case kText:
                // Only the innermost open element decides whether text is raw. Text directly in
                // the body has no open element and is escaped.
                if (!open.empty() && open.back().isRaw) {
                    out += token.text;
                } else {
                    AppendText(out, token.text);
                }
                break;
            case kComment:
                out += QLatin1String("<!--");
                out += token.text;
                out += QLatin1String("-->");
                break;
        }
    }
    // Closes from the innermost outwards: a list that stops inside a B within a DIV still ends in
    // "</B></DIV>".
    while (!open.empty()) {
        CloseElement(out, open.back());
        open.pop_back();
    }
    return out;
}

bool DecodeBodyText(const QString& bodyText, QString* tokenText) {
    // Strict decoding: without the abort option, Qt skips invalid characters and damaged input
    // would pass as text.
    const QByteArray::FromBase64Result utf8 = QByteArray::fromBase64Encoding(
        bodyText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // On failure tokenText keeps its old value.
    if (!utf8) {
        return false;
    }
    *tokenText = QString::fromUtf8(*utf8);
    return true;
}

}  // namespace lumetra::platform
