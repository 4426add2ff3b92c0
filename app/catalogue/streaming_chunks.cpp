/*
 * Turns a source's reply for one part, either JSON or an M3U playlist, into a chain of catalogue
 * chunks that a reader can follow while it is still being made. readPartChunks picks the path:
 * bare lists of channels or movies are read record by record into a ChunkFiller, while other
 * replies are first gathered in a PartChunks and then passed on by handOverWhole. ChunkSteps holds
 * the chain: each step carries a chunk and the future of the next step, and the chain closes with
 * an item count or an exception. Where categories and items are both handed over, the categories
 * go first.
 */
#include "app/catalogue/streaming_chunks.h"

#include "app/catalogue/catalogue_record.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/bulk_reader.h"
#include "app/foundation/records/json.h"
#include "app/foundation/records/x_category.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/util/adult_filter.h"
#include "app/sources/m3u_content_parser.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string_view>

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
    // A number becomes its JSON text, so the id 12 and the id "12" give the same key. Null,
    // booleans and nested values count as absent.
    if (found->is_number())
        return found->dump();
    return std::nullopt;
}

bool adult(const std::optional<std::string>& text)
{
    // An absent text is not adult, so an item without a name passes the filter.
    return text && util::matchesAdultContent(qs(*text));
}

// A part's chunks in hand-over order (its categories chunk, then its item chunks), for a reply handed over once read.
struct PartChunks {
    // At most one categories chunk, at the front. handOverWhole relies on that order when it logs
    // the first chunk and looks for the last item chunk from the back.
    std::vector<StreamChunk> chunks;
    qint64 items = 0;  // items the reply listed (before filtering)
    // Keeps handOverWhole from writing the categories log line for a playlist.
    bool playlist = false;
    bool derivedCategories = false;  // the categories were made from the items
};

StreamChunk makeChunk(CatalogueRecord record, qint64 count, bool items)
{
    StreamChunk chunk;
    chunk.itemCount = count;
    chunk.carriesItems = items;
    chunk.record = std::move(record);
    return chunk;
}

void emitChunk(std::vector<StreamChunk>& chunks, CatalogueRecord record, qint64 count, bool items)
{
    chunks.push_back(makeChunk(std::move(record), count, items));
}

QString kindName(DataType type)
{
    switch (type) {
        case DataType::vod:
            return QStringLiteral("VOD");
        case DataType::series:
            return QStringLiteral("Series");
        default:
            return QStringLiteral("Live");
    }
}

// The category list and the guide are not item parts, so no categories log line is written for
// them.
bool listsItems(DataType type)
{
    return type == DataType::channels || type == DataType::vod || type == DataType::series;
}

void logCategoriesChunk(const PartInput& input, qint64 count, bool derived, const Logger& logger)
{
    logger.logI((derived
                     ? QStringLiteral("StreamingDataProcessor: Emitted derived %1 categories chunk for %2 with %3 "
                                      "categories")
                     : QStringLiteral("StreamingDataProcessor: Emitted %1 categories chunk for %2 with %3 categories"))
                    .arg(kindName(input.type), input.source)
                    .arg(count));
}

VodRecord& vodOf(CatalogueRecord& record)
{
    // The movie and series tables share one optional sub-record, which is created on first use. A
    // record that carries just live data therefore keeps it absent.
    if (!record.vod)
        record.vod.emplace();
    return *record.vod;
}

// The categories chunk's records of a part, from the category records by id.
CatalogueRecord categoriesRecord(DataType type, const Json& records)
{
    CatalogueRecord out;
    CategoryTable table;
    for (const auto& [id, record] : records.items())
        table.insertOrAssign(qs(id), XCategory::fromJson(record));
    // Series categories live in the VOD sub-record beside the movie ones. Any other type lands in
    // the live table, which is also how a plain category list is stored.
    if (type == DataType::vod)
        vodOf(out).cats = std::move(table);
    else if (type == DataType::series)
        vodOf(out).seriesCats = std::move(table);
    else
        out.cats = std::move(table);
    return out;
}

