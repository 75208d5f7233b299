#include "platform/browser/legacy_markup.h"

#include <QJsonValue>
#include <QStringView>

#include <vector>

namespace lumetra::platform {

// Evaluated in an isolated world, so the page's own scripts cannot change what it sees.
const char* const kBodyTokenScript = R"JS((() => {
  const root = document.body;
  if (!root) return null;
  const out = [];
  let n = root.firstChild;
  if (!n) return out;
  for (;;) {
    let descend = false;
    switch (n.nodeType) {
      case 1: {
        const a = n.attributes;
        out.push(1, n.nodeName, a.length);
        for (let i = 0; i < a.length; i++) out.push(a[i].name, a[i].value);
        if (n.firstChild !== null) descend = true; else out.push(2);
        break;
      }
      case 3: case 4: out.push(3, n.nodeValue); break;
      case 8: out.push(8, n.nodeValue); break;
    }
    if (descend) { n = n.firstChild; continue; }
    while (n.nextSibling === null) {
      n = n.parentNode;
      if (n === root || n === null) return out;
      out.push(2);
    }
    n = n.nextSibling;
  }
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

QString SerializeLegacyMarkup(const QJsonArray& tokens) {
    QString out;
    out.reserve(tokens.size() * 16);  // about the mark-up of a results page
    std::vector<OpenElement> open;
    const qsizetype count = tokens.size();
    qsizetype i = 0;
    // Missing items read as empty (an out-of-range QJsonArray::at is Undefined).
    auto text = [&](qsizetype at) { return at < count ? tokens.at(at).toString() : QString(); };

    while (i < count) {
        const int code = tokens.at(i).toInt(-1);
        if (code == kElementStart) {
            const QString name = text(i + 1).toUpper();
            const qsizetype attributes = i + 2 < count ? tokens.at(i + 2).toInteger(0) : 0;
            i += 3;
            out += QLatin1Char('<');
            out += name;
            for (qsizetype a = 0; a < attributes && i < count; ++a, i += 2) {
                const QString attribute = text(i).toLower();
                const QString value = text(i + 1);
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
            const QString value = text(i + 1);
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

}  // namespace lumetra::platform
