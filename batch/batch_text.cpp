#include "batch/batch_text.h"

#include <QStringDecoder>

namespace lumetra {

std::optional<QString> KeywordBoxText(const QByteArray& file) {
    // By default the decoder skips a byte order mark at the start.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(file);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QChar(u'\n'))) {
        text.chop(1);
    }
    return text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
}

QString ProgressLine(const RunProgress& progress) {
    return QStringLiteral("keyword %1 of %2, page %3 of %4, %5%, %6 rows")
        .arg(progress.keyword)
        .arg(progress.keywordCount)
        .arg(progress.page)
        .arg(progress.pageCount)
        .arg(progress.percent)
        .arg(progress.rows);
}

}  // namespace lumetra