// Declared without a general body: the three specialisations choose the field by record type, and
// another type would fail to link.
template <typename T>
void placeItems(CatalogueRecord& record, CategoryLists<T> lists);
template <>
void placeItems(CatalogueRecord& record, CategoryLists<XChannel> lists)
{
    record.chans = std::move(lists);
}
template <>
void placeItems(CatalogueRecord& record, CategoryLists<XStream> lists)
{
    vodOf(record).streams = std::move(lists);
}
template <>
void placeItems(CatalogueRecord& record, CategoryLists<XSeriesInfo> lists)
{
    vodOf(record).seriesStreams = std::move(lists);
}

// Records in slices of the chunk size, in reply order, each slice an item chunk; records of a category that is not
// listed are left out.
template <typename T>
void appendSlices(PartChunks& out, std::vector<T> records, const Json& categories)
{
    // Looked up once per record: the categories' own object finds a key by walking its entries.
    QSet<QString> listed;
    listed.reserve(static_cast<qsizetype>(categories.size()));
    for (const auto& [id, record] : categories.items())
        listed.insert(qs(id));
    // Slices are cut before the category check, so a chunk can hold fewer records than the chunk
    // size, even none. Its count is the number kept, not the slice length.
    for (std::size_t start = 0; start < records.size(); start += kItemsPerChunk) {
        const std::size_t end = std::min(records.size(), start + static_cast<std::size_t>(kItemsPerChunk));
        CategoryLists<T> lists;
        qint64 kept = 0;
        for (std::size_t i = start; i < end; ++i) {
            T& record = records[i];
            if (!listed.contains(record.categoryId))
                continue;
            lists[record.categoryId].push_back(std::move(record));
            ++kept;
        }
        CatalogueRecord chunk;
        placeItems(chunk, std::move(lists));
        emitChunk(out.chunks, std::move(chunk), kept, true);
    }
}

// The reply's items that are maps, read as records; adult ones (with the filter on) and unreadable ones left out.
template <typename T>
std::vector<T> readItems(Json& items, DataType type, bool adultFilter, bool (*isAdult)(const Json&, DataType))
{
    std::vector<T> records;
    records.reserve(items.size());
    for (Json& item : items) {
        if (!item.is_object() || (adultFilter && isAdult(item, type)))
            continue;
        // One malformed item costs that item and not the whole reply.
        try {
            records.push_back(T::fromJson(item));
        } catch (const std::exception&) {
            continue;
        }
        item = Json();  // its memory goes as the records are made
    }
    return records;
}

Json categoryRecord(const std::string& id, const std::string& name, Json parent)
{
    Json record = Json::object();
    record["category_id"] = id;
    record["category_name"] = name;
    // A missing or null parent is written as 0, so the field is present in each record made here.
    record["parent_id"] = parent.is_null() ? Json(0) : std::move(parent);
    return record;
}

// The item list of a decoded reply for the part.
Json* itemList(Json& reply, DataType type)
{
    // A bare array is the item list for any part except the guide, which has to come under its
    // key. The pointer returned leads into the reply, so the reply must outlive its use.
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
    // The keys are tried in order, and one whose value is not an array is passed over. For
    // channels, a null "live_streams" beside a "data" array gives the "data" array.
    for (const char* key : keys)
        if (const auto found = reply.find(key); found != reply.end() && found->is_array())
            return &*found;
    return nullptr;
}

bool adultItem(const Json& item, DataType type)
{
    // Movies and series are judged by their name alone. Channels fall back to two other name
    // fields when "name" is absent, and their category name counts as well.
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
        // The first item accepted for an id decides the category's name; later items with that id
        // are skipped.
        if (!id || derived.contains(*id))
            continue;
        std::optional<std::string> name = textOf(item, "category");
        if (!name)
            name = textOf(item, "category_name");
        // For id "7" this gives "Category 7", a form that StagedLoader::isMeaningfulCategoryName
        // does not count as meaningful.
        if (!name)
            name = "Category " + *id;
        // Without an entry here the category is not listed, so appendSlices later leaves out its
        // items too, even those whose own names are harmless.
        if (adultFilter && adult(name))
            continue;
        derived[*id] = categoryRecord(*id, *name, Json());
    }
    return derived;
}

// Item chunks filled as the reader hands over records, in reply order: records of a category that is not listed
// are left out, and every kItemsPerChunk records (after the adult filter) a new chunk begins. No list of the whole
// reply is held, and no second pass over it is made.
template <typename T>
class ChunkFiller {
public:
    explicit ChunkFiller(bool adultFilter) : _adultFilter(adultFilter) {}

