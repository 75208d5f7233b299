#include "rank/results_page_parser.h"

#include <algorithm>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The index of the marker's first character that is not a letter: the search looks for that
// one character, which compares exactly whatever the letter case rule, and checks the rest
// around each hit.
qsizetype AnchorIndex(QStringView marker) {
    for (qsizetype i = 0; i < marker.size(); ++i) {
        if (!IsAsciiLetter(marker[i].unicode())) {
            return i;
        }
    }
    return 0;
}

// SameIgnoringCase, here where the searches can have it inline.
inline bool FoldsTogether(char16_t c, char16_t markerChar) {
    if (c == markerChar) {
        return true;
    }
    if (!IsAsciiLetter(markerChar)) {
        return false;
    }
    const char16_t small = markerChar | 0x20;
    return (c | 0x20) == small || (small == u's' && c == u'\u017F') ||
           (small == u'k' && c == u'\u212A');
}

bool MatchesAt(QStringView text, qsizetype start, QStringView marker, bool ignoreCase) {
    for (qsizetype i = 0; i < marker.size(); ++i) {
        const char16_t c = text[start + i].unicode();
        const char16_t m = marker[i].unicode();
        if (ignoreCase ? !FoldsTogether(c, m) : c != m) {
            return false;
        }
    }
    return true;
}

// Where a marker may begin: its anchor character, and the character after it as the marker's
// letter case rule compares it (when the marker goes on after its anchor).
struct Candidate {
    char16_t key;
    bool hasNext;
    char16_t next;    // the character after the anchor, small when it is a letter
    char16_t folded;  // a further page character that folds to it, or next again
    bool nextIsLetter;

    Candidate(QStringView marker, qsizetype anchor, bool ignoreCase)
        : key(marker[anchor].unicode()),
          hasNext(anchor + 1 < marker.size()),
          next(hasNext ? marker[anchor + 1].unicode() : 0),
          folded(next),
          nextIsLetter(ignoreCase && IsAsciiLetter(next)) {
        if (nextIsLetter) {
            next |= 0x20;
            folded = next == u's' ? u'\u017F' : next == u'k' ? u'\u212A' : next;
        }
    }

    bool NextMatches(char16_t c) const {
        return nextIsLetter ? (c | 0x20) == next || c == folded : c == next;
    }
};

// The first index at from or later where the candidate's key stands, followed by its next
// character, or -1. Markers are looked for this way, so this loop is most of the parser's time:
// eight characters at a time where the processor offers it.
qsizetype IndexOfCandidate(QStringView text, const Candidate& candidate, qsizetype from) {
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    const qsizetype end = candidate.hasNext ? size - 1 : size;
    qsizetype i = from;
#if defined(__SSE2__)
    // Both characters are compared on every block, without a branch on the first: a hit of
    // the key alone (every tag's "<") is too frequent to be predicted.
    const __m128i keys = _mm_set1_epi16(static_cast<short>(candidate.key));
    const __m128i nexts = _mm_set1_epi16(static_cast<short>(candidate.next));
    const __m128i foldeds = _mm_set1_epi16(static_cast<short>(candidate.folded));
    const __m128i smallBit = _mm_set1_epi16(candidate.nextIsLetter ? 0x20 : 0);
    const qsizetype second = candidate.hasNext ? 1 : 0;
    const auto hitsAt = [&](qsizetype at) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
        const __m128i after =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at + second));
        const __m128i nextHits = _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(after, smallBit), nexts),
                                              _mm_cmpeq_epi16(after, foldeds));
        return _mm_and_si128(_mm_cmpeq_epi16(here, keys),
                             candidate.hasNext ? nextHits : _mm_set1_epi16(-1));
    };
    for (; i + 16 <= end; i += 16) {
        const __m128i low = hitsAt(i);
        const __m128i high = hitsAt(i + 8);
        if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(low)) |
                                  (static_cast<unsigned>(_mm_movemask_epi8(high)) << 16);
            return i + (__builtin_ctz(mask) >> 1);
        }
    }
    if (i + 8 <= end) {
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hitsAt(i)));
        if (mask != 0) {
            return i + (__builtin_ctz(mask) >> 1);
        }
        i += 8;
    }
