#include "app/catalogue/streaming_chunks.h"

#include "app/catalogue/catalogue_record.h"
#include "app/catalogue/transfer_conversion.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/json.h"
#include "app/foundation/util/adult_filter.h"
#include "app/sources/m3u_content_parser.h"

#include "glaze/value_json.h"

#include <stdexcept>

namespace korvid::streaming {

namespace {

using Json = nlohmann::ordered_json;

// Ids arrive as texts or numbers.
std::optional<std::string> textOf(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if (found->is_string())
        return found->get<std::string>();
    if (found->is_number())
        return found->dump();
    return std::nullopt;
}

bool adult(const std::optional<std::string>& text)
{
    return text && util::matchesAdultContent(qs(*text));
}

struct ChunkKeys {
    const char* categories;
    const char* items;
};

ChunkKeys keysOf(DataType type)
{
    switch (type) {
        case DataType::vod:
            return {"vodCats", "vodStreams"};
        case DataType::series:
            return {"seriesCats", "seriesStreams"};
        default:
            return {"cats", "chans"};
    }
}

StreamChunk makeChunk(const char* key, Json body, qint64 count, bool items)
{
    Json wrapped = Json::object();
    wrapped[key] = std::move(body);
    StreamChunk chunk;
    chunk.json = wrapped.dump();
    chunk.content = glaze::valueFromJson(wrapped).map();
    chunk.itemCount = count;
    chunk.carriesItems = items;
    return chunk;
}

Json categoryRecord(const std::string& id, const std::string& name, Json parent)
{
    Json record = Json::object();
    record["category_id"] = id;
    record["category_name"] = name;
    record["parent_id"] = parent.is_null() ? Json(0) : std::move(parent);
    return record;
}

// The item list of a decoded reply for the part.
const Json* itemList(const Json& reply, DataType type)
{
    if (reply.is_array())
        return type == DataType::epg ? nullptr : &reply;
    if (!reply.is_object())
        return nullptr;
    std::vector<const char*> keys;
    switch (type) {
        case DataType::categories:
            keys = {"live_categories", "movie_categories", "series_categories", "categories", "data"};
            break;
        case DataType::channels:
            keys = {"live_streams", "data"};
            break;
        case DataType::vod:
            keys = {"movie_streams"};
            break;
        case DataType::series:
            keys = {"series_streams"};
            break;
        case DataType::epg:
            keys = {"epg_listings"};
            break;
    }
    for (const char* key : keys)
        if (const auto found = reply.find(key); found != reply.end() && found->is_array())
            return &*found;
    return nullptr;
}

bool adultItem(const Json& item, DataType type)
{
    if (type != DataType::channels)
        return adult(textOf(item, "name"));
    std::optional<std::string> name = textOf(item, "name");
    if (!name)
        name = textOf(item, "stream_display_name");
    if (!name)
        name = textOf(item, "title");
    return adult(name) || adult(textOf(item, "category_name"));
}

// Categories named by the items themselves, for a part whose categories list did not come.
Json deriveCategories(const Json& items, bool adultFilter)
{
    Json derived = Json::object();
    for (const Json& item : items) {
        if (!item.is_object())
            continue;
        const std::optional<std::string> id = textOf(item, "category_id");
        if (!id || derived.contains(*id))
            continue;
        std::optional<std::string> name = textOf(item, "category");
        if (!name)
            name = textOf(item, "category_name");
        if (!name)
            name = "Category " + *id;
        if (adultFilter && adult(name))
            continue;
        derived[*id] = categoryRecord(*id, *name, Json());
    }
    return derived;
}

PartChunks jsonChunks(PartInput& input, const Logger& logger)
{
    const std::optional<Json> reply =
        tryParseOutsideJson(std::string_view(input.reply.constData(), input.reply.size()));
    if (!reply)
        throw std::runtime_error("the reply is not JSON");
    input.reply.clear();
    PartChunks out;
    const Json* items = itemList(*reply, input.type);
    if (!items || items->empty())
        return out;
    out.items = static_cast<qint64>(items->size());
    logger.logI(QStringLiteral("StreamingDataProcessor: Processing %1 %2 items for %3 in chunks")
                    .arg(out.items)
                    .arg(dataTypeName(input.type), input.source));

    if (input.type == DataType::categories) {
        Json records = Json::object();
        for (const Json& element : *items) {
            if (!element.is_object())
                continue;
            const std::optional<std::string> id = textOf(element, "category_id");
            const std::optional<std::string> name = textOf(element, "category_name");
            if (!id || !name || (input.adultFilter && adult(name)))
                continue;
            records[*id] = categoryRecord(*id, *name, element.value("parent_id", Json()));
        }
        const auto count = static_cast<qint64>(records.size());
        out.chunks.push_back(makeChunk("cats", std::move(records), count, true));
        return out;
    }
    if (input.type == DataType::epg)
        return out;  // the guide goes through the guide pipeline, never as a chunk

    const ChunkKeys keys = keysOf(input.type);
    Json categories = readCategoryReply(input.categories, input.adultFilter);
    if (categories.empty()) {
        categories = deriveCategories(*items, input.adultFilter);
        out.derivedCategories = true;
    }
    if (!categories.empty()) {
        const auto count = static_cast<qint64>(categories.size());
        out.chunks.push_back(makeChunk(keys.categories, categories, count, false));
    }
    for (std::size_t start = 0; start < items->size(); start += kItemsPerChunk) {
        const std::size_t end = std::min(items->size(), start + static_cast<std::size_t>(kItemsPerChunk));
        Json lists = Json::object();
        qint64 kept = 0;
        for (std::size_t i = start; i < end; ++i) {
            const Json& item = (*items)[i];
            if (!item.is_object())
                continue;
            const std::optional<std::string> id = textOf(item, "category_id");
            if (!id || !categories.contains(*id) || (input.adultFilter && adultItem(item, input.type)))
                continue;
            Json& list = lists[*id];
            if (list.is_null())
                list = Json::array();
            list.push_back(item);
            ++kept;
        }
        out.chunks.push_back(makeChunk(keys.items, std::move(lists), kept, true));
    }
    return out;
}

PartChunks playlistChunks(const PartInput& input, const Logger& logger)
{
    PartChunks out;
    out.playlist = true;
    bool refused = false;
    m3u::PlaylistRecords records;
    if (!input.playlistPath.isEmpty())
        records = isolates::_parseM3uFile(logger, input.playlistPath, input.source, &refused);
    else
        records = isolates::_parseM3uContent(logger, QString::fromUtf8(input.reply), input.source, &refused);
    if (refused)
        throw std::runtime_error("the playlist could not be read");
    out.items = records.entries;
    if (input.adultFilter) {
        QStringList adultCategories;
        for (const auto& [id, category] : records.cats)
            if (util::matchesAdultContent(category.storedName))
                adultCategories << id;
        records.cats.removeIf([&adultCategories](const QString& id) { return adultCategories.contains(id); });
        records.chans.removeIf([&adultCategories](const QString& id) { return adultCategories.contains(id); });
        for (auto& [id, channels] : records.chans)
            std::erase_if(channels, [](const XChannel& channel) { return util::matchesAdultContent(channel.name); });
    }
    if (records.chans.empty())
        return out;

    CatalogueRecord record;
    record.cats = std::move(records.cats);
    record.chans = std::move(records.chans);
    const Json transferable = glaze::valueToJson(convertDataToTransferable(std::move(record)));
    const Json& cats = transferable["cats"];
    if (!cats.empty())
        out.chunks.push_back(makeChunk("cats", cats, static_cast<qint64>(cats.size()), false));
    // Whole categories per chunk, up to the slice size (a larger category makes a chunk of its own).
    Json lists = Json::object();
    qint64 kept = 0;
    for (const auto& [id, channels] : transferable["chans"].items()) {
        if (kept > 0 && kept + static_cast<qint64>(channels.size()) > kItemsPerChunk) {
            out.chunks.push_back(makeChunk("chans", std::exchange(lists, Json::object()), kept, true));
            kept = 0;
        }
        lists[id] = channels;
        kept += static_cast<qint64>(channels.size());
    }
    out.chunks.push_back(makeChunk("chans", std::move(lists), kept, true));
    return out;
}

bool looksLikePlaylist(const QByteArray& reply)
{
    const QByteArray start = reply.left(4096).trimmed();
    return start.startsWith("#EXTM3U") || start.startsWith("#EXTINF");
}

}  // namespace

Json readCategoryReply(const QByteArray& reply, bool adultFilter)
{
    Json records = Json::object();
    const std::optional<Json> decoded = tryParseOutsideJson(std::string_view(reply.constData(), reply.size()));
    if (!decoded)
        return records;
    const Json* list = decoded->is_array() ? &*decoded : nullptr;
    if (decoded->is_object())
        for (const char* key : {"movie_categories", "series_categories", "live_categories"})
            if (const auto found = decoded->find(key); found != decoded->end()) {
                list = found->is_array() ? &*found : nullptr;
                break;
            }
    if (!list)
        return records;
    for (const Json& element : *list) {
        if (!element.is_object())
            continue;
        const std::optional<std::string> id = textOf(element, "category_id");
        const std::optional<std::string> name = textOf(element, "category_name");
        if (!id || !name || (adultFilter && adult(name)))
            continue;
        records[*id] = categoryRecord(*id, *name, element.value("parent_id", Json()));
    }
    return records;
}

PartChunks buildPartChunks(PartInput input, const Logger& logger)
{
    if (!input.playlistPath.isEmpty() || looksLikePlaylist(input.reply)) {
        logger.logI(QStringLiteral("StreamingDataProcessor: Detected M3U format for %1/%2 - routing to M3U processor")
                        .arg(input.source, dataTypeName(input.type)));
        return playlistChunks(input, logger);
    }
    return jsonChunks(input, logger);
}

}  // namespace korvid::streaming
