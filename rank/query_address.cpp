/*
 * Builds the search address for a keyword and page. QueryTerm trims the keyword and walks its
 * UTF-16 units, AppendCodePoint turns each code point into UTF-8, and AppendByte writes each byte
 * either as it is or escaped.
 */
#include "rank/query_address.h"

#include <QChar>

namespace lumetra {
namespace {

bool IsUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// A space becomes a plus sign, so a plus in the keyword has to be escaped, as %2B, to stay
// distinct.
void AppendByte(QString& term, unsigned byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char c = static_cast<char>(byte);
    if (c == ' ') {
        term += u'+';
    } else if (byte < 0x80 && IsUnreserved(c)) {
        term += QLatin1Char(c);
    } else {
        term += u'%';
        term += QLatin1Char(kHex[byte >> 4]);
        term += QLatin1Char(kHex[byte & 0x0F]);
    }
}

// UTF-8 of the code point, each byte as it goes into the address.
void AppendCodePoint(QString& term, char32_t cp) {
    if (cp < 0x80) {
        AppendByte(term, cp);
    } else if (cp < 0x800) {
        // U+00E9 takes this branch: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9, written as %C3%A9.
        AppendByte(term, 0xC0 | (cp >> 6));
        AppendByte(term, 0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        AppendByte(term, 0xE0 | (cp >> 12));
        AppendByte(term, 0x80 | ((cp >> 6) & 0x3F));
        AppendByte(term, 0x80 | (cp & 0x3F));
    } else {
        AppendByte(term, 0xF0 | (cp >> 18));
        AppendByte(term, 0x80 | ((cp >> 12) & 0x3F));
        AppendByte(term, 0x80 | ((cp >> 6) & 0x3F));
        AppendByte(term, 0x80 | (cp & 0x3F));
    }
}

}  // namespace

QString QueryTerm(const QString& keyword) {
    // Only spaces count as the ends to remove, not other blanks.
    qsizetype first = 0;
    qsizetype last = keyword.size();
    while (first < last && keyword.at(first) == u' ') {
        ++first;
    }
    while (last > first && keyword.at(last - 1) == u' ') {
        --last;
    }
    QString term;
    // Three characters per unit covers fully escaped ASCII; other text can need more, and the
    // string then grows.
    term.reserve((last - first) * 3);
    for (qsizetype i = first; i < last; ++i) {
        const char16_t c = keyword.at(i).unicode();
        // A valid pair is one code point and uses up two units, hence the extra step of i.
        if (QChar::isHighSurrogate(c) && i + 1 < last &&
            QChar::isLowSurrogate(keyword.at(i + 1).unicode())) {
            AppendCodePoint(term, QChar::surrogateToUcs4(c, keyword.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            AppendCodePoint(term, QChar::ReplacementCharacter);  // half a pair: not text
        } else {
            AppendCodePoint(term, c);
        }
    }
    return term;
}

QString QueryAddress(const QString& host, const QString& keyword, qint32 page) {
    return QueryAddress(host, keyword, page, 100);
}

QString QueryAddress(const QString& host, const QString& keyword, qint32 page,
                     qint64 resultsPerPage) {
    const QString term = QueryTerm(keyword);
    // In 64 bits: (page - 1) * 100 does not fit 32 bits for the highest page numbers.
    const qint64 offset = (static_cast<qint64>(page) - 1) * resultsPerPage;
    // Page 1 and anything below it get the form without start. Page 3 at 10 per page gives
    // start=20, while num stays 100 whatever resultsPerPage is.
    if (offset <= 0) {
        return host + QStringLiteral("/search?hl=en&num=100&q=") + term;
    }
    return host + QStringLiteral("/search?q=") + term +
           QStringLiteral("&hl=en&num=100&lr=&start=") + QString::number(offset) +
           QStringLiteral("&sa=N");
}

}  // namespace lumetra
