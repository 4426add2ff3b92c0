#pragma once

#include "app/foundation/ordered_map.h"
#include "app/foundation/records/json.h"

#include <QHashFunctions>
#include <QString>

namespace korvid {

// One configured source. Kinds: Xtream (url set, playlist and tuner empty), M3U (playlist set), HDHomeRun (tuner
// set); the tests are independent. Text fields are never null.
struct ProviderDetails {
    QString name{};           // "n": the source's key in the registry
    QString url{};            // "url": Xtream server base address as typed
    QString username{};       // "u"
    QString password{};       // "p"
    QString m3uUrl{};         // "3": M3U playlist address
    QString epgUrl{};         // "x": XMLTV guide address (filled in memory for Xtream sources at start-up)
    bool hls = false;         // "m": Xtream live and timeshift addresses end in ".m3u8" instead of ".ts"
    bool vodEnabled = true;   // "v": movies and series loaded
    bool enabled = true;      // "e"
    QString hdhomerunId{};    // "h": tuner DeviceID
    bool epgEnabled = true;   // "epg"
    bool adultFilter = true;  // "af"

    bool isXtream() const { return !url.isEmpty() && m3uUrl.isEmpty() && hdhomerunId.isEmpty(); }
    bool isM3uProvider() const { return !m3uUrl.isEmpty(); }
    bool isHdHomeRun() const { return !hdhomerunId.isEmpty(); }
    // The tuner form's record saved before discovery found its device: no address of any kind and no movies. It
    // stays a tuner source (an empty channel list, edited with the tuner form) until its device id is known.
    bool isTunerAwaitingDevice() const
    {
        return url.isEmpty() && m3uUrl.isEmpty() && hdhomerunId.isEmpty() && !hls && !vodEnabled;
    }

    // Absent or null keys take their defaults; a wrong kind throws TypeError (except "af", read leniently).
    static ProviderDetails fromJson(const Json& json);
    Json toJson() const;  // "n", "url", "u", "p", "3", "x", "m", "v", "e", "h", "epg", "af"

    // Every field but the guide address "x", which is filled in at run time.
    bool operator==(const ProviderDetails& other) const;
};

size_t qHash(const ProviderDetails& details, size_t seed = 0);

// The registry entry holding one source's details.
struct Provider {
    ProviderDetails details{};

    // {"providerDetail": "<JSON text of details.toJson()>"}
    Json toJson() const;
    // "providerDetail" must be a text holding a JSON object; throws TypeError / FormatError otherwise.
    static Provider fromJson(const Json& json);
};

// Source name -> Provider, in the order the user added them. Globals::pds.
using ProviderRegistry = OrderedMap<QString, Provider>;

// The stored form under the preference "providerDetails": one member per source, each {"providerDetail": text}.
QString encodeProviderRegistry(const ProviderRegistry& registry);
// The reverse; an empty text means no sources. Throws TypeError / FormatError on a malformed text.
ProviderRegistry decodeProviderRegistry(const QString& stored);

// The registry as a log may show it: passwords left out, playlist and guide addresses replaced by "****".
QString providerRegistryForLog(const ProviderRegistry& registry);

// What a window's save stores: `stored` (what the store holds now, perhaps written by another window) with this
// window's changes since `base` (what it loaded or last saved) applied per source: sources it removed go, sources
// it added or changed take its version (a new one last). Sources only another window touched stay as stored.
ProviderRegistry mergeRegistryChanges(const ProviderRegistry& base, const ProviderRegistry& mine,
                                      const ProviderRegistry& stored);

// Puts `details` in the registry as a form does: a source keeps its place when its name is unchanged; a renamed
// source (previousName differs) loses its old entry and goes last; a new source goes last.
void putProvider(ProviderRegistry& registry, const ProviderDetails& details, const QString& previousName = {});

}  // namespace korvid

template <>
struct std::hash<korvid::ProviderDetails> {
    size_t operator()(const korvid::ProviderDetails& details) const { return korvid::qHash(details); }
};
