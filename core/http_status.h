// The reason phrases of the HTTP status codes (RFC 9110, and 428, 429, 431, 451, 511 of the
// later RFCs). A browser reports a document's status code only; HTTP/2 and HTTP/3 answers carry
// no phrase at all, so the phrase a user reads is always this standard one.
#pragma once

namespace lumetra::core {

// "Not Found" for 404; an empty string for a code without a registered phrase.
const char* HttpReasonPhrase(int status);

}  // namespace lumetra::core
