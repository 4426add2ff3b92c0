#pragma once

#include "app/vod_proxy/origin_source.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace glaze {
class Clock;
}

namespace korvid::vod_proxy {

// How one chunk download ended.
struct ChunkFetchResult {
    bool ok = false;
    qint64 length = 0;            // bytes in the temporary file when ok
    std::optional<qint64> total;  // the file's length when the origin told it
    int upstreamStatus = 0;       // the origin's final status when it refused (0: network failure)
    bool rangeless = false;       // the origin answered a range past 0 with the whole file
    bool tooLarge = false;        // a whole body grew past its bound
    QByteArray contentEncoding;   // the reply's Content-Encoding
    QUrl address;                 // where the body came from, after redirects
    QString temporaryPath;        // holds the bytes when ok; removed otherwise
    qint64 start = 0;             // the file offset of the first byte when ok (learnt from the reply for a suffix)
};

// Downloads bytes start..end of the origin (or the file's last suffixLength bytes, or, in whole-body mode, one
// whole 200 body of at most maxBytes) into a temporary file: retries network failures, 408, 429 and 5xx with back-off
// (four attempts), asks the origin provider again after 401/403/410 (twice at most), and never keeps a body that is not
// exactly the bytes asked for. Lives and reports on the proxy's thread.
class ChunkFetch : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QNetworkAccessManager* network = nullptr;
        const glaze::Clock* clock = nullptr;
        OriginProvider provider;
        Origin origin;
        QUrl address;  // what to fetch; empty: the origin's own address. Rebased onto a refreshed origin.
        qint64 start = 0;
        qint64 end = 0;      // inclusive
        qint64 nominal = 0;  // the chunk's grid size: a 200 at offset 0 is cut here
        QString temporaryPath;
        std::function<double()> jitter;  // a factor in [0.5, 1.5)
        std::function<void(const QString&)> log;
        bool wholeBody = false;  // no Range: only a 200 is taken, and only up to maxBytes
        qint64 maxBytes = 0;
        // Above 0: "bytes=-<suffixLength>" while the file's length is unknown. Only a reply that tells the total
        // is taken: a 206 ending at the file's last byte, or a 200 of a whole file no longer than the suffix.
        qint64 suffixLength = 0;
    };
    using Done = std::function<void(ChunkFetchResult)>;

    ChunkFetch(Setup setup, Done done, QObject* parent);
    ~ChunkFetch() override;
    void start();

    // Starts a fetch that owner holds. When it ends, release is called, then done while owner lives; once owner
    // is gone the temporary file is removed instead.
    static void launch(Setup setup, QObject* owner, std::function<void()> release, Done done);

private:
    void send(const QUrl& address);
    void onReadyRead();
    void onFinished();
    // Decides, from the first reply headers, whether the body is the chunk. False: the reply was stopped.
    bool acceptBody();
    // acceptBody for a suffix request: learns start, end and the total from the reply.
    bool acceptSuffix(int status);
    void retryOrFail(int status);
    void finish(ChunkFetchResult result);
    void discardFile();
    [[nodiscard]] bool bodyComplete() const;
    [[nodiscard]] QUrl target() const;

    Setup _setup;
    Done _done;
    QPointer<QNetworkReply> _reply;
    std::unique_ptr<QFile> _file;
    int _attempt = 0;
    int _refreshes = 0;
    int _redirects = 0;
    bool _decided = false;
    bool _bodyAccepted = false;
    bool _cutShort = false;  // stopped on purpose once a whole-file reply reached the chunk's end
    qint64 _expected = 0;
    qint64 _written = 0;
    std::optional<qint64> _total;
    bool _rangeless = false;
    bool _tooLarge = false;
    QByteArray _contentEncoding;
    bool _refused = false;  // the body is not the chunk: no retry would change that
    bool _finished = false;
};

}  // namespace korvid::vod_proxy
