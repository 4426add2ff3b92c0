#include "app/onboarding/form_url.h"

#include "app/foundation/util/form_validators.h"

#include <QUrl>

namespace korvid::onboarding {

std::optional<QString> validateFormUrl(const QString& value, const QString& kind)
{
    // An empty or scheme-only address names no server: the shared validator refuses it like any other bad address.
    // The shared validator keeps the scheme to http and https and asks for a host; the form adds the path rule.
    if (std::optional<QString> error = util::validateUrl(value, kind))
        return error;
    if (!QUrl(value, QUrl::StrictMode).path().startsWith(u'/'))
        return QStringLiteral("Provide a valid ") + kind + QStringLiteral(" URL");
    return std::nullopt;
}

}  // namespace korvid::onboarding
