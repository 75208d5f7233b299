#pragma once

#include <QString>

namespace lumetra::test {

// The body of a saved raw results page written out as the browser's legacy serialisation would
// write it: tag names in capitals, attribute names in small letters, simple values bare, the
// values of href, src and action and all others in double quotes, character references decoded
// and written again. It rewrites tag by tag and builds no tree (no implied end tags), which is
// enough for the saved pages.
QString LegacyBodyMarkup(const QString& html);

// The saved page of the fixtures folder with the given file name, as legacy body mark-up.
QString LegacyFixturePage(const QString& fileName);

}  // namespace lumetra::test
