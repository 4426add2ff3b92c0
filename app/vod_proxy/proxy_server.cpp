/*
 * Serves the prepared media to a player over HTTP on the loopback address. Library threads parse
 * each request, queue a closure to the core's thread through a mutex-guarded gate and block until
 * it replies; media objects are touched only inside those closures. HLS replies come back as text
 * or as a file to copy, MP4 replies as a byte plan that is then streamed chunk by chunk, asking
 * the core where each chunk lies. Once the gate is detached, waiting for the core is no longer
 * possible and requests end in an error.
 */
#include "app/vod_proxy/proxy_server.h"

#include "app/vod_proxy/hls_media.h"
#include "app/vod_proxy/media_id.h"
#include "app/vod_proxy/mp4_hls_view.h"
#include "app/vod_proxy/mp4_media.h"
#include "app/vod_proxy/proxy_core.h"
#include "app/vod_proxy/proxy_routes.h"

#include <QFile>
#include <QMetaObject>

#include <httplib.h>

#include <atomic>
#include <future>

namespace korvid::vod_proxy {
namespace {

// The most that is read into memory and written to the socket in one step while copying a file.
constexpr qint64 kCopyPieceBytes = 256 * 1024;
// Counts all attempts to open one chunk, the first included.
constexpr int kLostChunkRetries = 3;

// Runs work on the core's thread and waits for the value it reports. None when the core dropped the request
// (its media went away) without answering.
template <typename Gate, typename T>
std::optional<T> askCore(Gate& gate, std::function<void(ProxyCore&, std::function<void(T)>)> work)
{
    // The queued closure and the reply callback share the promise. If both are destroyed without
    // an answer, the promise breaks and the waiting thread wakes with an exception instead of
    // hanging. Must not be called on the core's own thread, which would then wait for work it
    // cannot run.
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    auto answered = std::make_shared<std::atomic_bool>(false);
    {
        // Held while the pointer is read and the work is posted, so detachCore cannot return
        // between the two.
        const std::lock_guard lock(gate.mutex);
        if (!gate.core)
            return std::nullopt;
        ProxyCore* core = gate.core;
        QMetaObject::invokeMethod(
            core,
            [core, work = std::move(work), promise, answered] {
                // The callback can be copied and kept, so work may answer long after it returns,
                // for example when a download has delivered.
                work(*core, [promise, answered](T value) {
                    // Setting a promise twice throws, so an answer after the first is ignored.
                    if (!answered->exchange(true))
                        promise->set_value(std::move(value));
                });
            },
            Qt::QueuedConnection);
    }
    // Gives up this thread's own share. If it were kept, a closure discarded by the core would not
    // break the promise and the wait below would not end.
    promise.reset();
    try {
        // Waits without the lock, so other handlers can post and detachCore is not held up by a
        // slow answer.
        return future.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

// The one-way counterpart of askCore: it posts and returns at once, and does nothing when the core
// is detached. Used for notices whose result no handler needs.
template <typename Gate>
void tellCore(Gate& gate, std::function<void(ProxyCore&)> work)
{
    const std::lock_guard lock(gate.mutex);
    if (ProxyCore* core = gate.core)
        QMetaObject::invokeMethod(
            core, [core, work = std::move(work)] { work(*core); }, Qt::QueuedConnection);
}

// Closing the connection after an error makes the client open a new one for its next request. The
// status is set by the caller, so text and status must be chosen together.
void answerError(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_header("Connection", "close");
    response.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

ProxyServer::ProxyServer(ProxyCore& core, ProxyLog log) : _log(std::move(log)), _gate(std::make_shared<Gate>())
{
    _gate->core = &core;
}

// When this returns, no handler can post further work to the core, so the core may then be
// destroyed. Work already queued is discarded with it, which ends the waits for that work. Later
// requests find no core and get a 404 where a media is needed.
void ProxyServer::detachCore()
{
    const std::lock_guard lock(_gate->mutex);
    _gate->core = nullptr;
}

ProxyServer::~ProxyServer()
{
    // Detached first, so requests that arrive while the server is stopping do not queue new work.
    detachCore();
    stop();
}

// Binds, starts the accept loop on its own thread and returns once the loop runs. Call it only
// while stopped: the server and thread members are overwritten here. False means that the port
// could not be bound.
bool ProxyServer::start(quint16 port)
{
    _server = std::make_unique<httplib::Server>();
    // The library owns and deletes the pool. A handler holds its thread while it waits for the
    // core and while it streams, so kHandlerThreads bounds how many connections are served at
    // once.
    _server->new_task_queue = [] {
        return new httplib::ThreadPool(kHandlerThreads);
    };
    // GET and HEAD are the methods served, so a request body has no use and is kept small.
    _server->set_payload_max_length(4096);
    // In seconds; an idle connection also occupies a pool thread, so it is let go soon.
    _server->set_keep_alive_timeout(5);
    _server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The player's Range is read by the handler as the proxy defines it; the library must not apply it a
        // second time to the bytes the handler chose.
        const_cast<httplib::Request&>(request).ranges.clear();
        // Runs before any route, so a refused request does not reach the core.
        const int refusal = refusalStatusFor(QString::fromStdString(request.method),
                                             QString::fromStdString(request.get_header_value("Host")), _port);
        if (refusal == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        // The method is text from the client, so it is cut to 16 characters; of the Host nothing
        // is logged.
        _log(QStringLiteral("[LocalProxy] Refused %1 request (%2)")
                 .arg(QString::fromStdString(request.method).left(16))
                 .arg(refusal));
        answerError(response, refusal, refusal == 405 ? "Method not allowed" : "Forbidden");
        return httplib::Server::HandlerResponse::Handled;
    });
    // Routes are tried in the order they are registered, and HEAD requests use the GET routes too.
    // The first group of each media route is the media id.
    _server->Get(R"(/mp4/([^/]+)/video\.mp4)",
                 [this](const httplib::Request& request, httplib::Response& response) { serveMp4(request, response); });
    // The second group is optional, so a path that ends after the id passes an empty rest to the
    // path parser.
    _server->Get(R"(/mp4hls/([^/]+)(/.*)?)", [this](const httplib::Request& request, httplib::Response& response) {
        serveMp4Hls(request, response);
    });
    _server->Get(R"(/hls/([^/]+)/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const bool nested = request.matches[2].str() == "variant.m3u8";
        const QString name = nested ? QString::fromStdString(request.get_param_value("u")) : QString();
        // An empty name is what every other file name on this route passes on, so a variant
        // request without its u parameter must be stopped here or it would be answered as if it
        // were one of those.
        if (nested && name.isEmpty()) {
            answerError(response, 404, "No HLS ctx");
            return;
        }
        serveHls(request, response, [name](HlsMedia& media, const QString& base, const QString& id, auto done) {
            media.playlist(name, base, id, std::move(done));
        });
    });
    _server->Get(R"(/seg/([^/]+)/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const QString name = QString::fromStdString(request.matches[2].str());
        // The name's form is judged before the core is asked, so an ill-formed one costs no trip
        // to its thread.
        if (!isLocalNameForm(name)) {
            answerError(response, 404, "No HLS ctx");
            return;
        }
        serveHls(request, response, [name](HlsMedia& media, const QString&, const QString&, auto done) {
            media.segment(name, std::move(done));
        });
    });
    _server->Get(R"(/key/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        // The library has already undone the percent-encoding of the u parameter. An empty or
        // absent one is answered here without asking the core.
        const QString name = QString::fromStdString(request.get_param_value("u"));
        if (name.isEmpty()) {
            answerError(response, 404, "Missing key URL");
            return;
        }
        serveHls(request, response, [name](HlsMedia& media, const QString&, const QString&, auto done) {
            media.key(name, std::move(done));
        });
    });
    _server->Get(R"(/sub/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const QString name = QString::fromStdString(request.get_param_value("u"));
        if (name.isEmpty()) {
            answerError(response, 404, "Missing subtitle URL");
            return;
        }
        serveHls(request, response, [name](HlsMedia& media, const QString& base, const QString& id, auto done) {
            media.subtitle(name, base, id, std::move(done));
        });
    });
    // No thumbnails are rendered: a prepared media's thumbnail is a server error, any other is not found.
    _server->Get(R"(/thumbnail/([^/]+).*)", [this](const httplib::Request& request, httplib::Response& response) {
        const QString mediaId = QString::fromStdString(request.matches[1].str());
        // An ill-formed id counts as unknown without asking the core. An empty outer value means
        // that the core went away, which is answered the same way.
        const std::optional<bool> known =
            isMediaIdForm(mediaId) ? askCore<Gate, bool>(*_gate,
                                                         [mediaId](ProxyCore& core, std::function<void(bool)> reply) {
                                                             reply(core.hasMedia(mediaId));
                                                         })
                                   : std::optional<bool>(false);
        if (!known || !*known) {
            answerError(response, 404, "No ctx for thumbnail");
            return;
        }
        _log(QStringLiteral("[LocalProxy][Thumbnail] VodThumbnailWorker not initialized"));
        answerError(response, 500, "Thumbnail worker not available");
    });
    // Matches everything, so it must stay the last route registered. The log gets the fixed text
    // of the route, not the path the client sent.
    _server->Get(R"(.*)", [this](const httplib::Request& request, httplib::Response& response) {
        const QString text = notFoundTextFor(QString::fromStdString(request.path));
        _log(QStringLiteral("[LocalProxy] 404 Not Found: %1").arg(text));
        answerError(response, 404, text.toStdString());
    });
    // Both calls are brought to one form: the bound port, or a value of 0 or less on failure. For
    // example 8080 gives 8080 when free and -1 when taken.
    const int bound = port == 0 ? _server->bind_to_any_port("127.0.0.1")
                                : (_server->bind_to_port("127.0.0.1", port) ? int(port) : -1);
    if (bound <= 0) {
        // Without a server object stop() returns at once, so a failed start needs no clean-up by
        // the caller.
        _server.reset();
        return false;
    }
    // Set before the loop accepts anything, because the Host check and the local addresses given
    // to the media use it.
    _port = bound;
    _thread = std::thread([server = _server.get()] { server->listen_after_bind(); });
    // A stop that came before the loop runs would go unseen and leave stop() waiting for it for ever.
    while (!_server->is_running())
        std::this_thread::yield();
    _log(QStringLiteral("[LocalVodProxy] Server listening on http://127.0.0.1:%1").arg(_port));
    return true;
}

