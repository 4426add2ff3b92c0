/*
 * Turns FlexBuffer bytes into catalogue records and source settings in two steps. The bytes are
 * first verified and copied whole into a tree of generic values; the record readers then walk that
 * tree and never touch the buffer. Inside a record an unfit text or number reads as empty or 0,
 * whereas a list element or named part that should be a map and is not throws
 * std::invalid_argument. The two record decoders catch that and give back an empty result, so a
 * caller gets a whole chunk or nothing. No state is kept between calls.
 */
#include "app/catalogue/flatbuffer_utils.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/records/xtream_fields.h"
#include "glaze/value_json.h"

#include <flatbuffers/flexbuffers.h>

#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

namespace korvid {

namespace {

// Goes by the stored length rather than a terminator, so a text with a NUL inside it is not cut
// short.
QString text(const flexbuffers::String& s)
{
    return QString::fromUtf8(s.c_str(), static_cast<qsizetype>(s.size()));
}

// Recurses through maps and vectors and copies each leaf, so the tree stays valid after the buffer
// is gone.
glaze::Value toValue(const flexbuffers::Reference& ref)
{
    switch (ref.GetType()) {
        case flexbuffers::FBT_NULL:
            return {};
        case flexbuffers::FBT_BOOL:
            return ref.AsBool();
        case flexbuffers::FBT_INT:
        case flexbuffers::FBT_INDIRECT_INT:
            return static_cast<std::int64_t>(ref.AsInt64());
        case flexbuffers::FBT_UINT:
        case flexbuffers::FBT_INDIRECT_UINT:
            return static_cast<std::int64_t>(ref.AsUInt64());
        case flexbuffers::FBT_FLOAT:
        case flexbuffers::FBT_INDIRECT_FLOAT:
            return ref.AsDouble();
        case flexbuffers::FBT_STRING:
            return text(ref.AsString());
        // Unlike a string, a key has no stored length and is read up to its terminating NUL.
        case flexbuffers::FBT_KEY:
            return QString::fromUtf8(ref.AsKey());
        case flexbuffers::FBT_BLOB: {
            const flexbuffers::Blob blob = ref.AsBlob();
            // This QByteArray constructor copies the bytes; a view would dangle once
            // decodeFlexSingleRoot drops its buffer.
            return QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<qsizetype>(blob.size()));
        }
        case flexbuffers::FBT_MAP: {
            // Keys and values are parallel vectors, paired by index. FlexBuffers keeps map keys
            // sorted, so entries come out in key order, not in the order the sender added them.
            const flexbuffers::Map map = ref.AsMap();
            const flexbuffers::TypedVector keys = map.Keys();
            const flexbuffers::Vector values = map.Values();
            glaze::ValueMap out;
            for (size_t i = 0; i < keys.size(); ++i)
                out.insert(QString::fromUtf8(keys[i].AsKey()), toValue(values[i]));
            return out;
        }
        default:
            if (ref.IsVector()) {
                const flexbuffers::Vector vector = ref.AsVector();
                glaze::ValueList out;
                for (size_t i = 0; i < vector.size(); ++i)
                    out.push_back(toValue(vector[i]));
                return out;
            }
            // Kinds that IsVector does not accept, such as typed vectors, become their printed
            // text, so a reader that wants a list finds none there.
            return QString::fromStdString(ref.ToString());
    }
}

QString textField(const glaze::Value& map, std::string_view key)
{
    // The length is passed on because a string_view need not end in NUL.
    return map[QString(QLatin1String(key.data(), static_cast<qsizetype>(key.size())))].toText();
}

// An item of a hand-over chunk read by its rules, which never fail: texts any value's text (else ""), numbers a
// number or the whole number its text spells (else 0), a text list each element's text.
struct HandoverItem {
    const glaze::Value& item;

