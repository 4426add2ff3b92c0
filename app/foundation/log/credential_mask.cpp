/*
 * Replaces credentials in text by "****" in two layers: fixed patterns that need no knowledge of
 * the secrets, then the exact values registered in a CredentialMask. The setters change _secrets
 * and then call rebuildForms, which derives the spellings that mask looks for, so _forms and
 * _shortForms have to be rebuilt whenever _secrets changes. mask runs the patterns first, then the
 * long forms as tokens anywhere in the text, and last the short forms inside addresses.
 */
#include "app/foundation/log/credential_mask.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace korvid {

namespace {

const QString kMasked = QStringLiteral("****");

// Immutable patterns shared by every thread (QRegularExpression matching is thread-safe on a const object).
const QRegularExpression& queryPattern()
{
    // Group 1 keeps the separator and the name, so just the value is replaced. The separator in
    // front is required, so "mytoken=x" does not match; an empty value does, and "token=" becomes
    // "token=****".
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

const QRegularExpression& addressPattern()
{
    static const QRegularExpression re(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"));
    return re;
}

using Span = std::pair<qsizetype, qsizetype>;  // [first, end) within an address

// The parts of [from, to) between any of the separators, empty ones included.
void addParts(std::vector<Span>& spans, QStringView address, qsizetype from, qsizetype to, QStringView separators)
{
    qsizetype start = from;
    for (qsizetype i = from; i <= to; ++i) {
        // Testing i == to first closes the last part without reading address[to], which may lie
        // past the end. "/a/b" gives an empty part, then "a" and "b".
        if (i == to || separators.contains(address[i])) {
            spans.emplace_back(start, i);
            start = i + 1;
        }
    }
}

// Where an address may carry a user or password as a whole: each path segment and each query value.
std::vector<Span> credentialSpans(QStringView address)
{
    const auto endOf = [&](qsizetype from, QStringView stops) {
        while (from < address.size() && !stops.contains(address[from]))
            ++from;
        return from;
    };
    // The host is left out of the spans: the path starts at the first "/", "?" or "#" after it.
    // The "+ 3" relies on addressPattern having matched a "://".
    const qsizetype path = endOf(address.indexOf(u"://") + 3, u"/?#");
    const qsizetype query = endOf(path, u"?#");
    std::vector<Span> spans;
    addParts(spans, address, path, query, u"/");
    if (query < address.size() && address[query] == u'?') {
        std::vector<Span> pairs;
        addParts(pairs, address, query + 1, endOf(query, u"#"), u"&;");
        for (const auto& [from, to] : pairs) {
            const qsizetype equals = address.sliced(from, to - from).indexOf(u'=');
            if (equals >= 0)
                spans.emplace_back(from + equals + 1, to);
        }
    }
    return spans;
}

// Every address in `text` with its path segments and query values that equal one of `forms` replaced.
QString maskAddressParts(const QString& text, const QStringList& forms)
{
    QString out;
    qsizetype copied = 0;
    for (auto it = addressPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString address = match.captured();
        const std::vector<Span> spans = credentialSpans(address);
        // Going from the last span to the first keeps the offsets of the remaining ones valid,
        // since a replacement can change the length.
        for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
            if (forms.contains(QStringView(address).sliced(span->first, span->second - span->first)))
                address.replace(span->first, span->second - span->first, kMasked);
        }
        out += QStringView(text).sliced(copied, match.capturedStart() - copied);
        out += address;
        copied = match.capturedEnd();
    }
    out += QStringView(text).sliced(copied);
    return out;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber();
}

// Replaces `form` where it stands as a whole token: a secret "pass" inside the word "password" is left alone, but
// it is masked between separators of an address ("/", "=", "&", quotes, ...).
void replaceToken(QString& text, const QString& form)
{
    // An end of the form that is not itself a letter or digit needs no boundary check. The form
    // must not be empty, because front and back read a character.
    const bool checkStart = isWordChar(form.front());
    const bool checkEnd = isWordChar(form.back());
    qsizetype from = 0;
    while ((from = text.indexOf(form, from)) >= 0) {
        const qsizetype end = from + form.size();
        const bool startOk = !checkStart || from == 0 || !isWordChar(text.at(from - 1));
        const bool endOk = !checkEnd || end == text.size() || !isWordChar(text.at(end));
        if (startOk && endOk) {
            text.replace(from, form.size(), kMasked);
            // Skipping the inserted mask keeps the loop finite even for a form that occurs in
            // "****".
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
        // An address that does not parse encodes to an empty text, and replacing that would insert
        // the mask between the characters.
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
    const QStringList& kept = _kept;
    for (const QStringList* list : {&secrets, &kept}) {
        for (const QString& s : *list) {
            if (!s.isEmpty() && !_secrets.contains(s))
                _secrets.append(s);
        }
    }
    rebuildForms();
}

void CredentialMask::keepSecret(const QString& secret)
{
    if (secret.isEmpty() || _kept.contains(secret))
        return;
    // Recorded in _kept even when a source already supplies the value, so that it survives the
    // setSecrets call that drops the source.
    _kept.append(secret);
    addSecret(secret);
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
    _shortForms.clear();
    for (const QString& s : _secrets) {
        // The raw length decides: "a b" has 3 characters and stays a short secret although its
        // encoding "a%20b" has 5.
        QStringList& forms = s.size() < kShortSecret ? _shortForms : _forms;
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(s));
        // Form encoding writes spaces as "+", and some servers echo lower-case escapes.
        const QString plusEncoded = QString(encoded).replace(QStringLiteral("%20"), QStringLiteral("+"));
        for (const QString& form : {s, encoded, plusEncoded}) {
            if (!forms.contains(form))
                forms.append(form);
        }
        // Lower-casing the whole encoding would change unescaped letters too: keep only the escapes lowered.
        QString lowered = encoded;
        // A "%" in the encoding starts an escape, as a raw "%" is itself written "%25". "p/W1" is
        // encoded as "p%2FW1" and lowered to "p%2fW1".
        for (qsizetype i = 0; i + 2 < lowered.size(); ++i) {
            if (lowered.at(i) == u'%') {
                lowered[i + 1] = lowered.at(i + 1).toLower();
                lowered[i + 2] = lowered.at(i + 2).toLower();
            }
        }
        if (!forms.contains(lowered))
            forms.append(lowered);
    }
    std::sort(_forms.begin(), _forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString CredentialMask::mask(const QString& text) const
{
    QString out = maskCredentials(text);
    for (const QString& form : _forms)
        replaceToken(out, form);
    return _shortForms.isEmpty() ? out : maskAddressParts(out, _shortForms);
}

}  // namespace korvid
