// The search service's host, chosen when the program starts: the --search-host option, else
// the LUMETRA_SEARCH_HOST environment variable, else the build's setting.
#pragma once

#include <QString>

#include <optional>

namespace lumetra {

inline constexpr char kSearchHostVariable[] = "LUMETRA_SEARCH_HOST";

// An http or https address of a host with an optional port (1 to 65535) and nothing else (a single
// "/" may end it), as "scheme://host[:port]". Nothing for anything else: another scheme, user
// information, a path, a query or a fragment.
std::optional<QString> ParseSearchHost(const QString& text);

struct SearchHostChoice {
    QString host;   // what the run asks; the build's setting when the choice is bad
    QString error;  // why the chosen text was not taken; empty when it was
};

// The environment variable's value; nothing when it is not set.
std::optional<QString> SearchHostFromEnvironment();

// option and environment: nothing when not given; an empty environment value counts as
// not given.
SearchHostChoice ChooseSearchHost(const std::optional<QString>& option,
                                  const std::optional<QString>& environment,
                                  const QString& buildSetting);

}  // namespace lumetra
