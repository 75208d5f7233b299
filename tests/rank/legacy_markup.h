#pragma once

#include <QString>

namespace lumetra::test {

// The body of a saved raw results page as the browser component gives it: the page read into
// the body's token list as Chromium builds it (tests/support/html_tokens.h), written out by the
// component's own serialiser (platform/browser/legacy_markup.h).
QString LegacyBodyMarkup(const QString& html);

// The saved page of the fixtures folder with the given file name, as legacy body mark-up.
QString LegacyFixturePage(const QString& fileName);

}  // namespace lumetra::test
