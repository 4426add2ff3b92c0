#pragma once

#include "app/catalogue/catalogue_record.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/records/epg_records.h"

#include "glaze/value.h"

#include <QString>

#include <optional>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {

class YieldTuning;

// The parts of a source's catalogue that a payload carried in the right shape. A merge that replaces a source's
// lists replaces only these.
enum CataloguePart : unsigned {
    kPartCats = 1u << 0,
    kPartChans = 1u << 1,
    kPartVodCats = 1u << 2,
    kPartVodStreams = 1u << 3,
    kPartSeriesCats = 1u << 4,
    kPartSeriesStreams = 1u << 5,
};

// The records of a decoded reply, grouped as the window's catalogue holds them. Every provider of the input
// has an entry (empty at least) in each of the six per-provider maps; the guide maps exist only when some
// payload carried guide data.
struct DecodedCatalogue {
    OrderedMap<QString, CategoryTable> cats;
    OrderedMap<QString, CategoryLists<XChannel>> chans;
    OrderedMap<QString, CategoryTable> vodCats;
    OrderedMap<QString, CategoryLists<XStream>> vodStreams;
    OrderedMap<QString, CategoryTable> seriesCats;
    OrderedMap<QString, CategoryLists<XSeriesInfo>> seriesStreams;
    std::optional<OrderedMap<QString, EpgChan>> epgChans;
    std::optional<OrderedMap<QString, std::vector<EpgProg>>> epgProgs;
    OrderedMap<QString, unsigned> parts;   // provider -> CataloguePart flags of what its payload carried
    OrderedMap<QString, AppError> errors;  // provider -> why its fetch failed, with its kind (see userErrorText)

    // The providers of the input, in order.
    std::vector<QString> providers() const { return cats.keys(); }
};

// Turns a reply's provider payloads (provider name -> {"cats", "chans", "vod", "epg_chans", "epg_progs"}) into
// records. Keys beginning with "_" and values that are not maps are skipped; malformed items are logged and
// dropped. "_appElapsedMicros" sets up the computation's log. Pure computation: runs on a pool thread with its
// own log and category-name cache, and consumes its input so that memory goes as records are made. Its lines mask
// `secrets` (a copy of the window's registered ones). Each loop over categories, items, guide channels and
// programmes pauses at the counts `yields` sets (none: no pauses); the caller keeps `yields` alive until it returns.
DecodedCatalogue processResponseData(glaze::ValueMap input, const glaze::Clock& clock,
                                     const CredentialMask& secrets = CredentialMask(),
                                     const YieldTuning* yields = nullptr);

// The same records as processResponseData of {"_appElapsedMicros": appElapsedMicros, provider: the record's
// transferable form} (convertDataToTransferable), without the JSON maps: the item lists are moved as they are,
// the categories go through the same name rules and name cache. Consumes the record; any thread.
DecodedCatalogue processHandedRecord(const QString& provider, CatalogueRecord record, qint64 appElapsedMicros,
                                     const glaze::Clock& clock, const CredentialMask& secrets = CredentialMask(),
                                     const YieldTuning* yields = nullptr);

// A payload in the flat shape ("vodCats", "vodStreams", "seriesCats", "seriesStreams" at the top) brought into
// the shape processResponseData reads; "cats" and "chans" kept, other keys dropped. An empty result gives the
// payload back unchanged.
glaze::ValueMap normalizeProviderPayload(glaze::ValueMap payload);

}  // namespace korvid
