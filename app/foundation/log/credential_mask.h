#pragma once

#include <QString>
#include <QStringList>

namespace korvid {

// The generic credential rules, applied to any text before it reaches a log line, a toast or an error text:
// values of the query parameters username, password, token and X-Plex-Token; the user-information part of an
// address; the user and password segments of stream addresses (/live|movie|series|timeshift/<user>/<password>/).
// Each secret becomes "****". Pure and re-entrant: any thread may call it.
QString maskCredentials(const QString& text);

// `text` with every form of the address `url` (as given, fully encoded, and masked) replaced by "****": for
// addresses that carry a secret no rule can recognise, such as a playlist token in the path. Any thread.
QString hideAddress(QString text, const QString& url);

// The credentials of one window's registered sources. `mask` applies the generic rules and then replaces every
// registered user and password value, raw and percent-encoded, by "****": as a whole token anywhere, or, for a
// value shorter than kShortSecret characters (which may be an ordinary word such as "a"), only where it stands as
// a whole path segment or query value of an address (the generic rules already hide an address's user
// information).
// Owned by the window's Globals and touched only on that window's GUI thread; a worker gets its own copy.
class CredentialMask {
public:
    // Replaces the whole set (called whenever the source registry changes), apart from the kept secrets. Empty
    // values are ignored.
    void setSecrets(const QStringList& secrets);
    void addSecret(const QString& secret);
    // A secret that no source holds (a Plex token): it stays through later setSecrets calls.
    void keepSecret(const QString& secret);
    const QStringList& secrets() const { return _secrets; }

    QString mask(const QString& text) const;

    static constexpr qsizetype kShortSecret = 4;

private:
    // Raw and percent-encoded forms, longest first so that a value containing another is replaced whole; those of
    // short values apart.
    QStringList _secrets;
    QStringList _kept;
    QStringList _forms;
    QStringList _shortForms;
    void rebuildForms();
};

}  // namespace korvid