// May be called repeatedly or without a start. The loop ends after its handlers have finished, so
// a handler still waiting in askCore must first be answered or dropped; this must therefore not
// block the thread that would answer it.
void ProxyServer::stop()
{
    if (!_server)
        return;
    // The loop uses the server through a raw pointer, so the order is stop, join, then delete.
    _server->stop();
    if (_thread.joinable())
        _thread.join();
    _server.reset();
}

// The common path of the playlist, segment, key and subtitle routes: it checks the id, runs work
// with the HLS media on the core's thread, and turns the one HlsReply into an error, a body from
// memory or a file copy. The work is copied into the queued closure, so it must hold its values
// itself and not refer to the handler's locals.
void ProxyServer::serveHls(
    const httplib::Request& request, httplib::Response& response,
    std::function<void(HlsMedia&, const QString& localBase, const QString& mediaId, std::function<void(HlsReply)>)>
        work)
{
    const QString mediaId = QString::fromStdString(request.matches[1].str());
    // The subtitle route has its own text; the other three share one.
    const std::string notFound = request.path.rfind("/sub/", 0) == 0 ? "No ctx" : "No HLS ctx";
    if (!isMediaIdForm(mediaId)) {
        answerError(response, 404, notFound);
        return;
    }
    const QString localBase = QStringLiteral("http://127.0.0.1:%1").arg(_port);
    const std::optional<std::optional<HlsReply>> answer = askCore<Gate, std::optional<HlsReply>>(
        *_gate, [mediaId, localBase, work](ProxyCore& core, std::function<void(std::optional<HlsReply>)> reply) {
            // Looked up on the core's thread at the moment the work runs, since the media may have
            // been replaced after the request came in.
            HlsMedia* media = core.hls(mediaId);
            if (!media) {
                reply(std::nullopt);
                return;
            }
            work(*media, localBase, mediaId, [reply](HlsReply hls) { reply(hls); });
        });
    // The outer value is missing when the core dropped the request, the inner one when the id is
    // not the current HLS media. The player gets the same 404 for both.
    if (!answer || !*answer) {
        answerError(response, 404, notFound);
        return;
    }
    const HlsReply& hls = **answer;
    // With any status but 200 the body is the error text.
    if (hls.status != 200) {
        answerError(response, hls.status, hls.body.toStdString());
        return;
    }
    // No file path means that the whole answer is in memory.
    if (hls.filePath.isEmpty()) {
        response.status = 200;
        response.set_content(hls.body.constData(), static_cast<size_t>(hls.body.size()), hls.contentType.constData());
        return;
    }
    // Shared with the content provider, which runs after this function has returned; the file
    // stays open until the response is done. On POSIX systems an open file stays readable even if
    // the cache deletes its name meanwhile.
    auto file = std::make_shared<QFile>(hls.filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        answerError(response, 500, "Segment unavailable");
        return;
    }
    response.status = 200;
    // The length is fixed here, and the library calls the provider with a growing offset until it
    // is reached. A file of 600 KiB takes three calls: 256, 256 and 88 KiB. An empty read before
    // the end returns false and so breaks off the response instead of looping.
    response.set_content_provider(static_cast<size_t>(file->size()), hls.contentType.toStdString(),
                                  [file](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (!file->seek(static_cast<qint64>(offset)))
                                          return false;
                                      const QByteArray piece = file->read(kCopyPieceBytes);
                                      return !piece.isEmpty() &&
                                             sink.write(piece.constData(), static_cast<size_t>(piece.size()));
                                  });
}

