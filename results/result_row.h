// One row of the results list: what the rank run lists for a matching result, and what the
// list, Copy, Export, the command line's output and the rank history take.
#pragma once

#include <QString>

#include <cstdint>

namespace lumetra {

struct ResultRow {
    QString keyword;
    // Position among the keyword's results (from 1) and the results page it was on (from 1).
    std::int64_t position = 0;
    std::int32_t page = 0;
    QString title;
    QString description;
    QString link;

    friend bool operator==(const ResultRow&, const ResultRow&) = default;
};

}  // namespace lumetra
