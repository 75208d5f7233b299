#include "rank/query_address.h"

#include <QByteArray>

namespace lumetra {
namespace {

bool IsUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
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
    const QByteArray utf8 = QStringView(keyword).mid(first, last - first).toUtf8();
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString term;
    term.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (c == ' ') {
            term += u'+';
        } else if (IsUnreserved(c)) {
            term += QLatin1Char(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            term += u'%';
            term += QLatin1Char(kHex[byte >> 4]);
            term += QLatin1Char(kHex[byte & 0x0F]);
        }
    }
    return term;
}

QString QueryAddress(const QString& host, const QString& keyword, qint32 page) {
    const QString term = QueryTerm(keyword);
    // In 64 bits: (page - 1) * 100 does not fit 32 bits for the highest page numbers.
    const qint64 offset = (static_cast<qint64>(page) - 1) * 100;
    if (offset <= 0) {
        return host + QStringLiteral("/search?hl=en&num=100&q=") + term;
    }
    return host + QStringLiteral("/search?q=") + term +
           QStringLiteral("&hl=en&num=100&lr=&start=") + QString::number(offset) +
           QStringLiteral("&sa=N");
}

}  // namespace lumetra
