/*
 * Turns Xtream reply files and texts into categories, channels, movies, series and detail records.
 * The file wrappers read a file and pass its bytes to the parser of the same name. List parsers
 * skip bad elements where they can, and report a reply they cannot use through
 * ctx.replyUnreadable, which they set but never clear; so an empty result without the flag means
 * that nothing was offered. Detail parsers log the error and return none instead. Category names
 * pass through a cache in the context that the category and series parsers both fill.
 */
#include "app/sources/xstream_utils.h"

#include "app/caches/gzip.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/bulk_reader.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/util/force_convert.h"
#include "app/foundation/util/text_hash.h"

#include <glaze/clock.h>

#include <QFile>

#include <stdexcept>

namespace korvid {

namespace {

const QString kDefaultCategoryId = QStringLiteral("1");

QByteArray readReplyFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file throws, unlike an unreadable reply, which the parsers report through
        // the context or an empty result.
        throw std::runtime_error("Cannot read reply file " + utf8(path) + ": " + utf8(file.errorString()));
    }
    return gunzipOrRaw(file.readAll());
}

std::string_view viewOf(const QByteArray& reply)
{
    // Borrows the bytes, so the array must outlive the view.
    return {reply.constData(), static_cast<std::size_t>(reply.size())};
}

// The character position at which the JSON decoder gives up on `reply`, or -1 when the text is well-formed.
qsizetype errorOffset(const QByteArray& reply)
{
    // Decodes a second time just to find the place, since the caller has only the error's text. It
    // runs for failed replies only.
    try {
        const Json parsed = Json::parse(reply.constBegin(), reply.constEnd());
        (void)parsed;
    } catch (const Json::parse_error& error) {
        // The reported position can lie one past the end when the text stops too early, so it is
        // limited to the size.
        const auto byte = std::min<qsizetype>(static_cast<qsizetype>(error.byte), reply.size());
        // Converts bytes to characters, because the snippet is cut from a QString: an opening
        // bracket, a quote and "é" are 4 bytes but 3 characters.
        return QString::fromUtf8(reply.constData(), byte).size();
    } catch (const Json::exception&) {
    }
    // Also reached after a decoder error without a position, so -1 does not prove that the text is
    // good.
    return -1;
}

// "Problematic JSON string snippet ...": at most 100 characters around where decoding stopped.
void logBadReply(const Logger& logger, const QString& prefix, const QString& error, const QByteArray& reply)
{
    logger.logI(prefix + error);
    const QString text = QString::fromUtf8(reply);
    const qsizetype offset = errorOffset(reply);
    QString snippet;
    if (offset < 0) {
        // With no position to centre on, the beginning of the reply is shown.
        snippet = text.left(49);
    } else {
        // Offset 200 shows characters 150 to 250; offset 30 is cut at the start and shows 0 to 80.
        // The end is limited to the text's length.
        const qsizetype start = offset > 50 ? offset - 50 : 0;
        const qsizetype end = std::min(offset + 50, text.size());
        snippet = text.mid(start, end - start);
    }
    logger.logI(QStringLiteral("Problematic JSON string snippet (around char %1): ...%2...").arg(offset).arg(snippet));
}

QString idText(const Json& value)
{
    // A null gives the empty text, which the category parser treats as a missing id.
    return value.is_null() ? QString() : util::forceString(value);
}