    // Each chunk goes to `handOver` as soon as it is full, the last one at take(), instead of being kept.
    void handOverAsFilled(std::function<void(StreamChunk&&)> handOver) { _handOver = std::move(handOver); }

    // The categories the records may land in; derived from the records themselves when none are given.
    void listCategories(const Json& categories)
    {
        _listed.reserve(static_cast<qsizetype>(categories.size()));
        for (const auto& [id, record] : categories.items())
            _listed.insert(qs(id));
        // An empty list switches the filler to deriving: records of any category are then kept and
        // their ids are noted. Call this before the first add(), as the mode decides what happens
        // to each record.
        _derive = _listed.isEmpty();
    }

    void add(T&& record)
    {
        // Counted before the filters, so the total tells what the reply held and not what was
        // kept.
        ++_read;
        // Ids are noted before the adult filter, so a category whose records are all filtered out
        // still appears in derivedOrder().
        if (_derive && !_derived.contains(record.categoryId)) {
            _derived.insert(record.categoryId);
            _derivedOrder.push_back(record.categoryId);
        }
        if (_adultFilter && util::matchesAdultContent(record.name))
            return;
        // A full chunk is closed when the next record arrives, not when it fills up. With exactly
        // kItemsPerChunk records nothing is closed here, and take() can still mark that single
        // chunk as the last.
        if (_taken == kItemsPerChunk)
            close(false);
        // Records of unlisted categories count towards the chunk size as well, so chunk borders
        // fall at the same records as in appendSlices; _kept holds the smaller number.
        ++_taken;
        if (!_derive && !_listed.contains(record.categoryId))
            return;
        // The id is copied first because the move on the next line gives the record away.
        const QString id = record.categoryId;
        _lists[id].push_back(std::move(record));
        ++_kept;
    }

    // The item chunks kept, the last one closed and marked.
    std::vector<StreamChunk> take()
    {
        // Because chunks are closed late, one is open here whenever a record has passed the adult
        // filter. If none has, no chunk is made and nothing is marked last.
        if (_taken > 0)
            close(true);
        return std::move(_chunks);
    }

    qint64 read() const { return _read; }
    // The category ids of the records, in the order they first came (when they are derived).
    const std::vector<QString>& derivedOrder() const { return _derivedOrder; }

private:
    void close(bool last)
    {
        // The exchange leaves an empty set of lists, and the counters are reset below, so the next
        // record starts a fresh chunk.
        CatalogueRecord record;
        placeItems(record, std::exchange(_lists, {}));
        StreamChunk chunk = makeChunk(std::move(record), _kept, true);
        chunk.last = last;
        if (_handOver)
            _handOver(std::move(chunk));
        else
            _chunks.push_back(std::move(chunk));
        _taken = 0;
        _kept = 0;
    }

    bool _adultFilter;
    // When set, full chunks leave through this function and _chunks stays empty, so take() returns
    // an empty list.
    std::function<void(StreamChunk&&)> _handOver;
    bool _derive = true;
    QSet<QString> _listed;
    QSet<QString> _derived;
    std::vector<QString> _derivedOrder;
    CategoryLists<T> _lists;
    std::vector<StreamChunk> _chunks;
    qint64 _read = 0;
    // Records that passed the adult filter in the open chunk, listed category or not; this decides
    // when the chunk is full.
    qsizetype _taken = 0;
    // Records really stored in the open chunk, which becomes the chunk's item count.
    qint64 _kept = 0;
};

// The shape shared by readLiveStreams and readVodStreams: the bytes are taken by value and the
// records are given one by one to the callback.
template <typename T>
using BulkReader = BulkReadResult (*)(QByteArray, const std::function<void(T&&)>&, const Logger*);

void logProcessing(const PartInput& input, qint64 items, const Logger& logger)
{
    logger.logI(QStringLiteral("StreamingDataProcessor: Processing %1 %2 items for %3 in chunks")
                    .arg(items)
                    .arg(dataTypeName(input.type), input.source));
}