#endif
    for (; i < end; ++i) {
        if (chars[i] == candidate.key &&
            (!candidate.hasNext || candidate.NextMatches(chars[i + 1]))) {
            return i;
        }
    }
    return -1;
}

// The first occurrence of the marker at index from or later, or -1.
qsizetype Search(QStringView text, QStringView marker, bool ignoreCase, qsizetype anchor,
                 qsizetype from) {
    const qsizetype lastStart = text.size() - marker.size();
    if (ignoreCase && IsAsciiLetter(marker[anchor].unicode())) {
        // A marker of letters only has no character that compares exactly.
        for (qsizetype start = from; start <= lastStart; ++start) {
            if (MatchesAt(text, start, marker, true)) {
                return start;
            }
        }
        return -1;
    }
    const Candidate candidate(marker, anchor, ignoreCase);
    for (qsizetype start = from; start <= lastStart;) {
        const qsizetype hit = IndexOfCandidate(text, candidate, start + anchor);
        if (hit < 0 || hit - anchor > lastStart) {
            return -1;
        }
        start = hit - anchor;
        if (MatchesAt(text, start, marker, ignoreCase)) {
            return start;
        }
        ++start;
    }
    return -1;
}

// find() on the page text, positions from 1, 0 for "not found". Remembers its last search: a
// later search that starts at or after that one's start and no later than its hit has the same
// answer. The parser's searches for one marker start ever further on, so every character is
// looked at about once per marker and the whole parse stays linear even when a marker is
// missing and each block's search would otherwise run to the end of the page.
class MarkerFinder {
  public:
    MarkerFinder(QStringView text, QStringView marker, Qt::CaseSensitivity cs)
        : text_(text),
          marker_(marker),
          ignoreCase_(cs == Qt::CaseInsensitive),
          anchor_(AnchorIndex(marker)) {}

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
        const qsizetype index = Search(text_, marker_, ignoreCase_, anchor_, from - 1);
        lastFrom_ = from;
        lastHit_ = index < 0 ? 0 : index + 1;
        return lastHit_;
    }

  private:
    QStringView text_;
    QStringView marker_;
    bool ignoreCase_;
    qsizetype anchor_;
    qsizetype lastFrom_ = 0;
    qsizetype lastHit_ = 0;
};

// One piece of the page, positions from 1, as cut(start, count) takes it.
struct Piece {
    qsizetype start = 0;
    qsizetype count = 0;  // 0: the cut is empty text
};

// The page's two limits (see ResultsOutputBudget): the characters read for the fields and the
// characters stored in them.
class FieldCutter {
  public:
    explicit FieldCutter(QStringView text)
        : text_(text),
          readLeft_(ResultsReadBudget(text.size())),
          outputLeft_(ResultsOutputBudget(text.size())) {}

    Piece Locate(qsizetype start, qsizetype count) const {
        if (start < 1 || start > text_.size() || count <= 0) {
            return {};
        }
        return {start, std::min(count, text_.size() - start + 1)};
    }

    QStringView View(Piece piece) const {
        return piece.count > 0 ? text_.sliced(piece.start - 1, piece.count) : QStringView();
    }

    // Charges the reading of the piece; false when it would go beyond the limit.
    bool Read(Piece piece) {
        if (piece.count > readLeft_) {
            return false;
        }
        readLeft_ -= piece.count;
        return true;
    }

    // The text itself when the entries still have room for it, else empty text.
    QString Store(QString text) {
        if (text.size() > outputLeft_) {
            return {};
        }
        outputLeft_ -= text.size();
        return text;
    }

  private:
    QStringView text_;
    qsizetype readLeft_;
    qsizetype outputLeft_;
};