// "parent_id": 0 when missing or null or a text that is not an integer; an integer as it is; other kinds fail.
qint64 parentIdOf(const Json& element)
{
    const auto found = element.find("parent_id");
    if (found == element.end() || found->is_null()) {
        return 0;
    }
    if (found->is_string()) {
        bool ok = false;
        // " 12 " gives 12, while "abc" and "1.5" give 0.
        const qint64 value = qs(found->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? value : 0;
    }
    // A JSON 3.0 is not an integer here and falls through to the error.
    if (found->is_number_integer()) {
        return found->get<qint64>();
    }
    throw TypeError("parent_id: expected an integer, got " + utf8(jsonKindName(*found)));
}

// categoryId may refer to a member of the item itself. That works because the list is looked up,
// and created if absent, before push_back moves the item away.
template <typename T>
void appendTo(XCategoryLists<T>& lists, const QString& categoryId, T&& item)
{
    lists[categoryId].push_back(std::move(item));
}

QString joinedKeys(const Json& object)
{
    // Collects the member names alone, so a log line can describe an object without its values.
    QStringList keys;
    for (const auto& [key, value] : object.items()) {
        keys << qs(key);
    }
    return keys.join(QStringLiteral(", "));
}

// A detail reply: none for an empty text; none, logged with `errorPrefix`, for one that does not read.
template <typename Record, typename Read>
std::optional<Record> parseDetail(const Logger& logger, const QByteArray& reply, const QString& errorPrefix, Read read)
{
    // An empty reply is not an error, so nothing is logged for it.
    if (reply.isEmpty()) {
        return std::nullopt;
    }
    try {
        const Json json = parseOutsideJson(viewOf(reply));
        if (!json.is_object()) {
            // Thrown inside the try so that a wrong kind of JSON takes the same path as a decoding
            // error: logged, then none.
            throw FormatError("expected a JSON object, got " + utf8(jsonKindName(json)));
        }
        // Errors from building the record are caught here too, so the caller sees no exception
        // from a bad reply.
        return read(json);
    } catch (const std::exception& error) {
        logger.logI(errorPrefix + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

qint64 elapsedMs(const Logger& logger, std::int64_t startUs)
{
    // Microseconds to whole milliseconds, rounded down: 1999 gives 1.
    return (logger.clock().monotonicUs() - startUs) / 1000;
}

}  // namespace

// --- file wrappers ---

OrderedMap<QString, XCategory> XStreamUtils::parseCategoriesFromFile(XtreamParseContext& ctx,
                                                                     const XtreamReplyFile& file, CategoryKind kind)
{
    // A missing path is a mistake of the caller and throws, instead of looking like an empty
    // reply.
    if (file.path.isEmpty()) {
        throw std::invalid_argument("parseCategoriesFromFile: missing path");
    }
    return parseCategories(ctx, readReplyFile(file.path), file.providerName, kind);
}

XCategoryLists<XChannel> XStreamUtils::parseLiveChannelsFromFile(XtreamParseContext& ctx, const QString& path)
{
    return parseLiveChannels(ctx, readReplyFile(path));
}

XCategoryLists<XStream> XStreamUtils::parseVodStreamsFromFile(XtreamParseContext& ctx, const QString& path)
{
    return parseVodStreams(ctx, readReplyFile(path));
}

XCategoryLists<XSeriesInfo> XStreamUtils::parseSeriesStreamsFromFile(XtreamParseContext& ctx,
                                                                     const XtreamReplyFile& file)
{
    if (file.path.isEmpty()) {
        throw std::invalid_argument("parseSeriesStreamsFromFile: missing path");
    }
    return parseSeriesStreams(ctx, readReplyFile(file.path), file.providerName);
}

std::optional<XSeries> XStreamUtils::parseSeriesInfoFromFile(XtreamParseContext& ctx, const QString& path)
{
    return parseSeriesInfo(ctx, readReplyFile(path));
}

std::optional<XVodInfo> XStreamUtils::parseVodInfoFromFile(XtreamParseContext& ctx, const QString& path)
{
    return parseVodInfo(ctx, readReplyFile(path));
}

// --- category lists ---

OrderedMap<QString, XCategory> XStreamUtils::parseCategories(XtreamParseContext& ctx, const QByteArray& reply,
                                                             const QString& providerName, CategoryKind kind)
{
    // Three outcomes differ: an empty reply gives no categories, an unreadable one gives "Default"
    // and sets the flag, and a readable list without a usable entry gives "Default" without the
    // flag.
    OrderedMap<QString, XCategory> result;
    if (reply.isEmpty()) {
        return result;
    }
    const XCategory defaultCategory{kDefaultCategoryId, QStringLiteral("Default"), 0, providerName};
    const std::optional<Json> json = tryParseOutsideJson(viewOf(reply));
    if (!json || !json->is_array()) {
        ctx.replyUnreadable = true;
        // The stand-by category keeps the result usable even though the flag reports the failure.
        result.insertOrAssign(kDefaultCategoryId, defaultCategory);
        return result;
    }
    for (const Json& element : *json) {
        if (!element.is_object()) {
            continue;
        }
        try {
            const QString id = idText(element.value("category_id", Json()));
            if (id.isEmpty()) {
                // An element without an id could not be looked up later, so it is left out.
                continue;
            }
            QString name;
            const std::optional<QString> cached = ctx.categoryNames.getCachedCategoryName(id, providerName, kind);
            // A cached name wins over the one in the reply, but only for a named provider and when
            // it is not empty.
            if (!providerName.isEmpty() && cached && !cached->isEmpty()) {
                name = *cached;
            } else if (const Json nameValue = element.value("category_name", Json()); !nameValue.is_null()) {
                name = util::forceString(nameValue);
                // Cached before the test for id "0" below, so that category's name is remembered
                // even though its record is left out. Moving the test up would lose the name.
                ctx.categoryNames.cacheCategoryName(id, name, providerName, kind);
            }
            // Reading the parent id may throw; the element is then dropped by the catch below,
            // before it can touch the result.
            XCategory category{id, name, parentIdOf(element), providerName};
            if (id == u"0") {
                continue;
            }
            XCategory* earlier = result.find(id);
            if (!earlier) {
                result.insertOrAssign(id, std::move(category));
                continue;
            }
            // A duplicate id: keep the better-named record.
            const QString earlierName = earlier->categoryName(ctx.categoryNames, {}, kind);
            // Say "5" is already stored as "Sport". A second "5" named "Sport" changes nothing,
            // and one named "News" replaces it. A nameless one replaces only a record that has no
            // real name, where a name equal to the id counts as none.
            if (!name.isEmpty()) {
                const bool sameRealName =
                    !earlierName.isEmpty() && earlierName != earlier->categoryId && earlierName == name;
                if (!sameRealName) {
                    *earlier = std::move(category);
                }
            } else if (earlierName == earlier->categoryId || earlierName.isEmpty()) {
                *earlier = XCategory{id, earlierName, category.parentId, {}};
            }
        } catch (const std::exception&) {
            continue;  // one unreadable element costs only itself
        }
    }
    // Reached for an empty list, or when each element was skipped.
    if (result.empty()) {
        result.insertOrAssign(kDefaultCategoryId, defaultCategory);
    }
    return result;
}

// --- live streams and movies ---

XCategoryLists<XChannel> XStreamUtils::parseLiveChannels(XtreamParseContext& ctx, const QByteArray& reply)
{
    XCategoryLists<XChannel> result;
    // Empty means that nothing came, so the flag stays as it was.
    if (reply.isEmpty()) {
        return result;
    }
    try {
        // The reader hands over one channel at a time, and each goes straight into its category's
        // list, in the order of the reply.
        readLiveStreams(
            reply, [&](XChannel&& channel) { appendTo(result, channel.categoryId, std::move(channel)); }, &ctx.logger);
    } catch (const std::exception& error) {
        logBadReply(ctx.logger, QStringLiteral("Error decoding/parsing channels JSON: "),
                    QString::fromUtf8(error.what()), reply);
        // Lets the caller tell a broken reply from a provider without channels.
        ctx.replyUnreadable = true;
        // Channels read before the error are dropped, so half a reply cannot pass for the whole
        // list.
        return {};
    }
    return result;
}

XCategoryLists<XStream> XStreamUtils::parseVodStreams(XtreamParseContext& ctx, const QByteArray& reply)
{
    XCategoryLists<XStream> result;
    if (reply.isEmpty()) {
        return result;
    }
    // The same start serves both time lines below, so the second figure includes the first.
    const std::int64_t startUs = ctx.logger.clock().monotonicUs();
    try {
        readVodStreams(
            reply, [&](XStream&& movie) { appendTo(result, movie.categoryId, std::move(movie)); }, &ctx.logger);
        ctx.logger.logI(QStringLiteral("streamParser after jsonDecode %1ms").arg(elapsedMs(ctx.logger, startUs)));
    } catch (const std::exception& error) {
        logBadReply(ctx.logger, QStringLiteral("Error decoding/parsing vod streams JSON: "),
                    QString::fromUtf8(error.what()), reply);
        ctx.replyUnreadable = true;
        // Cleared instead of returned at once, so the finishing time is logged after a failure
        // too. As with channels, movies already read are dropped.
        result = {};
    }
    ctx.logger.logI(QStringLiteral("streamParser finished in %1ms").arg(elapsedMs(ctx.logger, startUs)));
    return result;
}

// --- series ---

XCategoryLists<XSeriesInfo> XStreamUtils::parseSeriesStreams(XtreamParseContext& ctx, const QByteArray& reply,
                                                             const QString& providerName)
{
    // Accepts three shapes: a plain list, an object with the list under "data", and an object that
    // maps category ids to lists. The first two share the loop further down; the third is read in
    // its own branch and returns from there.
    XCategoryLists<XSeriesInfo> result;
    if (reply.isEmpty()) {
        return result;
    }
    const Logger& logger = ctx.logger;
    Json json;
    try {
        json = parseOutsideJson(viewOf(reply));
    } catch (const std::exception& error) {
        ctx.replyUnreadable = true;
        logBadReply(logger, QStringLiteral("Error decoding/parsing series streams JSON: "),
                    QString::fromUtf8(error.what()), reply);
        // Describe what arrived, as far as it can be read at all.
        logger.logI(QStringLiteral("Couldn't parse JSON structure. Total content length: %1")
                        .arg(QString::fromUtf8(reply).size()));
        return result;
    }

    // Will point into json, which therefore must stay alive and unchanged until the end.
    const Json* list = nullptr;
    // Tested first: an object with "data" is never read as the grouped form, even when "data" is
    // not a list.
    if (json.is_object() && json.contains("data")) {
        const Json& data = json["data"];
        if (!data.is_array()) {
            logger.logI(QStringLiteral("Data property exists but is not a list: %1").arg(jsonKindName(data)));
            ctx.replyUnreadable = true;
            return result;
        }
        list = &data;
        logger.logI(QStringLiteral("Series data found in wrapped 'data' property: %1 items").arg(data.size()));
    } else if (json.is_array()) {
        list = &json;
        logger.logI(QStringLiteral("Series data found in standard list format: %1 items").arg(json.size()));
    } else {
        // Also logged for the grouped form, before it is known whether that can be read.
        logger.logI(QStringLiteral("Unexpected series data format: %1").arg(jsonKindName(json)));
        if (!json.is_object()) {
            ctx.replyUnreadable = true;
            return result;
        }
        // Grouped form: {"<category id>": [series, ...], ...}.
        bool usable = false;
        for (auto& [key, items] : json.items()) {
            // Other members, such as a status text, are passed over, and empty lists do not count
            // as usable.
            if (!items.is_array() || items.empty()) {
                continue;
            }
            // Set by the first non-empty list, before its items are read. Items that then fail are
            // logged one by one, but the reply is not reported as unreadable.
            usable = true;
            for (Json& element : items) {
                if (!element.is_object()) {
                    continue;
                }
                try {
                    // The group's key fills in a missing or null id; an id of the item's own is
                    // kept, so the item may land in another category than its group. Under key
                    // "7", an item without an id goes to "7" and one with "9" goes to "9".
                    if (!element.contains("category_id") || element["category_id"].is_null()) {
                        element["category_id"] = key;
                    }
                    XSeriesInfo series = XSeriesInfo::fromJson(element);
                    appendTo(result, series.categoryId, std::move(series));
                } catch (const std::exception& error) {
                    logger.logI(QStringLiteral("Error parsing series item from map-based format: %1")
                                    .arg(QString::fromUtf8(error.what())));
                }
            }
        }
        if (usable) {
            logger.logI(QStringLiteral("Successfully extracted series data from alternative format"));
        } else {
            logger.logI(QStringLiteral("Could not extract useful series data from: %1").arg(joinedKeys(json)));
            ctx.replyUnreadable = true;
        }
        return result;
    }

    for (const Json& item : *list) {
        if (!item.is_object()) {
            continue;
        }
        try {
            // A copy, because the list is read-only here and the untouched item is wanted for the
            // log if it fails.
            Json element = item;
            // A null id counts as missing, so the category name gets its chance.
            const bool hasId = element.contains("category_id") && !element["category_id"].is_null();
            if (!hasId && element.contains("category") && element["category"].is_string()) {
                const QString categoryName = qs(element["category"].get<std::string>());
                // The lookup is optional; without one, or when it does not know the name, the id
                // stays empty and is derived below.
                QString id = ctx.categoryIdByName ? ctx.categoryIdByName(providerName, categoryName) : QString();
                if (id.isEmpty()) {
                    // Hashing the name gives items with the same category name the same id, so two
                    // "Drama" items share one list. The name is cached with it, because the reply
                    // holds no category record for such an id.
                    id = QString::number(util::textHash(categoryName));
                    ctx.categoryNames.cacheCategoryName(id, categoryName, providerName, CategoryKind::series);
                }
                element["category_id"] = utf8(id);
            }
            XSeriesInfo series = XSeriesInfo::fromJson(element);
            // Series with neither an id nor a category name are gathered under "0" instead of
            // being lost.
            if (series.categoryId.isEmpty()) {
                series.categoryId = QStringLiteral("0");
            }
            appendTo(result, series.categoryId, std::move(series));
        } catch (const std::exception& error) {
            logger.logI(QStringLiteral("Error parsing series stream item: %1").arg(QString::fromUtf8(error.what())));
            logger.logI(QStringLiteral("Item data: %1").arg(qs(item.dump())));
        }
    }

    // The list had entries but none was kept, so a simpler attempt follows, without category
    // names.
    if (result.empty() && !list->empty()) {
        logger.logI(
            QStringLiteral("Failed to extract series data properly. Creating a default category with all items."));
        // The index operator creates the "0" list right away, so the result has that category even
        // when this attempt keeps nothing either.
        std::vector<XSeriesInfo>& fallback = result[QStringLiteral("0")];
        for (const Json& item : *list) {
            if (!item.is_object()) {
                continue;
            }
            try {
                Json element = item;
                // Fills in only an absent id. An item with its own keeps it in the record although
                // it is filed under "0".
                if (!element.contains("category_id")) {
                    element["category_id"] = "0";
                }
                fallback.push_back(XSeriesInfo::fromJson(element));
            } catch (const std::exception& error) {
                logger.logI(QStringLiteral("Error in fallback parsing for series item: %1")
                                .arg(QString::fromUtf8(error.what())));
            }
        }
    }
    return result;
}

// --- details ---

std::optional<XSeries> XStreamUtils::parseSeriesInfo(XtreamParseContext& ctx, const QByteArray& reply)
{
    // The reader gets the logger as well, and the lambda's reference to ctx is used only during
    // this call.
    return parseDetail<XSeries>(ctx.logger, reply, QStringLiteral("Error decoding/parsing series info JSON: "),
                                [&](const Json& json) { return XSeries::fromJson(json, &ctx.logger); });
}

std::optional<XVodInfo> XStreamUtils::parseVodInfo(XtreamParseContext& ctx, const QByteArray& reply)
{
    // Like the series details: none for an empty reply, and none with a log line for an unreadable
    // one.
    return parseDetail<XVodInfo>(ctx.logger, reply, QStringLiteral("Error decoding/parsing vod info JSON: "),
                                 [](const Json& json) { return XVodInfo::fromJson(json); });
}

}  // namespace korvid
