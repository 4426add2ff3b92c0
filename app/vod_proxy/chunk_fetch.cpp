/*
 * Downloads a byte range, a file's tail or a whole body from an HTTP origin into a temporary file
 * and reports the outcome at most once through a callback. Each request goes through send;
 * onReadyRead has acceptBody judge the status and headers before writing, and onFinished turns the
 * flags left behind into success, redirect, origin refresh, retry or failure. Aborting a running
 * reply emits finished synchronously, so onFinished can run inside onReadyRead: flags are set
 * before abort and _reply is not touched after it. The destructor removes the temporary path, so a
 * receiver must move or consume the file within the callback.
 */
#include "app/vod_proxy/chunk_fetch.h"

#include "app/vod_proxy/origin_address.h"
#include "app/vod_proxy/upstream_policy.h"
#include "glaze/clock.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <algorithm>

namespace korvid::vod_proxy {
namespace {

// Limits one chain of redirects; a new attempt or an origin refresh starts counting from zero
// again.
constexpr int kMaxRedirects = 5;

// Gives 0 when no HTTP status arrived, for example after a failed connection; onFinished treats
// that as retryable.
int statusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

}  // namespace

ChunkFetch::ChunkFetch(Setup setup, Done done, QObject* parent)
    : QObject(parent), _setup(std::move(setup)), _done(std::move(done))
{
}

ChunkFetch::~ChunkFetch()
{
    // Disconnecting first keeps abort from calling onFinished on an object that is being
    // destroyed. The done callback is not run from here.
    if (_reply) {
        _reply->disconnect(this);
        _reply->abort();
        _reply->deleteLater();
    }
    discardFile();
}

void ChunkFetch::launch(Setup setup, QObject* owner, std::function<void()> release, Done done)
{
    // The callback needs the fetch's pointer but is built before the fetch exists, so it shares a
    // holder that is filled in before start runs.
    auto holder = std::make_shared<QPointer<ChunkFetch>>();
    auto* fetch = new ChunkFetch(
        std::move(setup),
        [owner = QPointer<QObject>(owner), release = std::move(release), holder,
         done = std::move(done)](ChunkFetchResult result) {
            // Runs on success and failure alike, and before done, so it has already happened if
            // done launches another fetch.
            release();
            if (*holder)
                (*holder)->deleteLater();
            // With the owner gone nobody will take the file over, so it is removed here and done
            // is not called.
            if (!owner) {
                QFile::remove(result.temporaryPath);
                return;
            }
            done(std::move(result));
        },
        owner);
    *holder = fetch;
    fetch->start();
}

QUrl ChunkFetch::target() const
{
    return _setup.address.isEmpty() ? _setup.origin.url : _setup.address;
}

void ChunkFetch::start()
{
    ++_attempt;
    _redirects = 0;
    send(target());
}

void ChunkFetch::send(const QUrl& address)
{
    // These flags describe a single reply and must be cleared for every redirect, refresh and
    // retry, or the new reply would be judged by the old one's state.
    _decided = false;
    _bodyAccepted = false;
    _cutShort = false;
    _written = 0;
    QByteArray range;
    // The suffix form is tested first, so a retry still asks for the tail even after acceptSuffix
    // has filled in start and end.
    if (_setup.suffixLength > 0)
        range = "bytes=-" + QByteArray::number(_setup.suffixLength);
    else if (!_setup.wholeBody)
        range = "bytes=" + QByteArray::number(_setup.start) + '-' + QByteArray::number(_setup.end);
    _reply = _setup.network->get(upstreamRequest(address, _setup.origin, range));
    connect(_reply, &QNetworkReply::readyRead, this, &ChunkFetch::onReadyRead);
    connect(_reply, &QNetworkReply::finished, this, &ChunkFetch::onFinished);
}

bool ChunkFetch::acceptBody()
{
    _decided = true;
    const int status = statusOf(_reply);
    const qint64 asked = _setup.end - _setup.start + 1;
    _contentEncoding = _reply->rawHeader("Content-Encoding");
    if (_setup.wholeBody) {
        // Only a plain 200 is the resource itself; a partial or empty success is not.
        if (status != 200)
            return false;
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        _expected = length.isValid() ? length.toLongLong() : -1;
        // A declared length over the limit is refused before any byte is written; an undeclared
        // one (-1) is policed while reading.
        if (_expected > _setup.maxBytes) {
            _tooLarge = true;
            return false;
        }
    } else if (_setup.suffixLength > 0) {
        if (!acceptSuffix(status))
            return false;
    } else if (status == 206) {
        const auto range = parseContentRange(_reply->rawHeader("Content-Range"));
        // Bytes from anywhere but the start asked for would be stored at the wrong offset.
        if (!range || range->start != _setup.start || range->end > _setup.end) {
            _setup.log(QStringLiteral("[MP4] Chunk reply at %1 does not hold the range asked for").arg(_setup.start));
            return false;
        }
        // Asked for 1000-1999 and answered with 1000-1499 of 1500, this expects 500 bytes and a
        // total of 1500.
        _expected = range->end - range->start + 1;
        _total = range->total;
        if (!_total && range->end < _setup.end)
            _total = range->end + 1;  // the origin stopped short: that is the end of the file
    } else if (status == 200) {
        // The whole file: its first bytes are the chunk at offset 0 and nothing else.
        if (_setup.start != 0) {
            _setup.log(
                QStringLiteral("[MP4] Origin ignored Range at %1: answering direct from now on").arg(_setup.start));
            _rangeless = true;
            return false;
        }
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > 0)
            _total = length.toLongLong();
        // Takes the smallest of the file length, the range asked for and the nominal size: with
        // 600, 1000 and 1000, a complete chunk is 600 bytes.
        _expected = _total ? std::min(*_total, std::min(asked, _setup.nominal)) : std::min(asked, _setup.nominal);
    } else {
        return false;
    }
    // Opened only once the headers are accepted; truncating drops whatever an earlier attempt left
    // at this path.
    _file = std::make_unique<QFile>(_setup.temporaryPath);
    if (!_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        _setup.log(QStringLiteral("[MP4] Could not open a temporary chunk file"));
        _file.reset();
        return false;
    }
    _bodyAccepted = true;
    return true;
}