// Hands a part read whole over: its chunks, the last item chunk marked, then its end. A part without an item chunk
// hands nothing over.
void handOverWhole(PartChunks part, const PartInput& input, const Logger& logger, ChunkSteps& steps)
{
    // Searched from the back, because the mark belongs on the final item chunk. For categories, A,
    // B it is B that gets it.
    const auto lastItems = std::find_if(part.chunks.rbegin(), part.chunks.rend(),
                                        [](const StreamChunk& chunk) { return chunk.carriesItems; });
    if (lastItems != part.chunks.rend()) {
        lastItems->last = true;
        if (!part.playlist && listsItems(input.type) && !part.chunks.front().carriesItems)
            logCategoriesChunk(input, part.chunks.front().itemCount, part.derivedCategories, logger);
        for (StreamChunk& chunk : part.chunks)
            steps.add(std::move(chunk));
    }
    // Reached in both cases, so a part without chunks still closes the chain, with the number of
    // items the reply listed.
    steps.end(part.items);
}

// A bare list of channels or movies, read straight into the records of its chunks without a tree of the whole
// reply; the chunk cache gets the records' own JSON form. With its categories listed, each chunk is handed over as
// soon as it is full; the categories chunk waits for the first, so a reply without items leaves the stored
// categories as they were.
template <typename T>
void bulkChunks(PartInput& input, const Logger& logger, BulkReader<T> read, ChunkSteps& steps)
{
    // An unreadable or missing category reply gives an empty object, which selects the second way
    // below: keep the chunks and derive the categories at the end.
    Json categories = readCategoryReply(input.categories, input.adultFilter);
    const bool listed = !categories.empty();
    std::optional<StreamChunk> categoriesChunk;
    if (listed)
        categoriesChunk =
            makeChunk(categoriesRecord(input.type, categories), static_cast<qint64>(categories.size()), false);
    ChunkFiller<T> filler(input.adultFilter);
    filler.listCategories(categories);
    if (listed)
        filler.handOverAsFilled([&](StreamChunk&& chunk) {
            // True just for the first item chunk: the categories go out ahead of it and the
            // optional is cleared, so they are sent once.
            if (categoriesChunk) {
                logCategoriesChunk(input, categoriesChunk->itemCount, false, logger);
                steps.add(std::move(*categoriesChunk));
                categoriesChunk.reset();
            }
            steps.add(std::move(chunk));
        });
    try {
        // The reply's bytes are moved into the reader, so input.reply must not be used after this
        // call.
        read(
            std::move(input.reply), [&filler](T&& record) { filler.add(std::move(record)); }, &logger);
    } catch (const std::exception& error) {
        // Chunks handed over before the error stay with the reader of the chain; the exception
        // then settles the step that follows them.
        throw std::runtime_error(std::string("the reply is not JSON: ") + error.what());
    }
    PartChunks out;
    out.items = filler.read();
    if (out.items > 0)
        logProcessing(input, out.items, logger);
    // The total is known only after the read, so the end step comes after the final take().
    if (listed) {
        filler.take();  // the last chunk goes out through the hand-over
        steps.end(out.items);
        return;
    }
    // Without a category list nothing has been handed over yet: the ids are complete only when the
    // whole reply has been read, and the categories chunk has to stand before the items.
    if (out.items > 0) {
        for (const QString& category : filler.derivedOrder()) {
            const std::string id = utf8(category);
            categories[id] = categoryRecord(id, "Category " + id, Json());
        }
        out.derivedCategories = true;
        emitChunk(out.chunks, categoriesRecord(input.type, categories), static_cast<qint64>(categories.size()), false);
        for (StreamChunk& chunk : filler.take())
            out.chunks.push_back(std::move(chunk));
    }
    // If the adult filter removed all records there is a categories chunk but no item chunk, and
    // handOverWhole then passes on just the end.
    handOverWhole(std::move(out), input, logger, steps);
}

bool startsAsList(const QByteArray& reply)
{
    for (const char c : reply) {
        if (c == '[')
            return true;
        // Looks past JSON white space alone. An empty reply, or one that starts with anything
        // else, is not a list and takes the tree path.
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return false;
    }
    return false;
}

