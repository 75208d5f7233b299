#include "rank/results_page_parser.h"

#include <QStringView>

#include <algorithm>
#include <utility>

namespace lumetra {
namespace {

// The markers of the service's result layout.
constexpr QStringView kBlockStart = u"<div class=g>";
constexpr QStringView kLinkStart = u"href=\"";
constexpr QStringView kQuote = u"\"";
constexpr QStringView kTagEnd = u">";
constexpr QStringView kTitleEnd = u"</A>";
constexpr QStringView kSnippetStart = u"<FONT size=-1>";
constexpr QStringView kSnippetNext = u"<SPAN class=a";
constexpr QStringView kNestedSpan = u"<span";

// The characters between the end of the snippet text and "<SPAN class=a" that are not part of
// the description.
constexpr qsizetype kSnippetTail = 5;

// find() on the page text, positions from 1, 0 for "not found". Remembers its last search: a
// later search that starts at or after that one's start and no later than its hit has the same
// answer. The parser's searches for one marker start ever further on, so every character is
// looked at about once per marker and the whole parse stays linear even when a marker is
// missing and each block's search would otherwise run to the end of the page.
class MarkerFinder {
  public:
    MarkerFinder(QStringView text, QStringView marker, Qt::CaseSensitivity cs)
        : text_(text), marker_(marker), cs_(cs) {}

    qsizetype Find(qsizetype from) {
        if (from < 1) {
            from = 1;
        }
        if (from > text_.size()) {
            return 0;
        }
        if (lastFrom_ > 0 && from >= lastFrom_ && (lastHit_ == 0 || from <= lastHit_)) {
            return lastHit_;
        }
        const qsizetype index = text_.indexOf(marker_, from - 1, cs_);
        lastFrom_ = from;
        lastHit_ = index < 0 ? 0 : index + 1;
        return lastHit_;
    }

  private:
    QStringView text_;
    QStringView marker_;
    Qt::CaseSensitivity cs_;
    qsizetype lastFrom_ = 0;
    qsizetype lastHit_ = 0;
};

class FieldCutter {
  public:
    explicit FieldCutter(const QString& text)
        : text_(text), budget_(ResultsOutputBudget(text.size())) {}

    // cut(start, count), positions from 1; empty when nothing is left of the field, or when
    // the page's entries would go beyond their budget.
    QString Cut(qsizetype start, qsizetype count) {
        if (start < 1 || start > text_.size() || count <= 0) {
            return {};
        }
        count = std::min(count, text_.size() - start + 1);
        if (count > budget_) {
            return {};
        }
        budget_ -= count;
        return text_.mid(start - 1, count);
    }

  private:
    const QString& text_;
    qsizetype budget_;
};

QString TitleText(QString cut) {
    cut.remove(QStringLiteral("<B>"));
    cut.remove(QStringLiteral("</B>"));
    return cut;
}

QString SnippetText(QString cut) {
    cut.remove(QStringLiteral("<B>"));
    cut.remove(QStringLiteral("</B>"));
    cut.replace(QStringLiteral("<BR>"), QStringLiteral("\r\n"));
    if (cut.contains(kNestedSpan, Qt::CaseInsensitive)) {
        return QStringLiteral("N/A");
    }
    return cut;
}

}  // namespace

qsizetype ResultsOutputBudget(qsizetype pageLength) {
    return 4 * pageLength + 65536;
}

qsizetype ParseResultsPage(const QString& pageText, QStringList& arrLinks, QStringList& arrTitles,
                           QStringList& arrDescriptions) {
    const QStringView text(pageText);
    MarkerFinder blockStart(text, kBlockStart, Qt::CaseInsensitive);
    MarkerFinder linkStart(text, kLinkStart, Qt::CaseSensitive);
    MarkerFinder quote(text, kQuote, Qt::CaseSensitive);
    MarkerFinder tagEnd(text, kTagEnd, Qt::CaseSensitive);
    MarkerFinder titleEnd(text, kTitleEnd, Qt::CaseInsensitive);
    MarkerFinder snippetStart(text, kSnippetStart, Qt::CaseInsensitive);
    MarkerFinder snippetNext(text, kSnippetNext, Qt::CaseInsensitive);
    FieldCutter cutter(pageText);

    QStringList links{QString()};
    QStringList titles{QString()};
    QStringList descriptions{QString()};
    qsizetype n = 0;
    qsizetype next = 1;

    for (;;) {
        const qsizetype b = blockStart.Find(next);
        if (b == 0) {
            break;
        }
        if (n > 0) {
            links.append(QString());
            titles.append(QString());
            descriptions.append(QString());
        }
        const qsizetype h = linkStart.Find(b + kBlockStart.size());
        if (h == 0) {
            // No link after this block start anywhere: the block yields empty fields, and
            // starting again at h would go back before the block.
            ++n;
            break;
        }
        // From the first marker that is missing on, the block's fields stay empty.
        const qsizetype linkFrom = h + kLinkStart.size();
        const qsizetype q = quote.Find(linkFrom);
        if (q > 0) {
            links[n] = cutter.Cut(linkFrom, q - linkFrom);
            const qsizetype g = tagEnd.Find(q);
            const qsizetype e = g > 0 ? titleEnd.Find(g) : 0;
            if (e > 0) {
                titles[n] = TitleText(cutter.Cut(g + 1, e - g - 1));
                const qsizetype f = snippetStart.Find(e);
                const qsizetype s = f > 0 ? snippetNext.Find(f) : 0;
                if (s > 0) {
                    const qsizetype from = f + kSnippetStart.size();
                    descriptions[n] = SnippetText(cutter.Cut(from, s - from - kSnippetTail));
                }
            }
        }
        ++n;
        next = h;  // the next block is looked for from this block's link on, not after it
    }

    arrLinks = std::move(links);
    arrTitles = std::move(titles);
    arrDescriptions = std::move(descriptions);
    return n;
}

}  // namespace lumetra
