#pragma once

#include "app/caches/data_type.h"
#include "app/catalogue/catalogue_record.h"
#include "app/catalogue/chunk_text.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace korvid {

class Logger;

namespace streaming {

// Items per item chunk: the GUI thread merges one chunk between two turns of its event loop.
inline constexpr qsizetype kItemsPerChunk = 20'000;
// Categories per channel chunk of a playlist, whole categories each, however many channels they hold.
inline constexpr qsizetype kCategoriesPerPlaylistChunk = 20'000;

// One chunk of a streamed part: the number of items (or categories) it carries and its records, which come with
// their chunk-cache text from a pool of their own, begun for every chunk at once when the part is read, so that the
// merges seldom wait for one.
struct StreamChunk {
    qint64 itemCount = 0;
    bool carriesItems = false;  // false for a categories chunk
    CatalogueRecord record;     // while the part is read; then in `texted`
    QFuture<std::shared_ptr<TextedRecord>> texted;
};

// A part's chunks in hand-over order: its categories chunk, then its item chunks.
struct PartChunks {
    std::vector<StreamChunk> chunks;
    qint64 items = 0;  // items the reply listed (before filtering)
    bool playlist = false;
    bool derivedCategories = false;  // the categories were made from the items
};

// What a part is built from; every text has been read from the server already.
struct PartInput {
    DataType type = DataType::channels;
    QString source;
    QByteArray reply;       // the part's list reply (JSON or a playlist)
    QString playlistPath;   // instead of reply: a playlist body on disk, read a piece at a time
    QByteArray categories;  // the categories reply; empty when there was none or it failed
    bool adultFilter = false;
};

// The category records ({"category_id", "category_name", "parent_id"} by id) of a categories reply: a list, or a
// map with "movie_categories", "series_categories" or "live_categories". Anything else gives an empty object.
nlohmann::ordered_json readCategoryReply(const QByteArray& reply, bool adultFilter);

// Builds a part's chunks off the GUI thread. Categories come from the categories reply, else from the items'
// category ids, so no item is dropped for want of a categories list. Throws std::runtime_error for a reply that
// is neither JSON nor a playlist the reader accepts; an empty result means the reply held no items. Playlists are
// read as the catalogue worker reads them (same ids and links).
PartChunks buildPartChunks(PartInput input, const Logger& logger);

}  // namespace streaming
}  // namespace korvid