PartChunks jsonChunks(PartInput& input, const Logger& logger)
{
    std::optional<Json> reply = tryParseOutsideJson(std::string_view(input.reply.constData(), input.reply.size()));
    if (!reply)
        throw std::runtime_error("the reply is not JSON");
    // The tree has its own copies of the texts, so the raw bytes are released before the records
    // are built.
    input.reply.clear();
    PartChunks out;
    Json* items = itemList(*reply, input.type);
    // A reply that is valid JSON but has no list, or an empty one, is no error: the part ends with
    // zero items.
    if (!items || items->empty())
        return out;
    out.items = static_cast<qint64>(items->size());
    logProcessing(input, out.items, logger);

    if (input.type == DataType::categories) {
        Json records = Json::object();
        for (const Json& element : *items) {
            if (!element.is_object())
                continue;
            const std::optional<std::string> id = textOf(element, "category_id");
            const std::optional<std::string> name = textOf(element, "category_name");
            // An entry needs both id and name. When an id comes twice, the later entry replaces
            // the earlier one.
            if (!id || !name || (input.adultFilter && adult(name)))
                continue;
            records[*id] = categoryRecord(*id, *name, element.value("parent_id", Json()));
        }
        // Marked as carrying items although it holds categories: they are the items of this part,
        // and handOverWhole drops parts that have no item chunk. The channels type puts them in
        // the live table.
        emitChunk(out.chunks, categoriesRecord(DataType::channels, records), static_cast<qint64>(records.size()), true);
        return out;
    }
    if (input.type == DataType::epg)
        return out;  // the guide goes through the guide pipeline, never as a chunk

    Json categories = readCategoryReply(input.categories, input.adultFilter);
    if (categories.empty()) {
        // Must run before readItems, which empties the items one by one as it turns them into
        // records.
        categories = deriveCategories(*items, input.adultFilter);
        out.derivedCategories = true;
    }
    if (!categories.empty())
        emitChunk(out.chunks, categoriesRecord(input.type, categories), static_cast<qint64>(categories.size()), false);
    switch (input.type) {
        case DataType::vod:
            appendSlices(out, readItems<XStream>(*items, input.type, input.adultFilter, &adultItem), categories);
            break;
        case DataType::series:
            appendSlices(out, readItems<XSeriesInfo>(*items, input.type, input.adultFilter, &adultItem), categories);
            break;
        // Only channels get here, since categories and the guide have returned above.
        default:
            appendSlices(out, readItems<XChannel>(*items, input.type, input.adultFilter, &adultItem), categories);
            break;
    }
    return out;
}

PartChunks playlistChunks(const PartInput& input, const Logger& logger)
{
    PartChunks out;
    out.playlist = true;
    // Set by the parser when it refuses the input. It becomes an exception below, so a refused
    // playlist ends the chain with an error and not as an empty part.
    bool refused = false;
    m3u::PlaylistRecords records;
    // A file path wins over the reply bytes, which are used just when no path is given.
    if (!input.playlistPath.isEmpty())
        records = isolates::_parseM3uFile(logger, input.playlistPath, input.source, &refused);
    else
        records = isolates::_parseM3uContent(logger, QString::fromUtf8(input.reply), input.source, &refused);
    if (refused)
        throw std::runtime_error("the playlist could not be read");
    out.items = records.entries;
    // Filtered on two levels: a category with an adult name goes together with the channels under
    // its id, then single channels go by their own names. The item count above was taken before
    // this.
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
    // With no channel groups left the categories are not sent either, so the part closes with its
    // count alone.
    if (records.chans.empty())
        return out;

    if (!records.cats.empty()) {
        const auto count = static_cast<qint64>(records.cats.size());
        CatalogueRecord chunk;
        chunk.cats = std::move(records.cats);
        emitChunk(out.chunks, std::move(chunk), count, false);
    }
    // Whole categories per chunk, in the order the groups first appeared.
    CategoryLists<XChannel> lists;
    qint64 count = 0;
    // Both exchanges reset the running state, so the same closure serves the full chunks and the
    // final one.
    const auto close = [&out, &lists, &count] {
        CatalogueRecord chunk;
        chunk.chans = std::exchange(lists, {});
        emitChunk(out.chunks, std::move(chunk), std::exchange(count, 0), true);
    };
    for (auto& [id, channels] : records.chans) {
        // The limit is on categories, not channels: a large category stays in one chunk whatever
        // its size. Closing before the insert means the last call below has at least one category
        // to send.
        if (lists.size() == kCategoriesPerPlaylistChunk)
            close();
        // Read before the move on the next line, which empties the list.
        count += static_cast<qint64>(channels.size());
        lists.insertOrAssign(id, std::move(channels));
    }
    close();
    return out;
}

