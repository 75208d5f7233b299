// How one keyword's result pages follow each other. Pages of the classic layout hold 100
// results each: page p is asked for with start = (p - 1) * 100 and its i-th result is at
// position (p - 1) * 100 + i. Today's service answers pages of ten whatever the query asks
// for, so on a page of today's layout the position runs on from the results listed on the
// keyword's earlier pages, and the next page is the page's own next-page link, or else the
// query with start = (p - 1) * 10 (or * 100 where page 1 held more than ten results: the
// service then honoured the query's num=100).
#pragma once

#include <QString>

#include <cstdint>

namespace lumetra {

class KeywordPages {
  public:
    // The address that asks for page `page` (from 1), given the pages read so far.
    QString Address(const QString& host, const QString& keyword, std::int32_t page) const;

    // The position of the first result of a classic page.
    static std::int64_t ClassicFirstPosition(std::int32_t page);

    // Records a page of today's layout with `results` organic results and its next-page
    // link (empty without one); returns the position of its first result.
    std::int64_t CurrentPageRead(std::int32_t page, std::int64_t results, const QString& nextLink);

    // Records a page of the classic layout: the next page follows the classic rule.
    void ClassicPageRead() { current_ = false; }

  private:
    bool current_ = false;  // the page read last was of today's layout
    std::int64_t listed_ = 0;
    std::int64_t perPage_ = 10;
    QString nextLink_;
};

}  // namespace lumetra
