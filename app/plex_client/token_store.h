#pragma once

#include <QString>

#include <optional>

namespace glaze {
class Preferences;
}

namespace korvid {
class CredentialMask;
}

namespace korvid::plex {

inline const QString kAccountTokenKey = QStringLiteral("plex.auth.token");
inline const QString kHomeUserTokenKey = QStringLiteral("plex.home.user.token");

// The Plex tokens in the preferences store: the account's under "plex.auth.token" and a chosen home user's under
// a key of its own, so that choosing a user never loses the account token that lists and switches users. Every
// token read or written becomes a secret of the window's credential mask. GUI thread only.
class PlexTokenStore {
public:
    PlexTokenStore(glaze::Preferences& prefs, CredentialMask* mask);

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

    glaze::Preferences& _prefs;
    CredentialMask* _mask;
};

}  // namespace korvid::plex
