// The body mark-up in the legacy serialised form that the results-page parser reads.
//
// The page's DOM is not serialised in the page: a small script (kBodyTokenScript) walks the
// body and returns a flat list of tokens, and SerializeLegacyMarkup turns that list into
// text. The rules of the form live here in C++ so that they can be tested without a browser.
#pragma once

#include <QJsonArray>
#include <QString>

namespace lumetra::platform {

// Token codes of the flat list (numbers in the JSON array):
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

// A JavaScript expression (for Runtime.evaluate with returnByValue) that yields the token list
// of document.body's children as an array, or null when the document has no body. The array
// comes in the reply itself, so the reply is parsed once (a list sent as JSON text inside the
// reply would be parsed twice, and its every quote escaped). It walks the tree without
// recursion, so deeply nested pages cannot exhaust the stack.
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
// list, a surplus end is ignored and elements still open at the end are closed.
QString SerializeLegacyMarkup(const QJsonArray& tokens);

}  // namespace lumetra::platform
