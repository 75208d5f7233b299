/*
 * Picks the address of a keyword's next page and keeps the running count that gives results their
 * positions.
 */
#include "rank/keyword_pages.h"

#include "rank/query_address.h"

namespace lumetra {

QString KeywordPages::Address(const QString& host, const QString& keyword,
                              std::int32_t page) const {
    if (page <= 1 || !current_) {
        return QueryAddress(host, keyword, page);
    }
    if (!nextLink_.isEmpty()) {
        return nextLink_;
    }
    return QueryAddress(host, keyword, page, perPage_);
}

std::int64_t KeywordPages::ClassicFirstPosition(std::int32_t page) {
    return (static_cast<std::int64_t>(page) - 1) * 100 + 1;
}

// The count accumulates, so call this once per page, in order; page 1 resets it. With 10 results
// on page 1 and 8 on page 2, page 3 starts at 19.
std::int64_t KeywordPages::CurrentPageRead(std::int32_t page, std::int64_t results,
                                           const QString& nextLink) {
    if (page <= 1) {
        listed_ = 0;
        perPage_ = results > 10 ? 100 : 10;
    }
    const std::int64_t first = listed_ + 1;
    listed_ += results;
    current_ = true;
    nextLink_ = nextLink;
    return first;
}

}  // namespace lumetra