bool ChunkFetch::acceptSuffix(int status)
{
    if (status == 206) {
        const auto range = parseContentRange(_reply->rawHeader("Content-Range"));
        if (!range || !range->total) {
            _setup.log(QStringLiteral("[MP4] Unable to determine total length from tail suffix response"));
            return false;
        }
        // The range must end at the file's last byte and be no longer than the suffix. For a
        // suffix of 500, 9500-9999 of 10000 passes, and so does 0-299 of 300 from a shorter file.
        if (range->end != *range->total - 1 || range->end - range->start + 1 > _setup.suffixLength) {
            _setup.log(QStringLiteral("[MP4] Tail suffix reply does not hold the file's last bytes"));
            return false;
        }
        // The tail's offset is unknown until the reply arrives; storing it lets the length check
        // and the result's start use real positions.
        _setup.start = range->start;
        _setup.end = range->end;
        _total = range->total;
    } else if (status == 200) {
        // The whole file: it is the tail only when it fits the suffix; anything longer is a file without ranges.
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        // A missing length counts as too long, since the body could not be placed as the tail.
        if (!length.isValid() || length.toLongLong() <= 0 || length.toLongLong() > _setup.suffixLength) {
            _setup.log(QStringLiteral("[MP4] Origin answered the tail suffix with more than the tail"));
            _rangeless = true;
            _tooLarge = true;
            return false;
        }
        _setup.start = 0;
        _setup.end = length.toLongLong() - 1;
        _total = length.toLongLong();
    } else {
        return false;
    }
    _expected = _setup.end - _setup.start + 1;
    return true;
}

void ChunkFetch::onReadyRead()
{
    if (!_reply || _cutShort)
        return;
    if (!_decided) {
        const int status = statusOf(_reply);
        if (!isSuccessStatus(status))
            return;  // an error page: left for onFinished, never written
        if (!acceptBody()) {
            _refused = true;
            _reply->abort();
            return;
        }
    }
    if (!_bodyAccepted)
        return;
    // The whole-body case leaves room for one byte past the limit, so that an oversized body shows
    // itself: with a limit of 1000, exactly 1000 bytes pass and the 1001st trips the check below.
    // A range reads no further than its expected end, leaving any surplus in the reply to be
    // noticed.
    const qint64 room = _setup.wholeBody ? _setup.maxBytes + 1 - _written : _expected - _written;
    const QByteArray data = _reply->read(std::min<qint64>(_reply->bytesAvailable(), room));
    if (_setup.wholeBody && _written + data.size() > _setup.maxBytes) {
        _tooLarge = true;
        _bodyAccepted = false;
        _refused = true;
        _reply->abort();
        return;
    }
    if (_file->write(data) != data.size()) {
        _bodyAccepted = false;
        _refused = true;
        _reply->abort();
        return;
    }
    _written += data.size();
    if (!_setup.wholeBody && _written >= _expected) {
        if (_reply->bytesAvailable() > 0 && statusOf(_reply) == 206) {
            // More than the range: the origin is not sending what it said.
            _bodyAccepted = false;
            _refused = true;
            _reply->abort();
            return;
        }
        // A 200 carries the file from its start, so the rest is not wanted once the chunk is full.
        // _cutShort tells onFinished that this abort is a success, not an error.
        if (statusOf(_reply) == 200 && _written >= _expected) {
            _cutShort = true;
            _reply->abort();
        }
    }
}

