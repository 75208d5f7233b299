// The body mark-up in the legacy serialised form that the results-page parser reads.
//
// The page's DOM is not serialised in the page: a small script (kBodyTokenScript) walks the
// body and returns a flat list of tokens written as one text, and SerializeLegacyMarkup turns
// that into mark-up. The rules of the form live here in C++ so that they can be tested
// without a browser.
#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringView>

namespace lumetra::platform {

// Token codes of the flat list (numbers in it):
//   kElementStart, name, attribute count, then that many (name, value) pairs
//   kElementEnd                     closes the innermost open element
//   kText, text                     a text or CDATA node
//   kComment, text                  a comment
enum LegacyToken : int {
    kElementStart = 1,
    kElementEnd = 2,
    kText = 3,
    kComment = 8,
};

// The token text: each item of the list in turn, a number as its decimal digits and ";", a
// text as its length in UTF-16 units, ":" and the text itself ("1;3:DIV1;5:class1:g" starts
// a DIV with one attribute). The body text that crosses the DevTools protocol is the token
// text in base64 of its UTF-8. Both are for speed, measured on a results page of 20,000
// tokens: the browser hands a returned array over item by item (40 ms, against 18 ms for one
// string), and the protocol writes every character outside ASCII as an escape, which sends
// Qt's JSON reader through the whole string character by character (4.4 ms; base64 has no
// escapes). A lone surrogate in the page's text reads as U+FFFD.
//
// A JavaScript expression that yields the body text of document.body's children, or null
// when the document has no body. It walks the tree without recursion, so deeply nested pages
// cannot exhaust the stack.
extern const char* const kBodyTokenScript;

// The legacy form:
// - element: "<" NAME attributes ">" children "</" NAME ">", NAME in capitals; the void
//   elements (AREA BASE BR COL EMBED HR IMG INPUT LINK META PARAM SOURCE TRACK WBR) have no
//   end tag;
// - attribute, in document order: " " name "=" value, the name in small letters; the value
//   bare when it is non-empty and only ASCII letters, digits, "-", "_" and "."; otherwise in
//   double quotes with "&" as "&amp;" and '"' as "&quot;"; href, src and action always in
//   double quotes (also when empty, so that a link's address is always delimited); any other
//   empty value gives the name alone;
// - text: "&", "<", ">" and U+00A0 as "&amp;", "&lt;", "&gt;", "&nbsp;"; raw inside SCRIPT and
//   STYLE; comments as "<!--" text "-->".
// A malformed list never fails: a missing item counts as empty, an unknown code ends the
// list, a surplus end is ignored and elements still open at the end are closed; a token text
// ends at its first malformed item.
QString SerializeLegacyMarkup(QStringView tokenText);
// The same for a list given as an array (numbers and strings; anything else reads as an empty
// text), through its token text.
QString SerializeLegacyMarkup(const QJsonArray& tokens);
QString EncodeTokenText(const QJsonArray& tokens);
// The token text in a body text; false when it is not base64.
bool DecodeBodyText(const QString& bodyText, QString* tokenText);
// The body text of a list, as the page script would give it.
QString EncodeBodyText(const QJsonArray& tokens);

}  // namespace lumetra::platform
