#pragma once

#include "app/catalogue/catalogue_record.h"

#include <QByteArray>
#include <QFuture>
#include <QList>

#include <memory>
#include <string>

namespace korvid::streaming {

// Channels of a chunk whose text one thread writes: a larger chunk's text is written in pieces of whole categories
// of about this many at once, as a playlist's single chunk of all its channels would hold its merge back for long.
inline constexpr qsizetype kItemsPerTextPiece = 8'000;

// A chunk's records (one part of the record present) with their chunk-cache text (chunkJson) compressed: gzip
// members that, one after another, inflate to the text. They stay apart: joining megabytes of them is fresh memory
// written once more, and the chunk cache writes them in turn.
struct TextedRecord {
    CatalogueRecord record;
    QList<QByteArray> gzipMembers;
};

// The chunk cache's form of a chunk: its present part under "cats", "chans", "vodCats", "vodStreams",
// "seriesCats" or "seriesStreams", category id to the records' JSON maps. Any thread.
std::string chunkJson(const CatalogueRecord& chunk);

// A chunk's text made on a pool of its own, its records moved there and back with it; the channels of a large
// chunk are written in pieces at once and their texts joined.
QFuture<std::shared_ptr<TextedRecord>> textChunk(CatalogueRecord record);

}  // namespace korvid::streaming
