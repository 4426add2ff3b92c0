/*
 * Turns catalogue messages from another window into catalogue data in this window's globals. A
 * message is checked, its parts are collected per chunk type until the chunk is whole, and the
 * bytes are then decoded, FlexBuffers on a worker thread and JSON in place. Categories and
 * channels go on to the merge, while provider details replace the registry directly. Flags in the
 * globals' receivedDataChunks record what has come, and the end of a channels hand-over is the
 * moment they are checked for refreshing the main screen, so providers and categories have to be
 * marked by then.
 */
#include "app/catalogue/catalogue_transfer.h"

#include "app/catalogue/catalogue_merge.h"
#include "app/catalogue/catalogue_updates.h"
#include "app/catalogue/flatbuffer_utils.h"
#include "app/foundation/error_handler.h"
#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/value_json.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <stdexcept>

namespace korvid {

namespace {

const QString kTag = QStringLiteral("WindowCommunication: ");

// What a worker makes of one FlexBuffer chunk: the registry for "providerDetails", else the catalogue part.
struct FlexChunk {
    // One of the two is filled per chunk and the other stays empty; the reader picks by the same
    // chunk type the worker decoded by.
    ProviderRegistry providers;
    XStreamData catalogue;
};

// The records' fromJson readers take Json, so a decoded value is turned back into it before a
// category or channel is read.
Json toJson(const glaze::Value& value)
{
    return glaze::valueToJson(value);
}

// Reads an optional message field: a missing key gives the fallback, but a present value of
// another kind throws instead of being converted. The isKind test must match T, as in
// field<qint64> with isInt, because T alone selects the reader, and types other than bool and
// qint64 are read as text.
template <typename T>
T field(const glaze::ValueMap& map, const QString& key, T fallback, bool (glaze::Value::*isKind)() const)
{
    const glaze::Value* value = map.find(key);
    if (!value)
        return fallback;
    if (!((*value).*isKind)())
        throw std::invalid_argument(
            (QStringLiteral("providerDataReceived: ") + key + QStringLiteral(" has the wrong kind")).toStdString());
    if constexpr (std::is_same_v<T, bool>)
        return value->toBool();
    else if constexpr (std::is_same_v<T, qint64>)
        return value->toInt();
    else
        return value->toString();
}

// A FlexBuffer chunk's catalogue part: each source's categories, or its channels under "all".
DecodedCatalogue flexCatalogue(const QString& type, XStreamData data)
{
    DecodedCatalogue out;
    // Any type but "categories" is taken as channels here; processChunkData passes no others.
    if (type == u"categories") {
        for (auto& [source, categories] : data.cats) {
            out.cats.insertOrAssign(source, std::move(categories));
            // The part bits are set per source next to its data, so the two stay in step: a source
            // listed in cats carries kPartCats, one in chans kPartChans.
            out.parts[source] |= kPartCats;
        }
        return out;
    }
    for (auto& [source, channels] : data.chans) {
        // The FlexBuffer form has one flat channel list per source, while the merge takes lists by
        // category id, so the whole list goes under the single id "all".
        out.chans[source].insertOrAssign(QStringLiteral("all"), std::move(channels));
        out.parts[source] |= kPartChans;
    }
    return out;
}

// A JSON categories chunk ({"cats": {source: {id: category}}}): sources without a category are left out.
DecodedCatalogue jsonCategories(const glaze::Value& decoded)
{
    DecodedCatalogue out;
    const glaze::Value& cats = decoded[QStringLiteral("cats")];
    // Without a "cats" map the result is empty rather than an error, and the hand-over then runs
    // with no sources.
    if (!cats.isMap())
        return out;
    for (const auto& [source, categories] : cats.map()) {
        if (!categories.isMap())
            continue;
        CategoryMap<XCategory> map;
        for (const auto& [id, category] : categories.map()) {
            // An entry that is not a map is skipped, but an exception from fromJson is not caught
            // here: it reaches processChunkData, which drops the whole chunk. Channels are treated
            // more leniently, one by one.
            if (category.isMap())
                map.insertOrAssign(id, XCategory::fromJson(toJson(category), source));
        }
        if (map.empty())
            continue;
        out.cats.insertOrAssign(source, std::move(map));
        out.parts[source] |= kPartCats;
    }
    return out;
}

// A JSON channels chunk ({"chans": {source: {category id: [channel]}}}): a channel without a stream id is skipped
// (logged), empty lists and sources are left out.
DecodedCatalogue jsonChannels(const glaze::Value& decoded, const Logger& log)
{
    DecodedCatalogue out;
    const glaze::Value& chans = decoded[QStringLiteral("chans")];
    if (!chans.isMap())
        return out;
    for (const auto& [source, categories] : chans.map()) {
        if (!categories.isMap())
            continue;
        CategoryMap<std::vector<XChannel>> map;
        for (const auto& [id, list] : categories.map()) {
            if (!list.isList())
                continue;
            std::vector<XChannel> channels;
            for (const glaze::Value& element : list.list()) {
                if (!element.isMap())
                    continue;
                // The try block surrounds a single channel, so one that cannot be read costs only
                // itself. With three channels of which the second has no stream_id, the first and
                // third are kept in their order.
                try {
                    const Json json = toJson(element);
                    if (!json.contains("stream_id"))
                        throw std::invalid_argument("a channel has no stream_id");
                    channels.push_back(XChannel::fromJson(json));
                } catch (const std::exception& error) {
                    ErrorHandler::handleError(log, kTag + QStringLiteral("Error loading channel from JSON: ") +
                                                       QString::fromUtf8(error.what()));
                }
            }
            // Checked after reading, so a category whose channels were all skipped is left out
            // just like one that came empty.
            if (!channels.empty())
                map.insertOrAssign(id, std::move(channels));
        }
        if (map.empty())
            continue;
        out.chans.insertOrAssign(source, std::move(map));
        out.parts[source] |= kPartChans;
    }
    return out;
}

}  // namespace

// Answers with an empty value whether or not the chunk was usable; only a message of the wrong
// shape throws. Every method name other than "providerDataRequested" is handled as a chunk
// message. The window's role is asked anew on each call.
QCoro::Task<glaze::Value> CatalogueTransfer::handleMethodCall(glaze::MethodCall call)
{
    const Logger& log = _globals.logger();
    const bool master = _window.isMasterWindow();
    log.logI(kTag + QStringLiteral("Received method call: %1 (isMaster: %2, windowId: %3)")
                        .arg(call.method, master ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(_window.windowId()));
    if (call.method == u"providerDataRequested") {
        // The sending side prepares nothing in this build: no client window asks for data.
        log.logI(master ? kTag + QStringLiteral("Master received provider data request - nothing is sent")
                        : kTag + QStringLiteral("Client window ignoring providerDataRequested (not master)"));
        co_return glaze::Value();
    }
    if (master) {
        log.logI(kTag + QStringLiteral("Master window ignoring providerDataReceived (not client)"));
        co_return glaze::Value();
    }
    if (!call.arguments.isMap())
        throw std::invalid_argument("providerDataReceived: expected a map");
    const glaze::ValueMap& message = call.arguments.map();
    const QString type =
        field<QString>(message, QStringLiteral("chunkType"), QStringLiteral("unknown"), &glaze::Value::isString);
    // The defaults describe the simplest message: JSON, in one piece, part 0 of 1. A sender of a
    // whole JSON chunk can leave these four fields out.
    const bool isFlatBuffer = field<bool>(message, QStringLiteral("isFlatBuffer"), false, &glaze::Value::isBool);
    const bool isMultiPart = field<bool>(message, QStringLiteral("isMultiPart"), false, &glaze::Value::isBool);
    const qint64 partIndex = field<qint64>(message, QStringLiteral("partIndex"), 0, &glaze::Value::isInt);
    const qint64 totalParts = field<qint64>(message, QStringLiteral("totalParts"), 1, &glaze::Value::isInt);
    const glaze::Value& data = message.value(QStringLiteral("chunkData"));
    // Sizes and kinds only: the chunks carry the sources' passwords.
    log.logI(kTag + QStringLiteral("Client received %1 chunk (FlatBuffer: %2, MultiPart: %3, %4 bytes)")
                        .arg(type, isFlatBuffer ? QStringLiteral("true") : QStringLiteral("false"),
                             isMultiPart ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(data.isBytes() ? data.toBytes().size() : 0));
    // Missing or non-byte data is logged and answered normally, unlike a field of the wrong kind
    // above, which throws.
    if (!data.isBytes()) {
        log.logE(kTag + QStringLiteral("Invalid %1 chunk data type")
                            .arg(isMultiPart ? QStringLiteral("") : QStringLiteral("single ")));
        co_return glaze::Value();
    }
    // The decoding this starts is not awaited, so the answer to the sender says nothing about
    // whether the chunk could be decoded or merged.
    handleReceivedDataChunk(type, data.toBytes(), isFlatBuffer, isMultiPart, partIndex, totalParts);
    co_return glaze::Value();
}

// Whole chunks go straight to decoding. Parts are stored by index under their chunk type, so they
// may come in any order and a repeated part overwrites its slot. Only one chunk per type can be in
// assembly at a time, since the type is the only key.
void CatalogueTransfer::handleReceivedDataChunk(const QString& type, const QByteArray& data, bool isFlatBuffer,
                                                bool isMultiPart, qint64 partIndex, qint64 totalParts)
{
    const Logger& log = _globals.logger();
    if (!isMultiPart) {
        glaze::startGuarded(processChunkData(type, data, isFlatBuffer), {});
        return;
    }
    auto entry = _multiPartBuffers.find(type);
    if (entry == _multiPartBuffers.end()) {
        // The count comes from the message and sizes the vector, so it is bounded first: 10'000
        // parts are accepted, while 0 or 10'001 are refused and leave no buffer behind.
        if (totalParts < 1 || totalParts > 10'000) {
            log.logE(kTag + QStringLiteral("Error handling %1 chunk: %2 parts").arg(type).arg(totalParts));
            return;
        }
        entry = _multiPartBuffers.emplace(type, std::vector<QByteArray>(static_cast<std::size_t>(totalParts))).first;
        log.logI(kTag + QStringLiteral("Starting multi-part assembly for %1 (%2 parts)").arg(type).arg(totalParts));
    }
    std::vector<QByteArray>& slots = entry->second;
    // Compared as signed numbers before the cast to size_t, so a negative index is caught instead
    // of wrapping to a huge one. With 3 slots, indexes 0 to 2 pass and 3 is refused; the log
    // counts from 1 and calls that part 4. A refused part leaves the slots already filled as they
    // are.
    if (partIndex < 0 || partIndex >= static_cast<qint64>(slots.size()) ||
        totalParts > static_cast<qint64>(slots.size())) {
        log.logE(kTag + QStringLiteral("Error handling %1 chunk: part %2 of %3 is outside the chunk")
                            .arg(type)
                            .arg(partIndex + 1)
                            .arg(totalParts));
        return;
    }
    slots[static_cast<std::size_t>(partIndex)] = data;
    log.logI(kTag + QStringLiteral("Received part %1/%2 for %3").arg(partIndex + 1).arg(totalParts).arg(type));
    for (qint64 i = 0; i < totalParts; ++i) {
        // An empty slot means its part has not come. With 3 parts arriving as 2, 0, 1, the first
        // two calls stop here and the third goes on to join them in index order.
        if (slots[static_cast<std::size_t>(i)].isEmpty()) {
            log.logI(kTag + QStringLiteral("Waiting for more parts of %1...").arg(type));
            return;
        }
    }
    QByteArray whole;
    for (const QByteArray& part : slots)
        whole += part;
    // Erasing ends the life of the slots reference, so it comes after the joining. It also comes
    // before the decoding starts, so the next chunk of this type begins with a fresh buffer.
    _multiPartBuffers.erase(entry);
    log.logI(kTag +
             QStringLiteral("Assembled %1 from %2 parts (%3 bytes total)").arg(type).arg(totalParts).arg(whole.size()));
    glaze::startGuarded(processChunkData(type, whole, isFlatBuffer), {});
}

// Takes its arguments by value because the coroutine can outlive the caller's variables while it
// is suspended. A chunk that cannot be decoded is logged and dropped without being marked as
// received, so it does not count towards the refresh.
QCoro::Task<> CatalogueTransfer::processChunkData(QString type, QByteArray bytes, bool isFlatBuffer)
{
    const Logger& log = _globals.logger();
    // The "providers" chunk is read as JSON even when the message flags it as FlatBuffer.
    if (isFlatBuffer && type != u"providers") {
        if (bytes.size() < 4) {
            log.logE(kTag + QStringLiteral("FlatBuffer data too small: %1 bytes").arg(bytes.size()));
            co_return;
        }
        if (type != u"categories" && type != u"channels" && type != u"providerDetails") {
            log.logE(kTag + QStringLiteral("Error decoding FlatBuffer for %1: not read in this build").arg(type));
            co_return;
        }
        // Taken while this object still exists. After the co_await the window may be gone, so the
        // watch is asked before any member is used again.
        const glaze::Lifetime::Watch lifetime = _lifetime.watch();
        // Decoded off the window's thread: the worker gets copies of the bytes and of the window's secrets, logs
        // on its own clock, and hands back plain records.
        QFuture<FlexChunk> decoding =
            QtConcurrent::run([type, bytes, secrets = _globals.credentialMask(), micros = log.elapsedMicros()] {
                glaze::SystemClock clock;
                Logger worker(clock);
                // The logger holds a pointer to the captured copy, which lives in the closure and
                // so outlasts it. It is set before decoding, so that what the decoder logs goes
                // through the mask.
                worker.setCredentialMask(&secrets);
                worker.initIsolateLoggingFromMicros(micros);
                FlexChunk decoded;
                if (type == u"providerDetails")
                    decoded.providers = FlatBufferUtils::decodeProviderData(bytes, &worker);
                else
                    decoded.catalogue = FlatBufferUtils::decodeXStreamData(bytes, &worker);
                return decoded;
            });
        // Awaited as a named future: the compiler destroys a temporary inside a co_await expression twice.
        const FlexChunk chunk = co_await decoding;
        if (lifetime.ended())
            co_return;
        log.logI(kTag + QStringLiteral("Successfully decoded FlatBuffer chunk: %1 bytes").arg(bytes.size()));
        if (type == u"providerDetails") {
            mergeProviders(chunk.providers);
            co_return;
        }
        log.logI(kTag + QStringLiteral("Received ") + type);
        auto merging = handOver(type, flexCatalogue(type, chunk.catalogue));
        co_await std::move(merging);
        co_return;
    }
    glaze::Value decoded;
    try {
        // Parse errors and a top level that is not an object end in the same catch, so the code
        // below can rely on decoded being a map.
        decoded = glaze::valueFromJson(Json::parse(bytes.toStdString()));
        if (!decoded.isMap())
            throw std::invalid_argument("not a JSON object");
    } catch (const std::exception& error) {
        log.logE(kTag + QStringLiteral("Error decoding JSON for %1: %2").arg(type, QString::fromUtf8(error.what())));
        co_return;
    }
    // This chunk only sets the flag that the refresh waits for, and its count is merely logged.
    // The registry itself comes with "providerDetails", which sets no flag.
    if (type == u"providers") {
        log.logI(kTag + QStringLiteral("Received provider keys: %1 providers")
                            .arg(decoded[QStringLiteral("providerCount")].toInt()));
        _globals.receivedDataChunks.insertOrAssign(QStringLiteral("providers"), true);
        co_return;
    }
    if (type == u"providerDetails") {
        mergeProviderDetails(decoded);
        co_return;
    }
    // A message without a chunkType ends here too, as its type defaults to "unknown".
    if (type != u"categories" && type != u"channels") {
        log.logW(kTag + QStringLiteral("Unknown chunk type: ") + type);
        co_return;
    }
    log.logI(kTag + QStringLiteral("Received ") + type);
    DecodedCatalogue catalogue;
    try {
        catalogue = type == u"categories" ? jsonCategories(decoded) : jsonChannels(decoded, log);
    } catch (const std::exception& error) {
        log.logE(kTag + QStringLiteral("Error loading %1: %2").arg(type, QString::fromUtf8(error.what())));
        co_return;
    }
    auto merging = handOver(type, std::move(catalogue));
    co_await std::move(merging);
}

// Merges one decoded part and marks it received only afterwards, so that a refresh set off by the
// flags finds the data already in the globals.
QCoro::Task<> CatalogueTransfer::handOver(QString type, DecodedCatalogue decoded)
{
    const Logger& log = _globals.logger();
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    // Counted before decoded is moved into the merge, since the log line below still needs the
    // number.
    const qsizetype sources = type == u"categories" ? decoded.cats.size() : decoded.chans.size();
    auto merging =
        mergeProcessedDataIntoGlobals({_globals, _updates, &_updates}, std::move(decoded), MergeMode::handOver);
    co_await std::move(merging);
    // The merge may suspend, and the window can close meanwhile; flags and the refresh need this
    // object alive.
    if (lifetime.ended())
        co_return;
    _globals.receivedDataChunks.insertOrAssign(type, true);
    log.logI(kTag + QStringLiteral("Loaded %1 for %2 providers").arg(type).arg(sources));
    // Channels are the one type that sets off the check; a categories hand-over just leaves its
    // flag for it.
    if (type == u"channels")
        refreshWhenWhole();
}

// Replaces the whole registry, so providers missing from the chunk disappear from memory. The
// credential mask is refreshed directly after, before anything more is logged.
void CatalogueTransfer::mergeProviders(const ProviderRegistry& providers)
{
    const Logger& log = _globals.logger();
    Globals& globals = _globals;
    log.logI(kTag + QStringLiteral("Received provider details"));
    // In memory only, as with the JSON form.
    globals.pds = providers;
    globals.refreshCredentialMask();
    log.logI(kTag + QStringLiteral("Loaded %1 provider details").arg(globals.pds.size()));
}

// Reads {name: {"providerDetail": text}}, where the text is itself JSON and is parsed a second
// time. The caller has checked that decoded is a map. The old registry is cleared first, so a
// provider that fails to load is absent afterwards rather than keeping its former details, and the
// others still load.
void CatalogueTransfer::mergeProviderDetails(const glaze::Value& decoded)
{
    const Logger& log = _globals.logger();
    Globals& globals = _globals;
    log.logI(kTag + QStringLiteral("Received provider details"));
    // In memory only: the preferences keep the window's own stored registry.
    globals.pds.clear();
    for (const auto& [name, entry] : decoded.map()) {
        try {
            const glaze::Value& detail = entry[QStringLiteral("providerDetail")];
            if (!detail.isString())
                throw std::invalid_argument("providerDetail is not a text");
            Provider provider;
            provider.details = ProviderDetails::fromJson(Json::parse(detail.string().toStdString()));
            globals.pds.insertOrAssign(name, provider);
            log.logI(kTag + QStringLiteral("Loaded provider ") + name);
        } catch (const std::exception& error) {
            ErrorHandler::handleError(
                log, kTag + QStringLiteral("Error loading provider %1: %2").arg(name, QString::fromUtf8(error.what())));
        }
    }
    // Refreshed once after the loop, when the registry has its final content.
    globals.refreshCredentialMask();
    log.logI(kTag + QStringLiteral("Loaded %1 provider details").arg(globals.pds.size()));
}

// The flags are not cleared by this class, so once all three are set, each later channels
// hand-over refreshes the screen again.
void CatalogueTransfer::refreshWhenWhole()
{
    const Logger& log = _globals.logger();
    const auto ready = [this](const char16_t* key) {
        const bool* flag = _globals.receivedDataChunks.find(QString::fromUtf16(key));
        // A chunk that was never recorded and one recorded as false both count as not ready.
        return flag && *flag;
    };
    if (!(ready(u"providers") && ready(u"categories") && ready(u"channels")))
        return;
    log.logI(kTag + QStringLiteral("✅ Client window ready for list_levels!"));
    // The refresh function is fetched at this moment rather than stored, because it depends on
    // whether a main screen exists right now; an empty one is skipped.
    if (const std::function<void()> refresh = _window.mainScreenRefresh()) {
        log.logI(kTag + QStringLiteral("Triggering UI update to switch from loading state"));
        refresh();
    }
}

}  // namespace korvid
