/*
 * Settles which search host a run asks. ChooseSearchHost takes the first source that is given and
 * passes its text to ParseSearchHost, which either normalises it or refuses it; a refusal falls
 * back to the build's setting together with an error.
 */
#include "batch/search_host.h"

#include <QUrl>

namespace lumetra {

std::optional<QString> ParseSearchHost(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty() || url.port() == 0 || !url.userInfo().isEmpty() ||
        !(url.path().isEmpty() || url.path() == QStringLiteral("/")) || url.hasQuery() ||
        url.hasFragment() || text.contains(QChar(u' '))) {
        return std::nullopt;
    }
    return scheme + QStringLiteral("://") + url.authority(QUrl::FullyEncoded);
}

std::optional<QString> SearchHostFromEnvironment() {
    if (!qEnvironmentVariableIsSet(kSearchHostVariable)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(kSearchHostVariable);
}

SearchHostChoice ChooseSearchHost(const std::optional<QString>& option,
                                  const std::optional<QString>& environment,
                                  const QString& buildSetting) {
    std::optional<QString> chosen = option;
    QString source = QStringLiteral("--search-host");
    // Unlike an empty environment value, an empty option still counts as given, and is then
    // refused.
    if (!chosen && environment && !environment->isEmpty()) {
        chosen = environment;
        source = QString::fromLatin1(kSearchHostVariable);
    }
    if (!chosen) {
        return {buildSetting, {}};
    }
    if (const std::optional<QString> host = ParseSearchHost(*chosen)) {
        return {*host, {}};
    }
    // A bad option does not fall through to the environment variable.
    return {buildSetting,
            QStringLiteral("%1 \"%2\" is not an http or https address of a host and an optional "
                           "port (for example https://www.google.de)")
                .arg(source, *chosen)};
}

}  // namespace lumetra
