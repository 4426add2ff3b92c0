/*
 * Asks a provider for its account information and judges whether the account can be used.
 * getProviderBasics() turns failures into a JSON object with a "caught_error" member, so its
 * caller always gets an object to look at. testProviderWorking() turns that member, or a problem
 * found in the account data, into a text for the user; an empty text means that the account works.
 */
#include "app/sources/xstream_utils.h"

#include "app/foundation/classified_error.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/util/force_convert.h"

#include <glaze/clock.h>

#include <QDateTime>

namespace korvid {

namespace {

const QString kAuthenticationFailed = QStringLiteral("Invalid username or password, authentication failed.");

// A "user_info" number the panels send as a number, a text or (rarely) a boolean; 0 when unreadable.
qint64 lenientNumber(const Json& info, const char* key)
{
    const auto found = info.find(key);
    if (found == info.end()) {
        return 0;
    }
    // Handled before forceInt so that true reads as 1, which is what the "auth" test compares
    // with.
    if (found->is_boolean()) {
        return found->get<bool>() ? 1 : 0;
    }
    try {
        return util::forceInt(*found);
    } catch (const TypeError&) {
        return 0;
    }
}

// Why a decoded account reply does not describe a working account; the empty text when it does. The server's
// own message wins over ours whenever it gives one.
QString accountProblem(const Json& basics, std::int64_t nowMs)
{
    const auto info = basics.find("user_info");
    // Valid JSON without a "user_info" object points to a wrong address, not to a wrong password.
    if (info == basics.end() || !info->is_object()) {
        return QStringLiteral("The server did not answer with account information: check the server address.");
    }
    // Trimmed, so a message of blanks counts as none and our own text is used.
    const QString serverMessage = info->contains("message") && (*info)["message"].is_string()
                                      ? qs((*info)["message"].get<std::string>()).trimmed()
                                      : QString();
    const auto orServerMessage = [&](const QString& ours) {
        return serverMessage.isEmpty() ? ours : serverMessage;
    };
    // A missing or unreadable "auth" reads as 0 and is refused like a plain 0.
    if (lenientNumber(*info, "auth") != 1) {
        return orServerMessage(kAuthenticationFailed);
    }
    const QString status = info->contains("status") && (*info)["status"].is_string()
                               ? qs((*info)["status"].get<std::string>())
                               : QString();
    // A missing or empty status passes, and "active" is as good as "Active".
    if (!status.isEmpty() && status.compare(u"Active", Qt::CaseInsensitive) != 0) {
        return orServerMessage(QStringLiteral("The account is not active (status: %1).").arg(status));
    }
    const qint64 expiresUnix = lenientNumber(*info, "exp_date");
    // Seconds against milliseconds: 1700000000 becomes 1700000000000 and has expired once nowMs
    // reaches it. 0, which also stands for missing or unreadable, means no expiry.
    if (expiresUnix > 0 && expiresUnix * 1000 <= nowMs) {
        return orServerMessage(QStringLiteral("The account expired on %1.")
                                   .arg(QDateTime::fromSecsSinceEpoch(expiresUnix, Qt::UTC).toString(Qt::ISODate)));
    }
    return {};
}

}  // namespace

// The source is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<Json> XStreamUtils::getProviderBasics(XtreamAccountContext& ctx, ProviderDetails source)
{
    try {
        const QString text = co_await ctx.noCache.getFileAsString(getBaseURL(source, {}), ctx.headers);
        const std::string body = utf8(text);
        std::optional<Json> json = tryParseOutsideJson(body);
        if (!json) {
            // The JSON library's own text would quote the answer and say nothing about what to do.
            co_return Json{{"caught_error", utf8(userErrorText(AppError{{}, ErrorKind::badReply}))}};
        }
        // Only an object is passed on, because the callers look members up by name; a list or a
        // bare value becomes an error that names its kind.
        if (json->is_object()) {
            co_return std::move(*json);
        }
        co_return Json{{"caught_error", "Unexpected provider basics payload type: " + utf8(jsonKindName(*json))}};
    } catch (const std::exception& error) {
        // The error text may quote the request address, which carries the user name and password,
        // so it is masked before it leaves.
        co_return Json{{"caught_error", utf8(ctx.logger.mask(QString::fromUtf8(error.what())))}};
    }
}

QCoro::Task<QString> XStreamUtils::testProviderWorking(XtreamAccountContext& ctx, ProviderDetails source)
{
    const Json basics = co_await getProviderBasics(ctx, std::move(source));
    // Must come before accountProblem(), which would report a failed request as missing account
    // information.
    if (const auto caught = basics.find("caught_error"); caught != basics.end()) {
        const QString text = caught->is_string() ? qs(caught->get<std::string>()) : qs(caught->dump());
        // These matches depend on the wording of the fetch error; if that changes, the raw text is
        // shown instead.
        if (text.contains(u"Invalid statusCode: 511")) {
            co_return kAuthenticationFailed;
        }
        if (text.contains(u"Invalid statusCode: 404")) {
            co_return QStringLiteral("Invalid URL - Not Found 404 error, check your URL.");
        }
        co_return text;
    }
    co_return accountProblem(basics, ctx.clock.nowMs());
}

}  // namespace korvid