void ChunkFetch::onFinished()
{
    QNetworkReply* reply = _reply.data();
    if (!reply)
        return;
    // What is left of the body (or the decision on an empty one, which never announces itself).
    if (!_cutShort && reply->error() == QNetworkReply::NoError)
        onReadyRead();
    // Cleared before the outcome is handled, because send may store a new reply; the local pointer
    // stays valid until control returns to the event loop.
    _reply = nullptr;
    reply->deleteLater();
    const int status = statusOf(reply);
    if (_bodyAccepted && (_cutShort || reply->error() == QNetworkReply::NoError)) {
        _file->close();
        _file.reset();
        if (bodyComplete()) {
            ChunkFetchResult result{
                true, _written, _total, status, false, false, _contentEncoding, reply->url(), _setup.temporaryPath};
            result.start = _setup.start;
            finish(std::move(result));
            return;
        }
        _setup.log(QStringLiteral("[MP4] Chunk length mismatch at %1: expected %2, wrote %3")
                       .arg(_setup.start)
                       .arg(_expected)
                       .arg(_written));
        discardFile();
        retryOrFail(0);
        return;
    }
    discardFile();
    // A reply turned down on its content, or a failed write, ends the fetch without a retry; the
    // flags tell the receiver about missing range support or excess size.
    if (_rangeless || _refused) {
        finish({false, 0, std::nullopt, status, _rangeless, _tooLarge, {}, {}, {}});
        return;
    }
    if (_decided && isSuccessStatus(status)) {
        retryOrFail(0);  // the connection broke mid-body
        return;
    }
    if (status >= 300 && status < 400 && reply->hasRawHeader("Location") && _redirects < kMaxRedirects) {
        ++_redirects;
        // Resolving against the replying address makes relative locations work, and send repeats
        // the same range for the new address.
        send(reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location"))));
        return;
    }
    if (needsOriginRefresh(status)) {
        // A refresh uses up no attempt and does not wait, but its count lasts for the whole fetch,
        // so an origin that keeps refusing ends in failure.
        if (_refreshes < kMaxOriginRefreshes) {
            ++_refreshes;
            _setup.origin = _setup.provider();
            if (!_setup.address.isEmpty())
                _setup.address = rebaseOnto(_setup.address, _setup.origin.url);
            _redirects = 0;
            send(target());
            return;
        }
        finish({false, 0, std::nullopt, status, false, false, {}, {}, {}});
        return;
    }
    if (status == 0 || isRetryableStatus(status)) {
        retryOrFail(status);
        return;
    }
    _setup.log(QStringLiteral("[MP4] HTTP %1 while downloading chunk at %2").arg(status).arg(_setup.start));
    // A 416 reply can still state the file's length, so the failed result passes it on.
    const std::optional<qint64> total =
        status == 416 ? parseUnsatisfiedRangeTotal(reply->rawHeader("Content-Range")) : std::nullopt;
    finish({false, 0, total, status, false, false, {}, {}, {}});
}

void ChunkFetch::retryOrFail(int status)
{
    if (_attempt >= kMaxAttempts) {
        _setup.log(
            QStringLiteral("[retry] Chunk download failed at %1 after %2 attempts").arg(_setup.start).arg(_attempt));
        finish({false, 0, std::nullopt, status, false, false, {}, {}, {}});
        return;
    }
    // _attempt already counts the try that failed, so the first wait uses backoff step 0.
    const int wait = backoffMs(_attempt - 1, _setup.jitter());
    _setup.log(
        QStringLiteral("[retry] Chunk %1: attempt %2 failed, next in %3 ms").arg(_setup.start).arg(_attempt).arg(wait));
    _setup.clock->singleShot(wait, this, [this] { start(); });
}

bool ChunkFetch::bodyComplete() const
{
    // A whole body of undeclared length passes with any size, even empty; a range must match
    // exactly and hold at least one byte.
    if (_setup.wholeBody)
        return _expected < 0 || _written == _expected;
    return _written == _expected && _written > 0;
}

void ChunkFetch::finish(ChunkFetchResult result)
{
    if (std::exchange(_finished, true))
        return;
    if (!result.ok)
        discardFile();
    // Moved to a local so that the callable outlives this object should the callback destroy it.
    Done done = std::move(_done);
    done(std::move(result));
}

void ChunkFetch::discardFile()
{
    if (_file) {
        _file->close();
        _file.reset();
    }
    QFile::remove(_setup.temporaryPath);
}

}  // namespace korvid::vod_proxy
