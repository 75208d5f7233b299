#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lumetra {

// The indices of the links that contain the target URL, letter case ignored on both sides,
// in ascending order; every index when the target is empty. {-1} when nothing matches.
QList<qint32> FindMatches(const QStringList& links, const QString& targetUrl);

}  // namespace lumetra
