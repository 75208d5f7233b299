#pragma once

#include <QString>
#include <QStringList>

namespace lumetra::test {

// The results-page algorithm written the plain way: every find() a fresh character-by-character
// search, no remembered hits. Quadratic on hostile pages; the parser must give the same lists.
void ReferenceParseResultsPage(const QString& pageText, QStringList& arrLinks,
                               QStringList& arrTitles, QStringList& arrDescriptions);

}  // namespace lumetra::test
