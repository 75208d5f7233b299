/*
 * Makes strings for the batch run with three independent functions that share no state: a keyword
 * file's box text, a one-line progress report, and terminal output with control characters spelled
 * out.
 */
#include "batch/batch_text.h"

#include "batch/keyword_file.h"

namespace lumetra {

std::optional<QString> KeywordBoxText(const QByteArray& file) {
    KeywordFileText text = ParseKeywordFile(file);
    if (!text.error.isEmpty()) {
        return std::nullopt;
    }
    return std::move(text.boxText);
}

QString ProgressLine(const RunProgress& progress) {
    QString line =
        QStringLiteral("keyword %1 of %2, ").arg(progress.keyword).arg(progress.keywordCount);
    if (progress.pageCount > 0) {
        line += QStringLiteral("page %1 of %2, ").arg(progress.page).arg(progress.pageCount);
    }
    return line + QStringLiteral("%1%, %2 %3")
                      .arg(progress.percent)
                      .arg(progress.rows)
                      .arg(progress.rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
}

QString TerminalText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A CR counts as a line end only right before an LF. A lone CR would move the cursor back
        // over text already shown, so it comes out as \x0d; the LF of a CR LF pair passes on its
        // own turn.
        const bool lineEnd =
            c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n');
        if (c == u'\t' || lineEnd || (c >= 0x20 && c < 0x7F) || c > 0x9F) {
            shown += QChar(c);
        } else if (c < 0x80) {
            shown += QStringLiteral("\\x%1").arg(int(c), 2, 16, QChar(u'0'));
        } else {
            shown += QStringLiteral("\\u%1").arg(int(c), 4, 16, QChar(u'0'));
        }
    }
    return shown;
}

}  // namespace lumetra
