#include "tests/rank/legacy_markup.h"

#include "tests/support/html_tokens.h"
#include "tests/support/token_encoding.h"

#include <QFile>

#include <stdexcept>

namespace lumetra::test {

QString LegacyBodyMarkup(const QString& html) {
    return testing::SerializeLegacyMarkup(testing::BodyTokens(html));
}

QString LegacyFixturePage(const QString& fileName) {
    QFile file(QStringLiteral(LUMETRA_FIXTURES_DIR "/serp/") + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read fixture " + fileName.toStdString());
    }
    return LegacyBodyMarkup(QString::fromUtf8(file.readAll()));
}

}  // namespace lumetra::test
