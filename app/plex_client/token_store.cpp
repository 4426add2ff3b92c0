/*
 * Keeps the account's and the home user's token under separate preference keys. Reads and writes
 * pass through readKey and writeKey, which check for a closed window, treat an empty token as none
 * and register the rest with the credential mask.
 */
#include "app/plex_client/token_store.h"

#include "app/foundation/log/credential_mask.h"
#include "glaze/preferences.h"

namespace korvid::plex {

PlexTokenStore::PlexTokenStore(PlexContext context) : _context(std::move(context)) {}

std::optional<QString> PlexTokenStore::readKey(const QString& key) const
{
    if (_context.closed())
        return std::nullopt;
    const QString token = _context.prefs().getString(key);
    if (token.isEmpty())
        return std::nullopt;
    // Registered before the token is handed out, so the mask knows it before a caller can log it.
    if (CredentialMask* mask = _context.credentialMask())
        mask->keepSecret(token);
    return token;
}

void PlexTokenStore::writeKey(const QString& key, const QString& token)
{
    if (_context.closed())
        return;
    if (token.isEmpty()) {
        _context.prefs().remove(key);
        return;
    }
    if (CredentialMask* mask = _context.credentialMask())
        mask->keepSecret(token);
    _context.prefs().setString(key, token);
}

// The account's key is consulted only when no home user token is stored.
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

// An empty token makes writeKey remove the key, so nothing empty is stored.
void PlexTokenStore::clear()
{
    writeKey(kAccountTokenKey, {});
    writeKey(kHomeUserTokenKey, {});
}

}  // namespace korvid::plex