// Asks the core which bytes to answer with and blocks until the media has decided. None covers
// both a media that is not the current MP4 and one dropped while the request waited.
std::optional<Mp4Plan> ProxyServer::planMp4(const QString& mediaId, std::optional<RangeBounds> range)
{
    const std::optional<std::optional<Mp4Plan>> answer = askCore<Gate, std::optional<Mp4Plan>>(
        *_gate, [mediaId, range](ProxyCore& core, std::function<void(std::optional<Mp4Plan>)> reply) {
            Mp4Media* media = core.mp4(mediaId);
            if (!media) {
                reply(std::nullopt);
                return;
            }
            // The media may keep the callback and answer later, so the core's thread does not wait
            // here.
            media->openRequest(range, [reply](Mp4Plan plan) { reply(plan); });
        });
    return answer ? *answer : std::nullopt;
}

// Answers the player's direct view of the file. The plan carries the status: 206 leads to
// streaming, anything else to an error text.
void ProxyServer::serveMp4(const httplib::Request& request, httplib::Response& response)
{
    const QString mediaId = QString::fromStdString(request.matches[1].str());
    if (!isMediaIdForm(mediaId)) {
        answerError(response, 404, "No MP4 ctx");
        return;
    }
    const std::optional<RangeBounds> range =
        parseRangeHeader(QByteArray::fromStdString(request.get_header_value("Range")));
    _log(QStringLiteral("[LocalProxy][MP4] REQUEST: Range=%1")
             .arg(range ? QStringLiteral("%1-%2")
                              .arg(range->start)
                              .arg(range->end ? QString::number(*range->end) : QString())
                        : QStringLiteral("none")));
    const std::optional<Mp4Plan> plan = planMp4(mediaId, range);
    if (!plan) {
        answerError(response, 404, "No MP4 ctx");
        return;
    }
    // An unknown length is written as an asterisk, in the error header as well as in the 206.
    const std::string total = plan->total ? std::to_string(*plan->total) : std::string("*");
    if (plan->status != 206) {
        if (plan->status == 416)
            response.set_header("Content-Range", "bytes */" + total);
        answerError(response, plan->status, errorReplyText(plan->status).toStdString());
        return;
    }
    // 206 is sent even when the request had no Range, with the header naming what is sent: a plan
    // of 0 to 99 in a file of 1000 bytes gives bytes 0-99/1000.
    response.status = 206;
    response.set_header("Content-Range",
                        "bytes " + std::to_string(plan->start) + '-' + std::to_string(plan->end) + '/' + total);
    streamPlan(response, mediaId, *plan, "video/mp4");
}

