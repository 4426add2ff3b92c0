#pragma once

#include "app/caches/data_type.h"
#include "app/catalogue/catalogue_record.h"
#include "app/catalogue/chunk_text.h"

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <nlohmann/json.hpp>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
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
// their chunk-cache text from a pool of their own, begun as soon as the chunk is made.
struct StreamChunk {
    qint64 itemCount = 0;
    bool carriesItems = false;  // false for a categories chunk
    bool last = false;          // the part's last item chunk
    CatalogueRecord record;     // while the part is read; then in `texted`
    QFuture<std::shared_ptr<TextedRecord>> texted;
};

// One step of a part's chunks as they are read: a chunk and the step after it, or, without a chunk, the part's end.
struct ChunkStep {
    std::optional<StreamChunk> chunk;
    QFuture<std::shared_ptr<ChunkStep>> next;
    qint64 items = 0;  // at the end: the items the reply listed (before filtering)
};
using NextStep = QFuture<std::shared_ptr<ChunkStep>>;

// The steps of one part, made by its reading on another thread and taken one by one on the GUI thread, so that the
// catalogue takes a chunk while the rest of the list is still read. A failed reading fails the step it reached.
class ChunkSteps {
public:
    ChunkSteps();
    NextStep first() const { return _first; }
    // True once the reading has ended without failing: the reply was read whole. Any thread.
    bool readWhole() const { return _whole.load(); }
    // The chunk's text is begun at once.
    void add(StreamChunk chunk);
    void end(qint64 items);
    void fail(std::exception_ptr error);

private:
    void settle(std::shared_ptr<ChunkStep> step, QPromise<std::shared_ptr<ChunkStep>> next);
    QPromise<std::shared_ptr<ChunkStep>> _current;
    NextStep _first;
    std::atomic<bool> _whole = false;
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

// Reads a part into `steps`, off the GUI thread: its categories chunk, then its item chunks, then its end (an end
// without chunks: the reply held no items). A bare list of channels or movies whose categories came hands each item
// chunk over as soon as it is full (the categories chunk with the first), so that the catalogue takes it while the
// rest is read; other replies are handed over once read. Categories come from the categories reply, else from the
// items' category ids, so no item is dropped for want of a categories list. A reply that is neither JSON nor a
// playlist the reader accepts, or that breaks off half-way, fails the steps with std::runtime_error. Playlists are
// read as the catalogue worker reads them (same ids and links).
void readPartChunks(PartInput input, const Logger& logger, ChunkSteps& steps);

}  // namespace streaming
}  // namespace korvid
