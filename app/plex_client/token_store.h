#pragma once

#include "app/plex_client/plex_context.h"

#include <QString>

#include <optional>

namespace korvid::plex {

inline const QString kAccountTokenKey = QStringLiteral("plex.auth.token");
inline const QString kHomeUserTokenKey = QStringLiteral("plex.home.user.token");

// The Plex tokens in the preferences store: the account's under "plex.auth.token" and a chosen home user's under
// a key of its own, so that choosing a user never loses the account token that lists and switches users. Every
// token read or written becomes a secret of the window's credential mask. Once its window has closed it reads no
// token and writes none. GUI thread only.
class PlexTokenStore {
public:
    explicit PlexTokenStore(PlexContext context);

    // The token requests carry: the chosen home user's when there is one, else the account's.
    [[nodiscard]] std::optional<QString> read() const;
    [[nodiscard]] std::optional<QString> readAccount() const;
    // An empty token removes the key.
    void write(const QString& accountToken);
    void writeHomeUser(const QString& userToken);
    // Removes both tokens.
    void clear();

private:
    [[nodiscard]] std::optional<QString> readKey(const QString& key) const;
    void writeKey(const QString& key, const QString& token);

    PlexContext _context;
};

}  // namespace korvid::plex
