// The body mark-up in the legacy serialised form that the results-page parser reads.
//
// The page's DOM is not serialised in the page: a small script (kBodyTokenScript) walks the
// body and returns a flat list of tokens written as one text, and SerializeLegacyMarkup turns
// that into mark-up. The rules of the form live here in C++ so that they can be tested
// without a browser.
#pragma once

#include "page/token_text.h"

#include <QString>
#include <QStringView>

namespace lumetra::platform {

// The token codes (page/token_text.h), under the names the component has always used.
using page::kComment;
using page::kElementEnd;
using page::kElementStart;
using page::kText;

// The script's list is one token text (page/token_text.h), and the body text that crosses the
// DevTools protocol is the token text in base64 of its UTF-8. Both are for speed, measured on a
// results page of 20,000 tokens: the browser hands a returned array over item by item (40 ms,
// against 18 ms for one string), and the protocol writes every character outside ASCII as an
// escape, which sends Qt's JSON reader through the whole string character by character (4.4 ms;
// base64 has no escapes). A lone surrogate in the page's text reads as U+FFFD.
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
// The token text in a body text; false when it is not base64.
bool DecodeBodyText(const QString& bodyText, QString* tokenText);

}  // namespace lumetra::platform
