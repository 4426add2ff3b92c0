#include "app/plex_client/token_store.h"

#include "app/foundation/log/credential_mask.h"
#include "glaze/preferences.h"

namespace korvid::plex {

PlexTokenStore::PlexTokenStore(glaze::Preferences& prefs, CredentialMask* mask) : _prefs(prefs), _mask(mask) {}

std::optional<QString> PlexTokenStore::readKey(const QString& key) const
{
    const QString token = _prefs.getString(key);
    if (token.isEmpty())
        return std::nullopt;
    if (_mask)
        _mask->keepSecret(token);
    return token;
}

void PlexTokenStore::writeKey(const QString& key, const QString& token)
{
    if (token.isEmpty()) {
        _prefs.remove(key);
        return;
    }
    if (_mask)
        _mask->keepSecret(token);
    _prefs.setString(key, token);
}

std::optional<QString> PlexTokenStore::read() const
{
    std::optional<QString> user = readKey(kHomeUserTokenKey);
    return user ? user : readAccount();
}

std::optional<QString> PlexTokenStore::readAccount() const
{
    return readKey(kAccountTokenKey);
}

void PlexTokenStore::write(const QString& accountToken)
{
    writeKey(kAccountTokenKey, accountToken);
}

void PlexTokenStore::writeHomeUser(const QString& userToken)
{
    writeKey(kHomeUserTokenKey, userToken);
}

void PlexTokenStore::clear()
{
    _prefs.remove(kAccountTokenKey);
    _prefs.remove(kHomeUserTokenKey);
}

}  // namespace korvid::plex
