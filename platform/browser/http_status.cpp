/*
 * Looks up the reason phrase of a status code in a sorted constant table and builds the failure
 * text from it. HttpStatusReason relies on HttpReasonPhrase returning an empty string, not null,
 * for an unknown code.
 */
#include "platform/browser/http_status.h"

#include <algorithm>
#include <iterator>

namespace lumetra::platform {

namespace {

struct Phrase {
    int status;
    const char* text;
};

// Sorted by code.
constexpr Phrase kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {511, "Network Authentication Required"},
};

// The binary search below needs ascending codes, so a row added out of order stops the build. Two
// rows with the same code would still pass.
static_assert(std::is_sorted(std::begin(kPhrases), std::end(kPhrases),
                             [](const Phrase& a, const Phrase& b) { return a.status < b.status; }));

}  // namespace

const char* HttpReasonPhrase(int status) {
    // Finds the first row whose code is not below status. For 404 that is its own row; for 418 it
    // is the 421 row, so the equality test below fails and the result is empty.
    const Phrase* found =
        std::lower_bound(std::begin(kPhrases), std::end(kPhrases), status,
                         [](const Phrase& phrase, int code) { return phrase.status < code; });
    // The end test must come first: 599 lies past the last row, and there is no entry to read
    // there.
    return found != std::end(kPhrases) && found->status == status ? found->text : "";
}

QString HttpStatusReason(int status) {
    const char* const phrase = HttpReasonPhrase(status);
    // The space is added together with the phrase, so a code without one leaves no trailing blank.
    return QStringLiteral("HTTP %1").arg(status) +
           (*phrase == '\0' ? QString() : QLatin1Char(' ') + QLatin1String(phrase));
}

}  // namespace lumetra::platform