bool looksLikePlaylist(const QByteArray& reply)
{
    // Looks at the first 4096 bytes alone, so a large reply is not copied just to recognise its
    // header.
    const QByteArray start = reply.left(4096).trimmed();
    return start.startsWith("#EXTM3U") || start.startsWith("#EXTINF");
}

}  // namespace

Json readCategoryReply(const QByteArray& reply, bool adultFilter)
{
    Json records = Json::object();
    const std::optional<Json> decoded = tryParseOutsideJson(std::string_view(reply.constData(), reply.size()));
    // Unreadable input gives an empty object and no exception. Callers take that as "no list" and
    // name the categories from the items.
    if (!decoded)
        return records;
    const Json* list = decoded->is_array() ? &*decoded : nullptr;
    if (decoded->is_object())
        for (const char* key : {"movie_categories", "series_categories", "live_categories"})
            if (const auto found = decoded->find(key); found != decoded->end()) {
                // The first key present decides, even when its value is not an array; the later
                // keys are then not tried. This differs from itemList, which goes on to the next
                // key.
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

ChunkSteps::ChunkSteps()
{
    // The future is taken before any step exists, so a reader can wait on the start of the chain
    // before the reply is read.
    _current.start();
    _first = _current.future();
}

void ChunkSteps::add(StreamChunk chunk)
{
    // The record is moved into its text form, so the step carries the chunk's data in `texted`.
    chunk.texted = textChunk(std::move(chunk.record));
    QPromise<std::shared_ptr<ChunkStep>> next;
    next.start();
    auto step = std::make_shared<ChunkStep>();
    step->chunk = std::move(chunk);
    // The next step's future is put in before this step is published, so whoever receives the step
    // can wait for its successor at once.
    step->next = next.future();
    settle(std::move(step), std::move(next));
}

void ChunkSteps::end(qint64 items)
{
    // Set here and not in fail(), so it tells a chain that reached its end from one that broke
    // off.
    _whole = true;
    auto step = std::make_shared<ChunkStep>();
    step->items = items;
    // The empty promise closes the chain: the end step's `next` is left unset, and no chunk may be
    // added afterwards.
    settle(std::move(step), {});
}

void ChunkSteps::fail(std::exception_ptr error)
{
    // No step is made: the exception lands on the future that the reader is waiting for, after the
    // chunks already settled.
    _current.setException(error);
    _current.finish();
}

void ChunkSteps::settle(std::shared_ptr<ChunkStep> step, QPromise<std::shared_ptr<ChunkStep>> next)
{
    // The result has to go in before finish(), as a finished future accepts no more. The promise
    // is replaced last, when its reader has been served.
    _current.addResult(std::move(step));
    _current.finish();
    _current = std::move(next);
}

void readPartChunks(PartInput input, const Logger& logger, ChunkSteps& steps)
{
    try {
        // Tested before the JSON paths and whatever the part's type, as a source may answer any
        // request with a playlist.
        if (!input.playlistPath.isEmpty() || looksLikePlaylist(input.reply)) {
            logger.logI(
                QStringLiteral("StreamingDataProcessor: Detected M3U format for %1/%2 - routing to M3U processor")
                    .arg(input.source, dataTypeName(input.type)));
            handOverWhole(playlistChunks(input, logger), input, logger, steps);
        } else if (startsAsList(input.reply) && input.type == DataType::channels) {
            bulkChunks<XChannel>(input, logger, &readLiveStreams, steps);
        } else if (startsAsList(input.reply) && input.type == DataType::vod) {
            bulkChunks<XStream>(input, logger, &readVodStreams, steps);
        } else {
            // Takes objects, series, category lists and the guide. A bare series list comes here
            // too, because there is a bulk reader just for channels and movies.
            handOverWhole(jsonChunks(input, logger), input, logger, steps);
        }
    } catch (...) {
        // Errors from all paths end in the chain, so the caller learns of a failure by following
        // the steps and not from an exception.
        steps.fail(std::current_exception());
    }
}

}  // namespace korvid::streaming
