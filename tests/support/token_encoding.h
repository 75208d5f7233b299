// Token lists written as the browser component's page script writes them: the tests' way to
// make a token text or a body text (platform/browser/legacy_markup.h) from a list.
#pragma once

#include <QJsonArray>
#include <QString>

namespace lumetra::testing {

// The token text of a list of numbers and strings (anything else reads as an empty text).
QString EncodeTokenText(const QJsonArray& tokens);
// The body text of a token text or of a list, as the page script would give it.
QString EncodeBodyText(const QString& tokenText);
QString EncodeBodyText(const QJsonArray& tokens);
// The legacy mark-up of a list, through its token text.
QString SerializeLegacyMarkup(const QJsonArray& tokens);

}  // namespace lumetra::testing