// Offers the same MP4 file as an HLS playlist whose segments are equal byte ranges of it. A
// segment request is turned into a range and takes the same planning and streaming path as the
// direct view, but its errors and status are reworded for a client that asked for a whole
// resource.
void ProxyServer::serveMp4Hls(const httplib::Request& request, httplib::Response& response)
{
    const QString mediaId = QString::fromStdString(request.matches[1].str());
    const char* noContext = "No MP4 ctx for HLS view";
    if (!isMediaIdForm(mediaId)) {
        answerError(response, 404, noContext);
        return;
    }
    const Mp4HlsRequest asked = parseMp4HlsPath(QString::fromStdString(request.matches[2].str()));
    if (asked.kind == Mp4HlsRequest::Kind::playlist) {
        const std::optional<std::optional<QByteArray>> playlist = askCore<Gate, std::optional<QByteArray>>(
            *_gate, [mediaId](ProxyCore& core, std::function<void(std::optional<QByteArray>)> reply) {
                Mp4Media* media = core.mp4(mediaId);
                reply(media ? std::optional<QByteArray>(media->hlsViewPlaylist(mediaId)) : std::nullopt);
            });
        if (!playlist || !*playlist) {
            answerError(response, 404, noContext);
            return;
        }
        response.status = 200;
        response.set_content((*playlist)->constData(), static_cast<size_t>((*playlist)->size()),
                             "application/vnd.apple.mpegurl");
        return;
    }
    // The context is looked up before the path's form is judged, as for every route.
    const std::optional<std::optional<qint64>> segmentBytes = askCore<Gate, std::optional<qint64>>(
        *_gate, [mediaId](ProxyCore& core, std::function<void(std::optional<qint64>)> reply) {
            // The segment size depends on the configured byte rate, not on the file, so an index
            // maps to the same bytes in every request.
            reply(core.mp4(mediaId) ? std::optional<qint64>(mp4HlsSegmentBytes(core.config().assumedBytesPerSecond))
                                    : std::nullopt);
        });
    if (!segmentBytes || !*segmentBytes) {
        answerError(response, 404, noContext);
        return;
    }
    if (asked.kind == Mp4HlsRequest::Kind::unknown) {
        answerError(response, 404, "Unknown MP4-HLS path");
        return;
    }
    if (asked.kind == Mp4HlsRequest::Kind::invalidIndex) {
        answerError(response, 404, "Invalid MP4-HLS segment index");
        return;
    }
    const qint64 size = **segmentBytes;
    // Both ends are inclusive: with a size of 1000, index 2 asks for 2000 to 2999. The limit is
    // checked before the multiplication, and an index beyond it becomes a 416 plan without asking
    // the core.
    const std::optional<Mp4Plan> plan =
        asked.index < kMaxMp4HlsSegments
            ? planMp4(mediaId, RangeBounds{asked.index * size, asked.index * size + size - 1})
            : std::optional<Mp4Plan>(Mp4Plan{416, 0, 0, std::nullopt, {}});
    if (!plan) {
        answerError(response, 404, noContext);
        return;
    }
    // The client sent a segment number, not a range, so a start past the end is reported as a
    // missing resource.
    if (plan->status == 416) {
        answerError(response, 404, "MP4-HLS segment beyond EOF");
        return;
    }
    if (plan->status != 206) {
        answerError(response, plan->status, errorReplyText(plan->status).toStdString());
        return;
    }
    // A segment is a whole resource to the client: 200 with its bytes, whatever Range it sent.
    response.status = 200;
    streamPlan(response, mediaId, *plan, "video/mp4");
}

