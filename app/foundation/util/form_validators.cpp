/*
 * Checks form input, each validator returning the message to show or nullopt when the value is
 * acceptable.
 */
#include "app/foundation/util/form_validators.h"

#include <QUrl>

namespace korvid::util {

std::optional<QString> validateUrl(const QString& value, const QString& kind)
{
    const QString error = QStringLiteral("Provide a valid ") + kind + QStringLiteral(" URL");
    // Only this copy is trimmed: outer spaces pass here, and the caller's value still has them.
    const QString text = value.trimmed();
    if (text.isEmpty() || text.contains(u' '))
        return error;
    // Strict mode rejects malformed input, where the default tolerant mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return error;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return error;
    // A URL can be valid for QUrl and still name no host.
    if (url.host().isEmpty())
        return error;
    // QUrl keeps port -1 for "no port" and refuses ports outside 0..65535; 0 is no usable port either.
    if (url.port() == 0)
        return error;
    return std::nullopt;
}

std::optional<QString> validateUsername(const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("Provide a username");
    return std::nullopt;
}

std::optional<QString> validatePassword(const QString& value)
{
    // Not trimmed, so a password made of spaces is accepted.
    if (value.isEmpty())
        return QStringLiteral("Provide a password");
    return std::nullopt;
}

}  // namespace korvid::util
