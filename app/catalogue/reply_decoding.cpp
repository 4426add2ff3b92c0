/*
 * Turns the payloads of catalogue sources, either value maps or a ready CatalogueRecord, into the
 * typed tables of a DecodedCatalogue. processResponseData() and processHandedRecord() both go
 * through decodeWith(), which sets up a log, a name cache and a Decoder for the run;
 * Decoder::provider() or Decoder::record() then files each table under the source's name.
 * Categories are read live first, then movie, then series, because they share the name cache. An
 * entry that fails to decode is logged and left out while the rest go on.
 * normalizeProviderPayload() stands apart and brings a payload's keys into the shape that
 * provider() reads.
 */
#include "app/catalogue/reply_decoding.h"

#include "glaze/guarded_task.h"
#include "app/catalogue/transfer_conversion.h"
#include "app/catalogue/worker_protocol.h"
#include "app/catalogue/yield_settings.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/category_name_cache.h"

#include "glaze/value_json.h"

namespace korvid {

namespace cp = catalogue_protocol;

namespace {

const QString kLogPrefix = QStringLiteral("_processResponseDataComputeWrapper: ");

// Has no general definition, so using lists() with a record type that lacks a specialization below
// fails to build.
template <typename T>
T recordFromJson(const Json& json);
template <>
XChannel recordFromJson<XChannel>(const Json& json)
{
    return XChannel::fromJson(json);
}
template <>
XStream recordFromJson<XStream>(const Json& json)
{
    return XStream::fromJson(json);
}
template <>
XSeriesInfo recordFromJson<XSeriesInfo>(const Json& json)
{
    return XSeriesInfo::fromJson(json);
}

// The setting that paces the items of a category's list of records of this kind.
template <typename T>
constexpr int YieldSettings::*itemsPerYield();
// Returns a pointer to member, which lets lists() pick its pacing setting from the record type
// alone.
template <>
constexpr int YieldSettings::*itemsPerYield<XChannel>()
{
    return &YieldSettings::channelsPerYield;
}
template <>
constexpr int YieldSettings::*itemsPerYield<XStream>()
{
    return &YieldSettings::vodItemsPerYield;
}
template <>
constexpr int YieldSettings::*itemsPerYield<XSeriesInfo>()
{
    return &YieldSettings::seriesItemsPerYield;
}

// One decoding run: its own log and category-name cache, as every background computation has.
class Decoder {
public:
    Decoder(const Logger& logger, CategoryNameCache& names, const YieldTuning* yields)
        : _log(logger), _names(names), _yields(yields)
    {
    }

    void provider(const QString& name, glaze::ValueMap payload, DecodedCatalogue& out);
    void record(const QString& name, CatalogueRecord record, DecodedCatalogue& out);

private:
    CategoryTable liveCategories(const QString& provider, glaze::Value cats, bool& present);
    template <typename T>
    CategoryLists<T> lists(const QString& provider, glaze::Value value, const QString& what, bool& present);
    CategoryTable vodCategories(const QString& provider, glaze::Value value, const QString& what, bool series,
                                bool& present);
    void guideChannels(const QString& provider, glaze::Value value, DecodedCatalogue& out);
    void guideProgrammes(const QString& provider, glaze::Value value, DecodedCatalogue& out);
    // Call this only from inside a catch block: the reason in the message comes from the exception
    // being handled.
    void logFailure(const QString& text)
    {
        _log.logI(kLogPrefix + text + glaze::describeException(std::current_exception()));
    }

    YieldPace pace(int YieldSettings::*setting) const { return YieldPace(_yields, setting); }

