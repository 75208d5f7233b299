#include "tests/rank/reference_parser.h"

#include "rank/results_page_parser.h"

namespace lumetra::test {
namespace {

struct Page {
    const QString& text;
    qsizetype budget;

    bool Matches(qsizetype index, QStringView marker, bool ignoreCase) const {
        for (qsizetype k = 0; k < marker.size(); ++k) {
            const QChar a = text.at(index + k);
            const QChar b = marker.at(k);
            if (ignoreCase ? a.toCaseFolded() != b.toCaseFolded() : a != b) {
                return false;
            }
        }
        return true;
    }

    // Positions from 1; 0 = not found.
    qsizetype Find(qsizetype from, QStringView marker, bool ignoreCase) const {
        for (qsizetype pos = std::max<qsizetype>(from, 1); pos + marker.size() - 1 <= text.size();
             ++pos) {
            if (Matches(pos - 1, marker, ignoreCase)) {
                return pos;
            }
        }
        return 0;
    }

    QString Cut(qsizetype start, qsizetype count) {
        if (start < 1 || start > text.size() || count <= 0) {
            return {};
        }
        count = std::min(count, text.size() - start + 1);
        if (count > budget) {
            return {};
        }
        budget -= count;
        return text.mid(start - 1, count);
    }
};

}  // namespace

void ReferenceParseResultsPage(const QString& pageText, QStringList& arrLinks,
                               QStringList& arrTitles, QStringList& arrDescriptions) {
    Page page{pageText, ResultsOutputBudget(pageText.size())};
    arrLinks = QStringList{QString()};
    arrTitles = QStringList{QString()};
    arrDescriptions = QStringList{QString()};
    qsizetype n = 0;
    qsizetype next = 1;
    for (;;) {
        const qsizetype b = page.Find(next, u"<div class=g>", true);
        if (b == 0) {
            return;
        }
        if (n > 0) {
            arrLinks.append(QString());
            arrTitles.append(QString());
            arrDescriptions.append(QString());
        }
        const qsizetype h = page.Find(b + 13, u"href=\"", false);
        if (h == 0) {
            return;  // the block has empty fields and the scan ends
        }
        const qsizetype q = page.Find(h + 6, u"\"", false);
        const qsizetype g = q ? page.Find(q, u">", false) : 0;
        const qsizetype e = g ? page.Find(g, u"</A>", true) : 0;
        const qsizetype f = e ? page.Find(e, u"<FONT size=-1>", true) : 0;
        const qsizetype s = f ? page.Find(f, u"<SPAN class=a", true) : 0;
        if (q) {
            arrLinks[n] = page.Cut(h + 6, q - h - 6);
        }
        if (e) {
            QString title = page.Cut(g + 1, e - g - 1);
            title.remove(QStringLiteral("<B>"));
            title.remove(QStringLiteral("</B>"));
            arrTitles[n] = title;
        }
        if (s) {
            QString description = page.Cut(f + 14, s - f - 14 - 5);
            description.remove(QStringLiteral("<B>"));
            description.remove(QStringLiteral("</B>"));
            description.replace(QStringLiteral("<BR>"), QStringLiteral("\r\n"));
            if (description.contains(QStringLiteral("<span"), Qt::CaseInsensitive)) {
                description = QStringLiteral("N/A");
            }
            arrDescriptions[n] = description;
        }
        ++n;
        next = h;
    }
}

}  // namespace lumetra::test
