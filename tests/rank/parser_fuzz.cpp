// libFuzzer target for the results-page parser (built with clang only): any input, read as
// UTF-8, must parse to lists of one length of at least 1, equal to the reference algorithm's.
#include "rank/results_page_parser.h"
#include "tests/rank/reference_parser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString page =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList links, titles, descriptions;
    lumetra::ParseResultsPage(page, links, titles, descriptions);
    if (links.isEmpty() || titles.size() != links.size() || descriptions.size() != links.size()) {
        std::abort();
    }
    QStringList refLinks, refTitles, refDescriptions;
    lumetra::test::ReferenceParseResultsPage(page, refLinks, refTitles, refDescriptions);
    if (links != refLinks || titles != refTitles || descriptions != refDescriptions) {
        std::abort();
    }
    return 0;
}
