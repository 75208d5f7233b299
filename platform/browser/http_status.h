// The reason phrases of the HTTP status codes (RFC 9110, and 428, 429, 431, 451, 511 of the
// later RFCs). A browser reports a document's status code only; HTTP/2 and HTTP/3 answers carry
// no phrase at all, so the phrase a user reads is always this standard one.
#pragma once

#include <QString>

namespace lumetra::platform {

// "Not Found" for 404; an empty string for a code without a registered phrase.
const char* HttpReasonPhrase(int status);

// Whether a document answered with this status failed: a client or server error.
constexpr bool IsErrorStatus(int status) {
    return status >= 400;
}

// The failure text for a document answered with an error status: "HTTP 429 Too Many
// Requests", or "HTTP 599" for a code without a standard phrase.
QString HttpStatusReason(int status);

}  // namespace lumetra::platform