    // Held by reference, as is the name cache; both must outlive the decoder, which decodeWith()
    // ensures by declaring them first.
    const Logger& _log;
    CategoryNameCache& _names;
    const YieldTuning* _yields;
};

// Takes the categories as a map keyed by id or as a list of maps that carry a category_id; a list
// is keyed by that id first, so that one loop decodes both. The flag `present` is only ever raised
// here, never cleared, so the caller must reset it before the call.
CategoryTable Decoder::liveCategories(const QString& provider, glaze::Value cats, bool& present)
{
    CategoryTable out;
    glaze::ValueMap source;
    if (cats.isMap()) {
        source = std::move(cats.map());
    } else if (cats.isList()) {
        for (glaze::Value& item : cats.list()) {
            // Without an id there is no key to file the category under, so the item is dropped.
            if (!item.isMap() || item[QStringLiteral("category_id")].isNull())
                continue;
            const QString id = cp::valueText(item[QStringLiteral("category_id")]);  // read before the item moves
            source.insert(id, std::move(item));
        }
    } else {
        // Any other shape, including the null value of a missing key, leaves `present` untouched,
        // so the part is not marked as received.
        return out;
    }
    // Raised for an empty map or list too: a source that sent no categories differs from one that
    // did not send the part.
    present = true;
    YieldPace entries = pace(&YieldSettings::categoriesPerYield);
    for (auto& [id, value] : source) {
        // Counted before the checks, so that skipped entries also move the pace on.
        entries.itemDone();
        if (!value.isMap()) {
            _log.logI(QStringLiteral("⚠️ WARNING: Unexpected category value type for '%1' in provider '%2': %3")
                          .arg(id, provider, cp::valueTypeName(value)));
            continue;
        }
        try {
            out.insertOrAssign(id,
                               XCategory::fromJson(glaze::valueToJson(value), provider, &_names, CategoryKind::live));
        } catch (...) {
            logFailure(QStringLiteral("Error deserializing category '%1' for provider '%2': ").arg(id, provider));
        }
    }
    // Warns only when there was input and none of it survived; an empty input stays silent.
    if (!source.empty() && out.empty())
        _log.logI(
            QStringLiteral("⚠️ WARNING: Processed 0 categories for provider '%1' after compute").arg(provider));
    return out;
}

// Decodes a map from category id to a list of items. A category whose value is a list keeps its
// entry even when every item in it is dropped, and then holds an empty list; a category with any
// other value gets no entry.
template <typename T>
CategoryLists<T> Decoder::lists(const QString& provider, glaze::Value value, const QString& what, bool& present)
{
    CategoryLists<T> out;
    if (!value.isMap())
        return out;
    present = true;
    YieldPace entries = pace(&YieldSettings::categoriesPerYield);
    for (auto& [id, items] : value.map()) {
        entries.itemDone();
        if (!items.isList())
            continue;
        YieldPace walked = pace(itemsPerYield<T>());  // counts within this category's list
        std::vector<T> list;
        // An upper bound, since items may be skipped, so the vector never reallocates while it
        // fills.
        list.reserve(items.list().size());
        for (glaze::Value& item : items.list()) {
            walked.itemDone();
            if (!item.isMap())
                continue;  // only maps cross from the worker; anything else is dropped
            try {
                list.push_back(recordFromJson<T>(glaze::valueToJson(item)));
            } catch (...) {
                logFailure(QStringLiteral("Error deserializing %1 in category '%2' for provider '%3': ")
                               .arg(what, id, provider));
            }
            item = glaze::Value();  // the input goes as the records are made
        }
        out.insertOrAssign(id, std::move(list));
    }
    return out;
}

// Serves both movie and series categories; `series` chooses the kind and turns on the summary
// logging. Unlike liveCategories() it takes only a map, and it supplies a name where the entry has
// no usable one. `present` follows the same rule: raised here, reset by the caller.
CategoryTable Decoder::vodCategories(const QString& provider, glaze::Value value, const QString& what, bool series,
                                     bool& present)
{
    CategoryTable out;
    if (!value.isMap())
        return out;
    present = true;
    const QString nameKey = QStringLiteral("category_name");
    const QString fallbackKey = QStringLiteral("category");
    int entries = 0;
    int missingNames = 0;
    QStringList samples;
    if (series && value.map().empty())
        _log.logI(
            QStringLiteral("SeriesCats Debug [%1]: received empty series category map from payload").arg(provider));
    YieldPace paced = pace(&YieldSettings::categoriesPerYield);
    for (auto& [id, item] : value.map()) {
        paced.itemDone();
        if (!item.isMap())
            continue;
        // Counts each map entry before it is decoded, so the total logged at the end includes
        // categories that then fail.
        ++entries;
        glaze::ValueMap category = std::move(item.map());
        const glaze::Value storedName = category.value(nameKey);  // a copy: inserting below may move the entries
        const bool usableName = storedName.isString() && !storedName.string().trimmed().isEmpty();
        if (!usableName)
            ++missingNames;
        try {
            // The map key serves as the id when the entry brings none of its own.
            if (category.value(QStringLiteral("category_id")).isNull())
                category.insert(QStringLiteral("category_id"), id);
            // A name of the wrong type rejects the category, while a missing or blank one is
            // replaced below. The throw lands in the catch of this same round, so only this
            // category is lost.
            if (!storedName.isNull() && !storedName.isString())
                throw TypeError("category_name is not a text");
            if (!usableName) {
                const glaze::Value fallback = category.value(fallbackKey);
                if (!fallback.isNull() && !fallback.isString())
                    throw TypeError("category is not a text");
                // For id "7" with no name, a `category` of " Drama " gives the name "Drama", and a
                // blank one gives "Category 7".
                const QString trimmed = fallback.toString().trimmed();
                category.insert(nameKey, trimmed.isEmpty() ? QStringLiteral("Category ") + id : trimmed);
            }
            XCategory decoded = XCategory::fromJson(glaze::valueToJson(glaze::Value(std::move(category))), provider,
                                                    &_names, series ? CategoryKind::series : CategoryKind::movie);
            // At most five names go into the summary line. They are read before the record is
            // moved into the table.
            if (series && samples.size() < 5)
                samples << id + u':' + (decoded.storedName.isEmpty() ? QStringLiteral("<empty>") : decoded.storedName);
            out.insertOrAssign(id, std::move(decoded));
        } catch (...) {
            logFailure(
                QStringLiteral("Error deserializing %1 category '%2' for provider '%3': ").arg(what, id, provider));
        }
    }
    if (series)
        _log.logI(
            QStringLiteral("SeriesCats Debug [%1]: processed %2 categories, original missing names: %3, samples: %4")
                .arg(provider)
                .arg(entries)
                .arg(missingNames)
                .arg(samples.join(QStringLiteral(", "))));
    return out;
}

void Decoder::guideChannels(const QString& provider, glaze::Value value, DecodedCatalogue& out)
{
    if (!value.isMap())
        return;
    // The guide tables are shared by all sources of a run rather than kept per source. The table
    // is made when the first source brings a guide map, even an empty one, and the test keeps a
    // later source from wiping what earlier ones added.
    if (!out.epgChans)
        out.epgChans.emplace();
    YieldPace entries = pace(&YieldSettings::epgChansPerYield);
    for (auto& [id, item] : value.map()) {
        entries.itemDone();
        if (!item.isMap())
            continue;
        try {
            const glaze::Value& name = item[QStringLiteral("n")];
            const glaze::Value& icon = item[QStringLiteral("i")];
            // Both texts are required; a channel lacking either one is logged and left out.
            if (!name.isString() || !icon.isString())
                throw TypeError("guide channel needs texts \"n\" and \"i\"");
            out.epgChans->insertOrAssign(id, EpgChan{name.string(), icon.string()});
        } catch (...) {
            logFailure(QStringLiteral("Error deserializing EPG channel '%1' for provider '%2': ").arg(id, provider));
        }
    }
}

void Decoder::guideProgrammes(const QString& provider, glaze::Value value, DecodedCatalogue& out)
{
    if (!value.isMap())
        return;
    // As with the guide channels, made once and then added to by each source.
    if (!out.epgProgs)
        out.epgProgs.emplace();
    YieldPace entries = pace(&YieldSettings::epgChansPerYield);
    for (auto& [id, items] : value.map()) {
        entries.itemDone();
        if (!items.isList())
            continue;
        YieldPace walked = pace(&YieldSettings::epgProgramsPerYield);  // counts within this channel's list
        // Programmes that fail are left out, but the channel is stored all the same, perhaps with
        // an empty list.
        std::vector<EpgProg> list;
        for (const glaze::Value& item : items.list()) {
            walked.itemDone();
            if (!item.isMap())
                continue;
            try {
                list.push_back(EpgProg::fromJson(glaze::valueToJson(item)));
            } catch (...) {
                logFailure(QStringLiteral("Error deserializing EPG program for channel '%1', provider '%2': ")
                               .arg(id, provider));
            }
        }
        out.epgProgs->insertOrAssign(id, std::move(list));  // a later provider's list for the id replaces it
    }
}

// Fills the tables of one source from its map payload. An error is recorded without ending the
// work: whatever parts came along with it are still decoded.
void Decoder::provider(const QString& name, glaze::ValueMap payload, DecodedCatalogue& out)
{
    if (payload.contains(QStringLiteral("error"))) {
        AppError error = errorFromValue(payload);
        _log.logI(QStringLiteral("Source %1 was not updated: %2").arg(name, userErrorText(error)));
        out.errors.insertOrAssign(name, std::move(error));
    }
    // Moves the value out, so each key can be taken only once. A missing key gives a null value,
    // which the helpers treat as a part that was not sent.
    auto take = [&payload](const QString& key) {
        glaze::Value* found = payload.find(key);
        return found ? std::move(*found) : glaze::Value();
    };
    unsigned parts = 0;
    // Collects one bit for each part received, so that an empty table can be told from one that
    // was never sent. A payload with only `cats` and `chans` ends as kPartCats | kPartChans.
    auto mark = [&parts](bool present, CataloguePart part) {
        if (present)
            parts |= part;
    };
    bool present = false;
    out.cats[name] = liveCategories(name, take(QStringLiteral("cats")), present);
    mark(present, kPartCats);
    // The helpers never lower the flag: without this reset, a source that sent `cats` but no
    // `chans` would be marked as having sent both.
    present = false;
    out.chans[name] = lists<XChannel>(name, take(QStringLiteral("chans")), QStringLiteral("channel"), present);
    mark(present, kPartChans);
    // Indexing creates empty entries, so all four tables hold this source even when it sent no
    // `vod` map.
    out.vodCats[name];
    out.vodStreams[name];
    out.seriesCats[name];
    out.seriesStreams[name];
    glaze::Value vod = take(QStringLiteral("vod"));
    if (vod.isMap()) {
        auto part = [&vod](const QString& key) {
            glaze::Value* found = vod.map().find(key);
            return found ? std::move(*found) : glaze::Value();
        };
        present = false;
        out.vodCats[name] = vodCategories(name, part(QStringLiteral("cats")), QStringLiteral("VOD"), false, present);
        mark(present, kPartVodCats);
        present = false;
        out.vodStreams[name] =
            lists<XStream>(name, part(QStringLiteral("streams")), QStringLiteral("VOD stream"), present);
        mark(present, kPartVodStreams);
        present = false;
        out.seriesCats[name] =
            vodCategories(name, part(QStringLiteral("seriesCats")), QStringLiteral("Series"), true, present);
        mark(present, kPartSeriesCats);
        present = false;
        out.seriesStreams[name] =
            lists<XSeriesInfo>(name, part(QStringLiteral("seriesStreams")), QStringLiteral("Series info"), present);
        mark(present, kPartSeriesStreams);
    }
    out.parts[name] = parts;
    // Guide data has no bit in `parts`; whether its tables exist at all tells whether any came.
    guideChannels(name, take(QStringLiteral("epg_chans")), out);
    guideProgrammes(name, take(QStringLiteral("epg_progs")), out);
}

void Decoder::record(const QString& name, CatalogueRecord record, DecodedCatalogue& out)
{
    if (record.error) {
        // An error goes through the same path as one in a map payload, and the rest of the record
        // is not looked at.
        provider(name, errorValue(*record.error), out);
        return;
    }
    // The categories are few and their names depend on the order they are read in (the name cache): they take
    // the maps' path. The item lists are what the worker read, ready to keep.
    auto categories = [](std::optional<CategoryTable>& table) {
        // A missing table becomes a null value, so the category helpers leave its part unmarked,
        // just as for a missing key.
        return table ? categoriesToTransferable(std::move(*table)) : glaze::Value();
    };
    unsigned parts = 0;
    auto mark = [&parts](bool present, CataloguePart part) {
        if (present)
            parts |= part;
    };
    // Moves a ready list into the output and marks its part, or gives an empty one of the same
    // type when the record has none. It does its own marking, so only the calls to the category
    // helpers need `present` reset.
    auto items = [&mark](auto& lists, CataloguePart part) {
        mark(lists.has_value(), part);
        return lists ? std::move(*lists) : std::remove_reference_t<decltype(*lists)>{};
    };
    bool present = false;
    out.cats[name] = liveCategories(name, categories(record.cats), present);
    mark(present, kPartCats);
    out.chans[name] = items(record.chans, kPartChans);
    out.vodCats[name];
    out.vodStreams[name];
    out.seriesCats[name];
    out.seriesStreams[name];
    if (VodRecord* vod = record.vod ? &*record.vod : nullptr) {
        present = false;
        out.vodCats[name] = vodCategories(name, categories(vod->cats), QStringLiteral("VOD"), false, present);
        mark(present, kPartVodCats);
        out.vodStreams[name] = items(vod->streams, kPartVodStreams);
        present = false;
        out.seriesCats[name] =
            vodCategories(name, categories(vod->seriesCats), QStringLiteral("Series"), true, present);
        mark(present, kPartSeriesCats);
        out.seriesStreams[name] = items(vod->seriesStreams, kPartSeriesStreams);
    }
    out.parts[name] = parts;
}

// One computation's log and name cache, as processResponseData and processHandedRecord set them up.
template <typename Run>
DecodedCatalogue decodeWith(const glaze::Clock& clock, const CredentialMask& secrets, const YieldTuning* yields,
                            const glaze::Value& micros, Run run)
{
    // These locals depend on each other in this order: the cache points to the log, and the
    // decoder refers to both. Everything decoded in one run shares the same name cache.
    Logger logger(clock);
    // Set before anything is decoded, so that the mask is in place for every line the run logs.
    // The log is given a pointer, so `secrets` must live through the call.
    logger.setCredentialMask(&secrets);
    // Without an integer here the log keeps the time base it was built with.
    if (micros.isInt())
        logger.initIsolateLoggingFromMicros(micros.toInt());
    CategoryNameCache names(&logger);
    Decoder decoder(logger, names, yields);
    DecodedCatalogue out;
    run(decoder, out);
    return out;
}

}  // namespace

DecodedCatalogue processResponseData(glaze::ValueMap input, const glaze::Clock& clock, const CredentialMask& secrets,
                                     const YieldTuning* yields)
{
    return decodeWith(clock, secrets, yields, input.value(cp::kAppElapsedMicros),
                      [&input](Decoder& decoder, auto& out) {
                          for (auto& [name, payload] : input) {
                              // A skipped name gets no entry in any table. A source with an empty
                              // map is different: it gets empty tables and a `parts` of 0.
                              if (cp::isInternalName(name) || !payload.isMap())
                                  continue;
                              decoder.provider(name, std::move(payload.map()), out);
                          }
                      });
}

DecodedCatalogue processHandedRecord(const QString& provider, CatalogueRecord record, qint64 appElapsedMicros,
                                     const glaze::Clock& clock, const CredentialMask& secrets,
                                     const YieldTuning* yields)
{
    // Wrapping the number in a value lets both entry points share decodeWith().
    return decodeWith(clock, secrets, yields, glaze::Value(appElapsedMicros), [&](Decoder& decoder, auto& out) {
        // For an internal name nothing runs, and the result is an empty catalogue.
        if (!cp::isInternalName(provider))
            decoder.record(provider, std::move(record), out);
    });
}

// Gathers the flat movie and series keys under `vod`, next to any that are already nested there: a
// payload with `cats` and `vodCats` becomes `cats` plus a `vod` map holding `cats`. Only the keys
// named here are carried over, so once one of them yields something, all others are left behind.
glaze::ValueMap normalizeProviderPayload(glaze::ValueMap payload)
{
    glaze::ValueMap result;
    for (const QString& key : {QStringLiteral("cats"), QStringLiteral("chans")})
        if (glaze::Value* found = payload.find(key))
            result.insert(key, std::move(*found));
    glaze::ValueMap vod;
    if (glaze::Value* own = payload.find(QStringLiteral("vod")); own && own->isMap())
        vod = std::move(own->map());
    // Pairs of the flat key and its name inside `vod`; the two series keys keep their names and
    // only move one level down.
    const std::pair<const char16_t*, const char16_t*> flat[] = {{u"vodStreams", u"streams"},
                                                                {u"vodCats", u"cats"},
                                                                {u"seriesStreams", u"seriesStreams"},
                                                                {u"seriesCats", u"seriesCats"}};
    for (const auto& [from, to] : flat)
        if (glaze::Value* found = payload.find(QString::fromUtf16(from)))
            vod.insert(QString::fromUtf16(to), std::move(*found));
    // An empty `vod` is not added, so that a payload without any known content still leaves
    // `result` empty for the test below.
    if (!vod.empty())
        result.insert(QStringLiteral("vod"), std::move(vod));
    // Nothing was taken out of the payload when the result stays empty. Two returns rather than a conditional
    // expression: the conditional would copy the whole catalogue on the GUI thread instead of moving it.
    if (result.empty())
        return payload;
    return result;
}

}  // namespace korvid
