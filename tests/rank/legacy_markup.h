#pragma once

#include <QString>

namespace lumetra::test {

// The body of a saved raw results page as the browser component gives it: the page read into
// the body's token list as Chromium builds it (tests/support/html_tokens.h), written out by the
// component's own serialiser (platform/browser/legacy_markup.h).
QString LegacyBodyMarkup(const QString& html);

// The saved page of the fixtures folder with the given file name, as legacy body mark-up.
QString LegacyFixturePage(const QString& fileName);

// A saved page of the fixtures folder (a path inside it, e.g. "serp-today/2023/google.html").
QString FixtureFile(const QString& path);
// The body token text of a page, as the browser component would hand it over.
QString BodyTokenText(const QString& html);

}  // namespace lumetra::test