// Replaces every occurrence of the marker in the text, left to right and not overlapping, as
// QString::replace does it, with a replacement no longer than the marker: in place, moving the
// runs between the occurrences forward. False, and the text untouched, when the marker is not
// there.
bool ReplaceAll(QString& text, QStringView marker, QStringView replacement) {
    Q_ASSERT(replacement.size() <= marker.size());
    const qsizetype anchor = AnchorIndex(marker);
    qsizetype hit = Search(text, marker, false, anchor, 0);
    if (hit < 0) {
        return false;
    }
    char16_t* chars = reinterpret_cast<char16_t*>(text.data());
    // The search reads only behind the runs written so far.
    const QStringView source(chars, text.size());
    qsizetype read = 0;
    qsizetype write = 0;
    while (hit >= 0) {
        write = std::copy(chars + read, chars + hit, chars + write) - chars;
        write = std::copy(replacement.utf16(), replacement.utf16() + replacement.size(),
                          chars + write) -
                chars;
        read = hit + marker.size();
        hit = Search(source, marker, false, anchor, read);
    }
    write = std::copy(chars + read, chars + text.size(), chars + write) - chars;
    text.truncate(write);
    return true;
}

// Takes out the bold tags; true when there were any.
bool RemoveBold(QString& text) {
    const bool opening = ReplaceAll(text, u"<B>", {});
    const bool closing = ReplaceAll(text, u"</B>", {});
    return opening || closing;
}

QString TitleText(QStringView cut) {
    QString title = cut.toString();
    RemoveBold(title);
    return title;
}

// The description of a snippet cut that holds no span as it stands: one appears only where
// taking out a bold tag brings "<" and "span" together ("<B>" and "</B>" themselves cannot be
// part of a span, and CR LF for "<BR>" joins nothing).
QString SnippetText(QStringView cut) {
    QString snippet = cut.toString();
    const bool joined = RemoveBold(snippet);
    ReplaceAll(snippet, u"<BR>", u"\r\n");
    if (joined && IndexOfIgnoringCase(snippet, kNestedSpan) >= 0) {
        return QStringLiteral("N/A");
    }
    return snippet;
}

}  // namespace

qsizetype ResultsOutputBudget(qsizetype pageLength) {
    return 4 * pageLength + 65536;
}

qsizetype ResultsReadBudget(qsizetype pageLength) {
    return ResultsOutputBudget(pageLength);
}

bool SameIgnoringCase(QChar pageChar, char16_t markerChar) {
    return FoldsTogether(pageChar.unicode(), markerChar);
}

qsizetype IndexOfIgnoringCase(QStringView text, QStringView marker, qsizetype from) {
    if (marker.isEmpty()) {
        return from <= text.size() ? from : -1;
    }
    return Search(text, marker, true, AnchorIndex(marker), std::max<qsizetype>(from, 0));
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
    MarkerFinder nestedSpan(text, kNestedSpan, Qt::CaseInsensitive);
    FieldCutter cutter(text);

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
            const Piece link = cutter.Locate(linkFrom, q - linkFrom);
            if (cutter.Read(link)) {
                links[n] = cutter.Store(cutter.View(link).toString());
            }
            const qsizetype g = tagEnd.Find(q);
            const qsizetype e = g > 0 ? titleEnd.Find(g) : 0;
            if (e > 0) {
                const Piece title = cutter.Locate(g + 1, e - g - 1);
                if (cutter.Read(title)) {
                    titles[n] = cutter.Store(TitleText(cutter.View(title)));
                }
                const qsizetype f = snippetStart.Find(e);
                const qsizetype s = f > 0 ? snippetNext.Find(f) : 0;
                if (s > 0) {
                    const qsizetype from = f + kSnippetStart.size();
                    const Piece snippet = cutter.Locate(from, s - from - kSnippetTail);
                    const qsizetype span = snippet.count > 0 ? nestedSpan.Find(snippet.start) : 0;
                    if (span > 0 && span + kNestedSpan.size() <= snippet.start + snippet.count) {
                        descriptions[n] = cutter.Store(QStringLiteral("N/A"));
                    } else if (cutter.Read(snippet)) {
                        descriptions[n] = cutter.Store(SnippetText(cutter.View(snippet)));
                    }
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
