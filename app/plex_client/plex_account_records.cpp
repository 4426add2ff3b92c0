/*
 * Reads sign-in PINs and home users from account replies that may name the same value in several
 * ways. PlexPin::fromJson works out the expiry, cleans each code member into candidates and then
 * picks rawCode from them, so candidates must be filled first. userCode later prefers the
 * candidates meant for the user and falls back to rawCode. PlexHomeUser::fromJson is more lenient
 * and fills gaps, such as a missing title, from other members.
 */
#include "app/plex_client/plex_account_records.h"

#include "app/plex_client/plex_json.h"

#include <array>

namespace korvid::plex {

using namespace plex_json;

namespace {

constexpr std::array<const char*, 7> kCandidateOrder{"code",     "userCode",   "user_code",  "pin",
                                                     "pin_code", "deviceCode", "device_code"};
// The same seven names as above in another order: names for a user's code come before the plain
// "code". A reply with code "abcd1234" and userCode "wxyz" gets the rawCode "WXYZ".
constexpr std::array<const char*, 7> kRawCodePriority{"userCode", "user_code",  "pin",        "pin_code",
                                                      "code",     "deviceCode", "device_code"};

std::optional<qint64> lifetimeMember(const Json& json, const char* name)
{
    const Json* value = member(json, name);
    if (!value)
        return std::nullopt;
    // A present member must be a JSON integer: 900 is read, while "900" and 900.0 throw. Only an
    // absent one lets the caller go on to the next name.
    if (!value->is_number_integer())
        throw TypeError(QStringLiteral("\"%1\" is %2, not an integer")
                            .arg(QLatin1String(name), jsonKindName(*value))
                            .toStdString());
    return value->get<qint64>();
}

// A JSON boolean; "1"/"true" and "0"/"false" in any case; the numbers 1 and 0; else none.
std::optional<bool> optionalFlag(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer()) {
        const qint64 number = value->get<qint64>();
        return number == 1 ? std::optional<bool>(true) : number == 0 ? std::optional<bool>(false) : std::nullopt;
    }
    // Text is compared without trimming, so " true" gives none.
    if (value->is_string()) {
        const QString flagText = qs(value->get<std::string>());
        if (flagText == u"1" || flagText.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (flagText == u"0" || flagText.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

}  // namespace

QString sanitizeCode(const Json* value)
{
    const QString trimmed = text(value).trimmed();
    QString code;
    for (const QChar c : trimmed) {
        // The ASCII test is needed because isLetterOrNumber also accepts letters such as "é":
        // "ab-1é2" becomes "AB12".
        if (c.unicode() < 128 && c.isLetterOrNumber())
            code += c.toUpper();
    }
    return code;
}

QString PlexPin::userCode() const
{
    const QString* shown = candidates.find(QStringLiteral("userCode"));
    if (!shown)
        shown = candidates.find(QStringLiteral("user_code"));
    // Cleaned again because the fields are public and may not have been filled by fromJson; for a
    // code that was, this changes nothing.
    const Json source(utf8(shown ? *shown : rawCode));
    const QString code = sanitizeCode(&source);
    // "WXYZ12" is shown as "WXYZ"; a shorter code is shown whole.
    return code.left(4);
}

PlexPin PlexPin::fromJson(const Json& json, const QDateTime& now, const QString& linkPage)
{
    PlexPin pin;
    std::optional<qint64> lifetime = lifetimeMember(json, "expiresIn");
    if (!lifetime)
        lifetime = lifetimeMember(json, "expires_in");
    // Read even when a lifetime is known, so an expiresAt that is not a text throws in either
    // case.
    const std::optional<QString> expiresText = textOrAbsent(json, "expiresAt");
    // With no lifetime and no readable instant, the expiry becomes `now`, and isExpired turns true
    // at any later moment.
    const QDateTime given = expiresText ? QDateTime::fromString(*expiresText, Qt::ISODateWithMs) : QDateTime();
    // The service's instant is on the service's clock; a machine whose clock runs ahead of it (a box that was off
    // for long) would see the PIN expired before it was shown. A lifetime is measured on this machine's clock.
    if (lifetime)
        pin.expiresAt = now.toUTC().addSecs(*lifetime);
    else
        pin.expiresAt = given.isValid() ? given.toUTC() : now.toUTC();
    for (const char* name : kCandidateOrder) {
        const QString code = sanitizeCode(member(json, name));
        if (!code.isEmpty())
            pin.candidates.insertOrAssign(QLatin1String(name), code);
    }
    // Stops at the first name that has a candidate; with no candidates rawCode stays empty.
    for (const char* name : kRawCodePriority) {
        if (const QString* code = pin.candidates.find(QLatin1String(name))) {
            pin.rawCode = *code;
            break;
        }
    }
    // The text form is taken, so a numeric id works as well as a textual one.
    pin.id = text(firstMember(json, {"id", "pinId"}));
    std::optional<QString> page = textOrAbsent(json, "verificationUrl");
    if (!page)
        page = textOrAbsent(json, "verification_url");
    pin.verificationUrl = page.value_or(linkPage);
    return pin;
}

// The thumb is read only for its type check and is not kept: one that is present but not a text
// makes the whole read throw.
PlexHomeUser PlexHomeUser::fromJson(const Json& json)
{
    (void)textOrAbsent(json, "thumb");
    PlexHomeUser user;
    user.id = text(member(json, "id"));
    // The id has to be read before this line, since it serves as the title when none of the four
    // names is present.
    user.title = text(firstMember(json, {"title", "name", "username", "email"}), user.id);
    user.authToken = text(member(json, "authToken"));
    // None stays distinct from false, so callers can tell an unknown restriction from a stated
    // one.
    user.restricted = optionalFlag(member(json, "restricted"));
    return user;
}

}  // namespace korvid::plex
