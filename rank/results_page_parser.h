#pragma once

#include <QString>
#include <QStringList>

namespace lumetra {

// Cuts the body mark-up of one results page into its result blocks and replaces the three
// lists with one entry per block: the link as written between its quotes, the title without
// "<B>"/"</B>", the snippet without them and with "<BR>" as CR LF (or "N/A" when it holds a
// further span). A page without any block gives one empty entry in each list. Returns the
// number of blocks found (0 for such a page). Never fails; the time taken grows linearly with
// the page, however the page is built.
qsizetype ParseResultsPage(const QString& pageText, QStringList& arrLinks, QStringList& arrTitles,
                           QStringList& arrDescriptions);

// The most characters that the entries of one page may hold together. A contrived page can make
// every block's snippet run on to one marker at its very end, so that the entries would need
// memory in the square of the page size; a field that would go beyond this is left empty.
// Real pages stay far below it: their fields are disjoint pieces of the page.
qsizetype ResultsOutputBudget(qsizetype pageLength);

}  // namespace lumetra
