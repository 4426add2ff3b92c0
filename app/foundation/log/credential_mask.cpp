#include "app/foundation/log/credential_mask.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace korvid {

namespace {

const QString kMasked = QStringLiteral("****");

// Immutable patterns shared by every thread (QRegularExpression matching is thread-safe on a const object).
const QRegularExpression& queryPattern()
{
    static const QRegularExpression re(
        QStringLiteral(R"(((?:^|[?&;\s"'])(?:username|password|token|X-Plex-Token)=)([^&#;\s"'<>]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& userInfoPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/?#@\s"'<>]+@)"));
    return re;
}

const QRegularExpression& streamPathPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(/(live|movie|series|timeshift)/[^/?#\s"'<>]+/[^/?#\s"'<>]+/)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

// Replaces `form` where it stands as a whole token: a secret "pass" inside the word "password" is left alone, but
// it is masked between separators of an address ("/", "=", "&", quotes, ...).
void replaceToken(QString& text, const QString& form)
{
    const bool checkStart = isWordChar(form.front());
    const bool checkEnd = isWordChar(form.back());
    qsizetype from = 0;
    while ((from = text.indexOf(form, from)) >= 0) {
        const qsizetype end = from + form.size();
        const bool startOk = !checkStart || from == 0 || !isWordChar(text.at(from - 1));
        const bool endOk = !checkEnd || end == text.size() || !isWordChar(text.at(end));
        if (startOk && endOk) {
            text.replace(from, form.size(), kMasked);
            from += kMasked.size();
        } else {
            from += 1;
        }
    }
}

}  // namespace

QString hideAddress(QString text, const QString& url)
{
    if (url.isEmpty())
        return text;
    const QString forms[] = {url, QUrl(url).toString(QUrl::FullyEncoded), maskCredentials(url)};
    for (const QString& form : forms) {
        if (!form.isEmpty())
            text.replace(form, kMasked);
    }
    return text;
}

QString maskCredentials(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    out.replace(userInfoPattern(), QStringLiteral("\\1****@"));
    out.replace(streamPathPattern(), QStringLiteral("/\\1/****/****/"));
    out.replace(queryPattern(), QStringLiteral("\\1****"));
    return out;
}

void CredentialMask::setSecrets(const QStringList& secrets)
{
    _secrets.clear();
    for (const QString& s : secrets) {
        if (!s.isEmpty() && !_secrets.contains(s))
            _secrets.append(s);
    }
    rebuildForms();
}

void CredentialMask::addSecret(const QString& secret)
{
    if (secret.isEmpty() || _secrets.contains(secret))
        return;
    _secrets.append(secret);
    rebuildForms();
}

void CredentialMask::rebuildForms()
{
    _forms.clear();
    for (const QString& s : _secrets) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(s));
        // Form encoding writes spaces as "+", and some servers echo lower-case escapes.
        const QString plusEncoded = QString(encoded).replace(QStringLiteral("%20"), QStringLiteral("+"));
        for (const QString& form : {s, encoded, plusEncoded}) {
            if (!_forms.contains(form))
                _forms.append(form);
        }
        // Lower-casing the whole encoding would change unescaped letters too: keep only the escapes lowered.
        QString lowered = encoded;
        for (qsizetype i = 0; i + 2 < lowered.size(); ++i) {
            if (lowered.at(i) == u'%') {
                lowered[i + 1] = lowered.at(i + 1).toLower();
                lowered[i + 2] = lowered.at(i + 2).toLower();
            }
        }
        if (!_forms.contains(lowered))
            _forms.append(lowered);
    }
    std::sort(_forms.begin(), _forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString CredentialMask::mask(const QString& text) const
{
    QString out = maskCredentials(text);
    for (const QString& form : _forms)
        replaceToken(out, form);
    return out;
}

}  // namespace korvid
