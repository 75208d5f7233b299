/*
 * Turns a JSON list into one token text, strings as length, colon and text and whole numbers as
 * digits and a semicolon, then wraps that as Base64 or hands it to the platform's mark-up writer.
 */
#include "tests/support/token_encoding.h"

#include "platform/browser/legacy_markup.h"

#include <QJsonValue>

namespace lumetra::testing {

QString EncodeTokenText(const QJsonArray& tokens) {
    QString out;
    for (const QJsonValue& token : tokens) {
        // QJsonValue's toInteger gives back its default for a fraction, so the two defaults agree
        // only for a whole number: ["ab", 5, 1.5] becomes 2:ab5;0: here.
        if (token.isString()) {
            const QString text = token.toString();
            out += QString::number(text.size());
            out += QLatin1Char(':');
            out += text;
        } else if (token.isDouble() && token.toInteger(1) == token.toInteger(0)) {
            out += QString::number(token.toInteger());
            out += QLatin1Char(';');
        } else {
            // Neither a text nor a whole number: read as an empty text, as a list reads it.
            out += QLatin1String("0:");
        }
    }
    return out;
}

QString EncodeBodyText(const QString& tokenText) {
    return QString::fromLatin1(tokenText.toUtf8().toBase64());
}

QString EncodeBodyText(const QJsonArray& tokens) {
    return EncodeBodyText(EncodeTokenText(tokens));
}

QString SerializeLegacyMarkup(const QJsonArray& tokens) {
    return platform::SerializeLegacyMarkup(EncodeTokenText(tokens));
}

}  // namespace lumetra::testing
