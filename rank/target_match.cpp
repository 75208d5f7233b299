#include "rank/target_match.h"

#include <algorithm>
#include <limits>

namespace lumetra {

QList<qint32> FindMatches(const QStringList& links, const QString& targetUrl) {
    const QString target = targetUrl.toLower();
    QList<qint32> matches;
    // Indices are 32-bit; a page never holds that many results, but stay in range regardless.
    const qsizetype count = std::min<qsizetype>(links.size(), std::numeric_limits<qint32>::max());
    for (qsizetype i = 0; i < count; ++i) {
        if (target.isEmpty() || links.at(i).toLower().contains(target)) {
            matches.append(static_cast<qint32>(i));
        }
    }
    if (matches.isEmpty()) {
        matches.append(-1);
    }
    return matches;
}

}  // namespace lumetra
