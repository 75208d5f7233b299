/*
 * Produces the page text the parser tests run on: a saved page is read from the fixtures folder as
 * UTF-8, its body is reduced to token text, and the browser component's serialiser writes that out
 * as legacy mark-up. A fixture that cannot be opened throws, so it is not mistaken for an empty
 * page.
 */
#include "tests/rank/legacy_markup.h"

#include "platform/browser/legacy_markup.h"
#include "tests/support/html_tokens.h"

#include <QFile>

#include <stdexcept>

namespace lumetra::test {

QString LegacyBodyMarkup(const QString& html) {
    return platform::SerializeLegacyMarkup(testing::BodyTokenText(html));
}

QString FixtureFile(const QString& path) {
    QFile file(QStringLiteral(LUMETRA_FIXTURES_DIR "/") + path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read fixture " + path.toStdString());
    }
    return QString::fromUtf8(file.readAll());
}

QString LegacyFixturePage(const QString& fileName) {
    return LegacyBodyMarkup(FixtureFile(QStringLiteral("serp/") + fileName));
}

QString BodyTokenText(const QString& html) {
    return testing::BodyTokenText(html);
}

}  // namespace lumetra::test