    const glaze::Value& at(std::string_view key) const
    {
        return item[QString(QLatin1String(key.data(), static_cast<qsizetype>(key.size())))];
    }
    QString text(std::string_view key) const { return textField(item, key); }
    qint64 integer(std::string_view key) const
    {
        const glaze::Value& value = at(key);
        if (value.isInt())
            return value.toInt();
        // The whole text must be a number: "42" gives 42, while "42abc" fails the conversion and
        // gives 0.
        bool ok = false;
        const qint64 parsed = value.toText().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    double real(std::string_view key) const
    {
        const glaze::Value& value = at(key);
        if (value.isNumber())
            return value.toDouble();
        bool ok = false;
        const double parsed = value.toText().toDouble(&ok);
        return ok ? parsed : 0;
    }
    QStringList texts(std::string_view key) const
    {
        QStringList out;
        // A value that is not a list gives an empty list.
        if (const glaze::Value& list = at(key); list.isList()) {
            for (const glaze::Value& text : list.list())
                out << text.toString();
        }
        return out;
    }
};

// Tells a missing part from a malformed one: no such key gives nullptr, which entriesOf reads as
// empty, while a value of another kind, null included, throws. The pointer leads into `root` and
// is valid only as long as it lives.
const glaze::ValueMap* mapAt(const glaze::ValueMap& root, const char* key)
{
    const glaze::Value* value = root.find(QString::fromLatin1(key));
    if (!value)
        return nullptr;
    if (!value->isMap())
        throw std::invalid_argument(std::string(key) + " is not a map");
    return &value->map();
}

// The stored fields of a record under their hand-over keys; throws std::invalid_argument with `invalid` for an
// item that is not a map.
template <const auto& kTable>
RecordOf<kTable> handedOver(const glaze::Value& v, const char* invalid)
{
    if (!v.isMap())
        throw std::invalid_argument(invalid);
    RecordOf<kTable> record;
    const HandoverItem values{v};
    for (const auto& row : kTable) {
        // The field table decides what is read; fields of other roles keep the record's defaults.
        if (row.role == FieldRole::stored)
            setField(record, row, row.keyInHandover(), values);
    }
    return record;
}

XChannel channelOf(const glaze::Value& v)
{
    return handedOver<kChannelFields>(v, "Invalid channel data");
}

XStream streamOf(const glaze::Value& v)
{
    return handedOver<kStreamFields>(v, "Invalid stream data");
}

XSeriesInfo seriesOf(const glaze::Value& v)
{
    return handedOver<kSeriesInfoFields>(v, "Invalid series data");
}

// Has no map check of its own, as entriesOf hands it only maps. A parent id that is not a whole
// number becomes 0.
XCategory categoryOf(const glaze::Value& v)
{
    XCategory c;
    c.categoryId = textField(v, "category_id");
    c.storedName = textField(v, "category_name");
    c.parentId = textField(v, "parent_id").toLongLong();
    c.providerName = textField(v, "provider_name_context");
    return c;
}

// The entries of `map` whose value is of the kind `accepted` asks for, each read by `read`, in order; the others
// are skipped, and no map reads as none.
template <typename T, typename Read>
OrderedMap<QString, T> entriesOf(const glaze::ValueMap* map, bool (glaze::Value::*accepted)() const, Read read)
{
    OrderedMap<QString, T> out;
    if (!map)
        return out;
    for (const auto& [key, value] : *map) {
        if ((value.*accepted)())
            out.insertOrAssign(key, read(value));
    }
    return out;
}

template <typename T>
std::vector<T> listOf(const glaze::Value& list, T (*make)(const glaze::Value&))
{
    std::vector<T> out;
    // One element that `make` refuses ends the whole list, as the exception passes through here.
    for (const glaze::Value& element : list.list())
        out.push_back(make(element));
    return out;
}

// source -> category id -> records: the form of the movie and series lists.
template <typename T>
OrderedMap<QString, OrderedMap<QString, std::vector<T>>> byCategoryOf(const glaze::ValueMap* sources,
                                                                      T (*make)(const glaze::Value&))
{
    // The outer pass keeps sources whose value is a map, the inner one categories whose value is a
    // list. A category with an empty list stays, with no records.
    return entriesOf<OrderedMap<QString, std::vector<T>>>(
        sources, &glaze::Value::isMap, [make](const glaze::Value& categories) {
            return entriesOf<std::vector<T>>(&categories.map(), &glaze::Value::isList,
                                             [make](const glaze::Value& list) { return listOf(list, make); });
        });
}

// The source record's stored one-letter form made of a "provider_details" map. Flags keep their value as sent, so
// that one of the wrong kind fails the record as it would in the stored registry.
Json providerJsonOf(const glaze::Value& details)
{
    // Pairs each stored key with its hand-over field; a field that is absent is stored as an empty
    // text.
    static constexpr std::pair<const char*, const char*> kTexts[] = {
        {"n", "provider_name"}, {"url", "url"},     {"u", "username"},         {"p", "password"},
        {"3", "m3u_url"},       {"x", "xmltv_url"}, {"h", "homerun_device_id"}};
    // The third member is the value for an absent field only: without "is_vod_enabled", "v"
    // becomes true, but a null sent for it is passed on as null.
    static constexpr std::tuple<const char*, const char*, bool> kFlags[] = {
        {"m", "is_m3u8", false}, {"v", "is_vod_enabled", true}, {"e", "enabled", true}};
    Json json = Json::object();
    for (const auto& [key, field] : kTexts)
        json[key] = textField(details, field).toStdString();
    for (const auto& [key, field, fallback] : kFlags) {
        const glaze::Value* value = details.map().find(QString::fromLatin1(field));
        json[key] = value ? glaze::valueToJson(*value) : Json(fallback);
    }
    return json;
}

}  // namespace

glaze::ValueMap FlatBufferUtils::decodeFlexSingleRoot(const QByteArray& bytes)
{
    // VerifyBuffer and GetRoot work on uint8_t data, hence the copy. The root is found from the
    // buffer's last bytes, so an empty buffer has none to read.
    const std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    // Outside data: a buffer that does not verify is never walked.
    if (buffer.empty() || !flexbuffers::VerifyBuffer(buffer.data(), buffer.size()))
        return {};
    glaze::Value root = toValue(flexbuffers::GetRoot(buffer));
    // Moves the map out of the local tree instead of copying all of it.
    if (root.isMap())
        return std::move(root.map());
    return glaze::ValueMap{{QStringLiteral("_root"), std::move(root)}};
}

XStreamData FlatBufferUtils::decodeXStreamData(const QByteArray& bytes, const Logger* logger)
{
    XStreamData data;
    try {
        // Bytes that do not verify, or a root that is not a map, hold none of the names looked up
        // below, so they give empty data without an exception or a log line.
        const glaze::ValueMap root = decodeFlexSingleRoot(bytes);
        data.cats = entriesOf<OrderedMap<QString, XCategory>>(
            mapAt(root, "cats"), &glaze::Value::isMap, [](const glaze::Value& categories) {
                return entriesOf<XCategory>(&categories.map(), &glaze::Value::isMap, categoryOf);
            });
        // With {"a": 5, "b": [map]} source "a" is skipped and "b" kept; with {"b": [5]} channelOf
        // throws and the whole chunk is dropped.
        data.chans = entriesOf<std::vector<XChannel>>(mapAt(root, "chans"), &glaze::Value::isList,
                                                      [](const glaze::Value& list) { return listOf(list, channelOf); });
        data.vodStreams = byCategoryOf(mapAt(root, "vodStreams"), streamOf);
        data.seriesStreams = byCategoryOf(mapAt(root, "seriesStreams"), seriesOf);
    } catch (const std::exception& error) {
        if (logger)
            logger->logE(QStringLiteral("FlatBufferUtils: Error decoding XStream data: ") +
                         QString::fromUtf8(error.what()));
        // Returns a fresh value, not `data`, which may already hold the parts read before the
        // failure.
        return {};
    }
    return data;
}

ProviderRegistry FlatBufferUtils::decodeProviderData(const QByteArray& bytes, const Logger* logger)
{
    ProviderRegistry registry;
    try {
        const glaze::ValueMap root = decodeFlexSingleRoot(bytes);
        if (const glaze::ValueMap* providers = mapAt(root, "providers")) {
            for (const auto& [name, entry] : *providers) {
                const glaze::Value* details =
                    entry.isMap() ? entry.map().find(QStringLiteral("provider_details")) : nullptr;
                // A missing "provider_details" skips this source only; one of the wrong kind, just
                // below, fails the whole registry.
                if (!details)
                    continue;
                if (!details->isMap())
                    throw std::invalid_argument("provider_details is not a map");
                registry.insertOrAssign(name, Provider{ProviderDetails::fromJson(providerJsonOf(*details))});
            }
        }
    } catch (const std::exception& error) {
        if (logger)
            logger->logE(QStringLiteral("FlatBufferUtils: Error decoding provider data: ") +
                         QString::fromUtf8(error.what()));
        // Sources already inserted are dropped too, so a partly read registry is never returned.
        return {};
    }
    return registry;
}

}  // namespace korvid
