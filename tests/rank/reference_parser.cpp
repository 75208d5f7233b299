/*
 * Fills the three lists by a plain scan that the tests compare with the real parser. It looks for
 * each block start, then for the markers of link, title and snippet in turn, and cuts the fields
 * out between them. Positions count from 1, so that 0 can mean not found. Two allowances, for
 * characters read and characters stored, are shared by all the fields of a page and only shrink,
 * so the order in which fields are handled affects the result.
 */
#include "tests/rank/reference_parser.h"

#include "rank/results_page_parser.h"

namespace lumetra::test {
namespace {

bool ContainsIgnoringCase(const QString& text, const QString& marker) {
    return text.contains(marker, Qt::CaseInsensitive);
}

struct Page {
    const QString& text;
    qsizetype readLeft;
    qsizetype outputLeft;

    // The caller must keep index + marker.size() within the text; the loop bound in Find does so.
    // Folding also lets U+017F match an "s".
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

    QString Cut(qsizetype start, qsizetype count) const {
        // An empty or negative count must stop here, because mid takes a count of -1 as everything
        // up to the end.
        if (start < 1 || start > text.size() || count <= 0) {
            return {};
        }
        return text.mid(start - 1, count);
    }

    // Charges the reading of a cut; false when it would go beyond the limit.
    bool Read(const QString& cut) {
        if (cut.size() > readLeft) {
            return false;
        }
        readLeft -= cut.size();
        return true;
    }

    // A field that does not fit is dropped whole and costs nothing, so a shorter one later may
    // still be stored.
    QString Store(const QString& field) {
        if (field.size() > outputLeft) {
            return {};
        }
        outputLeft -= field.size();
        return field;
    }
};

}  // namespace

void ReferenceParseResultsPage(const QString& pageText, QStringList& arrLinks,
                               QStringList& arrTitles, QStringList& arrDescriptions) {
    Page page{pageText, ResultsReadBudget(pageText.size()), ResultsOutputBudget(pageText.size())};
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
        // The lists already hold one empty entry, which the first block fills; only later blocks
        // append.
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
        // A missing marker passes its 0 down the chain, so the fields that depend on it stay
        // empty.
        const qsizetype g = q ? page.Find(q, u">", false) : 0;
        const qsizetype e = g ? page.Find(g, u"</A>", true) : 0;
        const qsizetype f = e ? page.Find(e, u"<FONT size=-1>", true) : 0;
        const qsizetype s = f ? page.Find(f, u"<SPAN class=a", true) : 0;
        if (q) {
            const QString link = page.Cut(h + 6, q - h - 6);
            if (page.Read(link)) {
                arrLinks[n] = page.Store(link);
            }
        }
        if (e) {
            QString title = page.Cut(g + 1, e - g - 1);
            if (page.Read(title)) {
                title.remove(QStringLiteral("<B>"));
                title.remove(QStringLiteral("</B>"));
                arrTitles[n] = page.Store(title);
            }
        }
        if (s) {
            // The marker has 14 characters and the last 5 before the span are dropped: "d12345"
            // leaves 6 - 5 = 1 character, "d".
            QString description = page.Cut(f + 14, s - f - 14 - 5);
            // Tested before Read, so a span in the raw cut costs no reading.
            if (ContainsIgnoringCase(description, QStringLiteral("<span"))) {
                arrDescriptions[n] = page.Store(QStringLiteral("N/A"));
            } else if (page.Read(description)) {
                description.remove(QStringLiteral("<B>"));
                description.remove(QStringLiteral("</B>"));
                description.replace(QStringLiteral("<BR>"), QStringLiteral("\r\n"));
                // Removing bold tags can form a span: "<<B>SPAN>" becomes "<SPAN>".
                if (ContainsIgnoringCase(description, QStringLiteral("<span"))) {
                    description = QStringLiteral("N/A");
                }
                arrDescriptions[n] = page.Store(description);
            }
        }
        ++n;
        // Goes on from the link, not the snippet's end, so blocks inside a long snippet are found
        // too. As h is at least b + 13, the scan always advances.
        next = h;
    }
}

}  // namespace lumetra::test
