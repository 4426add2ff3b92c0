/*
 * Hides credentials by running three patterns over a copy of the text, one after another; text
 * that matches none comes back unchanged.
 */
#include "host/player/host_credential_mask.h"

#include <QRegularExpression>

namespace korvid::host {

QString maskHostCredentials(const QString& text)
{
    // Constant patterns shared by every thread; QRegularExpression is re-entrant for matching.
    static const QRegularExpression queryValue(
        QStringLiteral(R"(([?&;](?:username|password|token|X-Plex-Token)=)[^&#\s"']*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.-]*://)[^/@\s"']+@)"));
    static const QRegularExpression streamPath(
        QStringLiteral(R"((/(?:live|movie|series|timeshift)/)[^/\s"'?#]+/[^/\s"'?#]+/)"));
    QString masked = text;
    // Group 1 keeps what stands before the secret: "?token=abc&x=1" becomes "?token=****&x=1".
    masked.replace(queryValue, QStringLiteral("\\1****"));
    masked.replace(userInfo, QStringLiteral("\\1****@"));
    masked.replace(streamPath, QStringLiteral("\\1****/****/"));
    return masked;
}

}  // namespace korvid::host