// Sends the planned bytes for both MP4 views. The status must be set by the caller; the bytes are
// fetched later, when the library calls the provider, so everything it needs is captured by value.
// this stays valid because stopping the server waits for its handlers.
void ProxyServer::streamPlan(httplib::Response& response, const QString& mediaId, const Mp4Plan& plan,
                             const char* contentType)
{
    response.set_header("Accept-Ranges", "bytes");
    response.set_header("Cache-Control", "no-transform");
    const QString readerId = plan.readerId;
    // Both ends count: a plan of 0 to 99 is 100 bytes.
    response.set_content_provider(
        static_cast<size_t>(plan.end - plan.start + 1), contentType,
        [this, mediaId, readerId, plan](size_t offset, size_t, httplib::DataSink& sink) {
            // The library's offset counts from the start of the body: with a plan from 1000,
            // offset 300 is file position 1300.
            qint64 position = plan.start + static_cast<qint64>(offset);
            // Repeats only when a chunk's file turns out unusable, which is found before this call
            // has written anything.
            for (int attempt = 0; attempt < kLostChunkRetries; ++attempt) {
                const std::optional<ChunkLocation> where = askCore<Gate, ChunkLocation>(
                    *_gate, [mediaId, readerId, position](ProxyCore& core, std::function<void(ChunkLocation)> reply) {
                        Mp4Media* media = core.mp4(mediaId);
                        if (!media) {
                            reply({});
                            return;
                        }
                        // The reply is handed on, so the handler can be held here until the media
                        // has the chunk; meanwhile the core's thread stays free.
                        media->locate(readerId, position, reply);
                    });
                if (!where || where->path.isEmpty())
                    return false;  // after the headers the only honest answer is to close the connection
                QFile file(where->path);
                // The cache may have deleted the file after it was located, and a size other than
                // the announced one means it is not the chunk that was promised.
                if (!file.open(QIODevice::ReadOnly) || file.size() != where->length ||
                    !file.seek(position - where->chunkStart)) {
                    // Posted before the next locate from this same thread, so the core handles the
                    // loss first and does not look the chunk up on old knowledge.
                    tellCore(*_gate, [mediaId](ProxyCore& core) {
                        if (Mp4Media* media = core.mp4(mediaId))
                            media->chunkFileLost();
                    });
                    continue;
                }
                // One past the last byte to send from this chunk: for a chunk at 1000 with length
                // 500 and a plan ending at 1299 it is 1300, not 1500.
                const qint64 until = std::min(where->chunkStart + where->length, plan.end + 1);
                while (position < until) {
                    const QByteArray piece = file.read(std::min(kCopyPieceBytes, until - position));
                    // The file ended early. Returning false breaks the connection, so the client
                    // sees a short body rather than wrong bytes.
                    if (piece.isEmpty())
                        return false;
                    // A failed write means that the client has gone, so reading on would be
                    // wasted.
                    if (!sink.write(piece.constData(), static_cast<size_t>(piece.size())))
                        return false;
                    position += piece.size();
                }
                // One chunk is sent per call. The library calls again with the advanced offset
                // while planned bytes remain.
                return true;
            }
            return false;
        },
        [this, mediaId, readerId](bool) {
            // Runs when the response ends, whether complete or broken off, so the media learns
            // that this reader is gone. If the media was replaced meanwhile, the lookup gives null
            // and there is nothing to close.
            tellCore(*_gate, [mediaId, readerId](ProxyCore& core) {
                if (Mp4Media* media = core.mp4(mediaId))
                    media->closeRequest(readerId);
            });
        });
}

}  // namespace korvid::vod_proxy
