#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace lumetra {

// Cuts the body mark-up of one results page into its result blocks and replaces the three
// lists with one entry per block: the link as written between its quotes, the title without
// "<B>"/"</B>", the snippet without them and with "<BR>" as CR LF (or "N/A" when it holds a
// further span). A page without any block gives one empty entry in each list. Returns the
// number of blocks found (0 for such a page). Never fails; the time taken grows linearly with
// the page, however the page is built.
qsizetype ParseResultsPage(const QString& pageText, QStringList& arrLinks, QStringList& arrTitles,
                           QStringList& arrDescriptions);

// The limits of one page's entries. A contrived page can make every block's title or snippet
// run on to one marker at its very end, so that the fields would need memory and time in the
// square of the page size. Real pages stay far below both limits: their fields are disjoint
// pieces of the page.
//  - Output: the characters that the entries hold together, each field charged with the text
//    finally stored ("N/A" counts 3). A field whose text would go beyond it is left empty.
//  - Reading: the characters of the page cut out for the fields together. A field whose cut
//    would go beyond it is left empty, except that a snippet whose cut holds "<span" as it
//    stands is "N/A" without being read (taking out the bold tags and line breaks never
//    removes a span, so its rewritten text would hold one too).
qsizetype ResultsOutputBudget(qsizetype pageLength);
qsizetype ResultsReadBudget(qsizetype pageLength);

// Whether a character of the page equals a character of a marker, letter case ignored. The
// markers are ASCII; besides the ASCII capitals and small letters only the long s (U+017F)
// and the Kelvin sign (U+212A) fold to an ASCII letter (s and k), as in full case folding.
bool SameIgnoringCase(QChar pageChar, char16_t markerChar);

// The first occurrence of the marker at index from or later, letter case ignored, or -1.
qsizetype IndexOfIgnoringCase(QStringView text, QStringView marker, qsizetype from = 0);

}  // namespace lumetra
