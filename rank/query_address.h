#pragma once

#include <QString>

namespace lumetra {

// The address that asks the search service at host (scheme and host) for result page `page`
// (from 1) of the keyword, 100 results a page. The term is the keyword without its outer
// spaces, each inner space as "+" and every other byte outside letters, digits and "-_.~"
// percent-encoded as UTF-8, so that "&", "#" or "+" in a keyword stay part of the term.
// A page below 1 asks for the first page.
QString QueryAddress(const QString& host, const QString& keyword, qint32 page);
// The same with start = (page - 1) * resultsPerPage, for a service that answers pages of
// another size than the 100 the query asks for.
QString QueryAddress(const QString& host, const QString& keyword, qint32 page,
                     qint64 resultsPerPage);

// The term of the query address on its own.
QString QueryTerm(const QString& keyword);

}  // namespace lumetra
