#pragma once

#include "app/caches/data_type.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/catalogue/broadcast_stream.h"
#include "app/catalogue/catalogue_record.h"
#include "app/catalogue/source_downloads.h"
#include "app/foundation/provider_details.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace korvid {

class CategoryDataProcessor;
class Globals;

namespace streaming {
class ChunkSteps;
}

// One item chunk taken up by the catalogue.
struct ProcessedDataChunk {
    QString source;
    DataType dataType = DataType::channels;
    qint64 itemCount = 0;
    qint64 timeMs = 0;  // the window's clock
};

// A step of a streamed part: an item chunk taken up, a part without items, or a failure (its text).
struct StreamingProgress {
    QString source;
    DataType dataType = DataType::channels;
    QString error;
};

struct StreamingOptions {
    int pauseBetweenPartsMs = 100;
    int pauseBetweenChunksMs = 10;
    DownloadCeilings ceilings = kDownloadCeilings;
};

// Reloads one source part by part (categories, channels, movies, series, guide), each part's reply cut into
// chunks that are handed to the window's catalogue one at a time, a bare list's while the rest of it is still read,
// and written to the chunk cache as one incremental write once the reply has been read whole. Downloading, decoding
// and chunk building run off the GUI thread, which only merges.
//
// A part replaces the source's stored lists only when its reply brought items: the lists are replaced at its
// first chunk, and what that replaced is put back when the reply breaks off later, so a part that fails or brings
// nothing leaves them as they were. A tuner's channels come through
// the catalogue worker (which reads the lineup through the device map and the tuner address rule), and the guide
// through the window's guide pipeline. One run per source at a time: a run asked for meanwhile waits for it.
// GUI thread only; a run whose window closes stops at its next step.
class StreamingDataProcessor : public QObject {
    Q_OBJECT
public:
    // Downloads the source's guide anew and replaces its processed guide only with a finished one.
    using GuideRefresh = std::function<void(const QString& source)>;

    StreamingDataProcessor(Globals& globals, CategoryDataProcessor& catalogue, StreamingOptions options = {},
                           QObject* parent = nullptr);
    ~StreamingDataProcessor() override;

    void setGuideRefresh(GuideRefresh refresh) { _guideRefresh = std::move(refresh); }

    // Loads the listed parts in order; never throws (a failing part is logged and the next one follows).
    QCoro::Task<> processProviderDataStreaming(QString source, ProviderDetails details, QList<DataType> types);

    // The parts a refresh of the source loads, in order: an Xtream source's categories, then every source's
    // channels, an Xtream source's movies and series when they are on, and the guide when the source has an address
    // for it. The kind comes from the source's addresses (its HLS flag says nothing about it).
    static QList<DataType> refreshParts(const ProviderDetails& details);
    // The part's list address, or empty when the source has none for it.
    static QString buildDataTypeUrl(const ProviderDetails& details, DataType type);
    // The categories address that goes with an Xtream part, or empty.
    static QString buildCategoriesUrl(const ProviderDetails& details, DataType type);
    // "processed-<type>-<source>".
    static QString cacheKey(const QString& source, DataType type);

    BroadcastStream<ProcessedDataChunk>& chunks() { return _chunkController; }
    BroadcastStream<StreamingProgress>& progress() { return _progressController; }
    // Open chunk-cache sessions by "<source>_<type>".
    const QHash<QString, QString>& activeSessions() const { return _activeSessions; }
    bool isRunning(const QString& source) const { return _running.contains(source); }

    class RunGate;

private:
    QCoro::Task<> processDataType(QString source, ProviderDetails details, DataType type);
    // The body file of a fresh download; none (logged) when it failed.
    QCoro::Task<std::optional<QString>> fetchProviderData(QString url, bool hideAddress);
    // Takes the part's chunks as its reading hands them over: each is merged into the window's catalogue and, once
    // the reply has been read whole, written to the chunk cache. A reading that fails after chunks were merged puts
    // back what they replaced.
    QCoro::Task<> ingestChunks(QString source, DataType type, std::shared_ptr<streaming::ChunkSteps> steps);
    QCoro::Task<> sendChunkToMainThread(QString source, DataType type, CatalogueRecord chunk, bool isLast,
                                        bool replacesStored, bool startsPart);
    void reportProgress(const QString& source, DataType type, const QString& error = {});
    void logI(const QString& text) const;

    Globals& _globals;
    CategoryDataProcessor& _catalogue;
    StreamingOptions _options;
    SourceDownloads _downloads;
    UnifiedChunkCache _chunkCache;
    GuideRefresh _guideRefresh;
    QHash<QString, QString> _activeSessions;
    QHash<QString, std::shared_ptr<RunGate>> _running;  // per source
    BroadcastStream<ProcessedDataChunk> _chunkController;
    BroadcastStream<StreamingProgress> _progressController;
};

}  // namespace korvid
