/*
 * Puts an HTTP server on each bound address and passes the API requests that clear the checks to
 * the owner's forward callback. A request goes through screen() before its body is read, then
 * through answerApi(), which sends the reply whole or hands it to sendPieces(). Servers, listener
 * threads, accepted Host values and the stopping flag sit in one FrontState, which the handlers
 * hold weakly and lock for each call. listen() binds all its addresses before it starts a server;
 * stop() swaps in a fresh state and leaves the old one to a detached thread.
 */
#include "app/web_server/http_front.h"

#include "app/web_server/guarded_server.h"
#include "app/web_server/request_path.h"

#include <httplib.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace korvid::web {

// Outlives the front that made it when connections are still ending. The listener threads use raw
// pointers to the servers, and destroying a thread that was not joined ends the process, so they
// must be joined before the state goes.
struct FrontState {
    HttpFront::Forward forward;
    HttpFront::Hop hop;
    ConnectionLimits limits;
    std::shared_ptr<OpenConnections> openConnections = std::make_shared<OpenConnections>();
    std::vector<std::unique_ptr<GuardedServer>> servers;
    std::vector<std::thread> listeners;
    // Workers read the hosts while addAddress() may append to them; mutable, so that a check on a
    // const state can lock it.
    mutable std::mutex hostsMutex;
    std::vector<std::string> hosts;  // the Host values accepted, "<address>:<port>"; grows with each address added
    // 0 until listen() has bound its addresses. acceptHost() builds its entries from it, so it
    // must be set first.
    int port = 0;
    std::atomic<bool> stopping{false};

    FrontState(HttpFront::Forward forwardTo, HttpFront::Hop hopTo, const ConnectionLimits& connectionLimits)
        : forward(std::move(forwardTo)), hop(std::move(hopTo)), limits(connectionLimits)
    {
    }
};

namespace {

void sendJson(httplib::Response& response, int status, const Json& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& response, int status, const char* error)
{
    sendJson(response, status, Json{{"error", error}});
}

// The match is exact, port included: on port 8080 "localhost:8080" passes, while "localhost" and
// "LOCALHOST:8080" do not. A missing header reads as empty text and matches nothing, since each
// entry holds a colon.
bool isKnownHost(const FrontState& shared, const std::string& host)
{
    const std::lock_guard lock(shared.hostsMutex);
    return std::find(shared.hosts.begin(), shared.hosts.end(), host) != shared.hosts.end();
}

bool isOwnOrigin(const FrontState& shared, const std::string& origin)
{
    const std::string scheme = "http://";
    return origin.rfind(scheme, 0) == 0 && isKnownHost(shared, origin.substr(scheme.size()));
}

// A content type names JSON when its media type is exactly application/json, whatever parameters follow.
bool isJsonType(const std::string& type)
{
    // " Application/JSON; charset=utf-8" is cut at the semicolon, trimmed of blanks and then
    // compared without regard to case. With no semicolon, find gives npos and the whole text is
    // kept.
    const std::string_view media = std::string_view(type).substr(0, type.find(';'));
    const std::size_t first = media.find_first_not_of(" \t");
    const std::size_t last = media.find_last_not_of(" \t");
    // Empty or blank text has no first character to trim from, so it must leave before the
    // subtraction below.
    if (first == std::string_view::npos)
        return false;
    const std::string_view trimmed = media.substr(first, last - first + 1);
    constexpr std::string_view json = "application/json";
    // The sizes are compared first because std::equal reads as many characters from json as
    // trimmed has. The cast keeps tolower from getting a negative value, which is undefined.
    return trimmed.size() == json.size() &&
           std::equal(trimmed.begin(), trimmed.end(), json.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

struct Page {
    const char* name;
    const char* resource;
    const char* type;
};

constexpr Page kPages[] = {
    {"", ":/web_ui/index.html", "text/html; charset=utf-8"},
    {"index.html", ":/web_ui/index.html", "text/html; charset=utf-8"},
    {"app.js", ":/web_ui/app.js", "application/javascript; charset=utf-8"},
    {"styles.css", ":/web_ui/styles.css", "text/css; charset=utf-8"},
};

// The root has no segments and so matches the entry with the empty name; a path of two or more
// segments matches none. A resource that does not open also ends in the 404.
void servePage(const QStringList& segments, httplib::Response& response)
{
    const QString name = segments.isEmpty() ? QString() : segments.first();
    for (const Page& page : kPages) {
        if (segments.size() <= 1 && name == QLatin1String(page.name)) {
            QFile file(QString::fromLatin1(page.resource));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                response.status = 200;
                response.set_content(bytes.constData(), static_cast<std::size_t>(bytes.size()), page.type);
                return;
            }
        }
    }
    sendError(response, 404, "File not found");
}

// Only the exact path /api/import gets the larger limit; a longer path under it keeps the ordinary
// one. Callers compare with >, so a body of exactly 1048576 bytes still passes elsewhere.
std::size_t bodyLimit(const QStringList& segments)
{
    return segments == QStringList{QStringLiteral("api"), QStringLiteral("import")} ? HttpFront::kImportBodyLimit
                                                                                    : HttpFront::kBodyLimit;
}

// The query is cut off before the split, so "/api/x?y=1" is split as "/api/x".
std::optional<QStringList> pathSegments(const httplib::Request& request)
{
    const std::string_view target = request.target;
    return splitRequestPath(target.substr(0, target.find('?')));
}

// The checklist of the class comment, steps 1 to 6; Handled when the request has had its answer.
httplib::Server::HandlerResponse screen(const FrontState& shared, const httplib::Request& request,
                                        httplib::Response& response)
{
    using Handled = httplib::Server::HandlerResponse;
    if (!isKnownHost(shared, request.get_header_value("Host"))) {
        sendError(response, 403, "Forbidden");
        return Handled::Handled;
    }
    const std::string origin = request.get_header_value("Origin");
    // A foreign origin is not refused here: it gets no CORS headers, so a browser keeps the answer
    // from the page. Vary stops a cache from giving an answer made for one origin to another.
    if (isOwnOrigin(shared, origin)) {
        response.set_header("Access-Control-Allow-Origin", origin);
        response.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
        response.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
        response.set_header("Vary", "Origin");
    }
    if (request.method == "OPTIONS") {
        response.status = 200;
        return Handled::Handled;
    }
    const std::optional<QStringList> segments = pathSegments(request);
    if (!segments) {
        sendError(response, 400, "Invalid path");
        return Handled::Handled;
    }
    // Pages are answered before the method is looked at, so the checks below concern API paths
    // only. From here on the segments start with "api", which answerApi() relies on.
    if (segments->isEmpty() || segments->first() != QLatin1String("api")) {
        servePage(*segments, response);
        return Handled::Handled;
    }
    const Method method = methodFromText(request.method);
    if (method == Method::Post || method == Method::Put || method == Method::Delete) {
        // A missing Origin passes, as clients other than browsers often send none; one that is
        // present must be the server's own.
        if (!origin.empty() && !isOwnOrigin(shared, origin)) {
            sendError(response, 403, "Forbidden");
            return Handled::Handled;
        }
        // A browser page may send form or plain text bodies to another origin without a preflight,
        // but not JSON, so this makes such a page ask first. DELETE needs the type too.
        if (!isJsonType(request.get_header_value("Content-Type"))) {
            sendError(response, 415, "A JSON body is required");
            return Handled::Handled;
        }
    }
    // Judges the announced length, before the body is read. A missing header counts as 0 and
    // passes, leaving the size to answerApi(); a number too large for the type becomes its maximum
    // and is refused.
    if (std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10) > bodyLimit(*segments)) {
        // The body is still unread, so the client is told not to send another request on this
        // connection.
        response.set_header("Connection", "close");
        sendError(response, 413, "Request body too large");
        return Handled::Handled;
    }
    return Handled::Unhandled;
}

// A long answer goes out chunked, piece by piece; the pieces hold the state, so a stopped front's hops give up.
void sendPieces(const std::shared_ptr<FrontState>& shared, ApiReply reply, httplib::Response& response)
{
    response.status = reply.status;
    // The pieces are asked for after the handler has returned and dropped its lock on the state.
    // Each hop locks it anew, which also keeps the stopping flag alive for as long as the hop
    // waits on it.
    const WindowHop hop = [weak = std::weak_ptr<FrontState>(shared)](std::function<void()> task) {
        const std::shared_ptr<FrontState> state = weak.lock();
        return state && state->hop(std::move(task), state->stopping);
    };
    response.set_chunked_content_provider(
        "application/json", [hop, next = std::move(reply.nextPiece)](std::size_t, httplib::DataSink& sink) {
            const std::optional<std::string> piece = next(hop);
            // The status has already gone out, so a failure can only break the answer off; without
            // the closing chunk the client can tell that it is incomplete.
            if (!piece)
                return false;
            // An empty piece marks the end, so a source must not return one while more text is to
            // come.
            if (piece->empty()) {
                sink.done();
                return true;
            }
            return sink.write(piece->data(), piece->size());
        });
}

void answerApi(const std::shared_ptr<FrontState>& state, const httplib::Request& request, httplib::Response& response)
{
    std::optional<QStringList> segments = pathSegments(request);
    // Checks the bytes that really arrived, which covers a chunked body that announced no length.
    if (!segments || request.body.size() > bodyLimit(*segments)) {
        sendError(response, 413, "Request body too large");
        return;
    }
    // Drops the leading "api": "/api/a/b" reaches the owner as "a", "b".
    segments->removeFirst();
    ApiRequest forwarded{methodFromText(request.method), std::move(*segments), QByteArray::fromStdString(request.body),
                         QString::fromStdString(request.get_header_value("Authorization")),
                         QString::fromStdString(request.remote_addr)};
    // Blocks this worker until the owner has replied or given up; no reply becomes a 503.
    std::optional<ApiReply> reply = state->forward(std::move(forwarded), state->stopping);
    if (!reply) {
        sendError(response, 503, "Server stopping");
        return;
    }
    if (reply->nextPiece)
        sendPieces(state, std::move(*reply), response);
    else
        sendJson(response, reply->status, reply->body);
}

std::unique_ptr<GuardedServer> makeServer(const std::shared_ptr<FrontState>& shared)
{
    auto server = std::make_unique<GuardedServer>(shared->limits, shared->openConnections);
    // This limit holds for the whole server, so it has to be the larger one; the smaller is kept
    // per path by screen() and answerApi().
    server->set_payload_max_length(HttpFront::kImportBodyLimit);
    // The handlers hold the shared state, not the front: a connection may outlive a stopped front.
    const std::weak_ptr<FrontState> weak = shared;
    server->set_pre_routing_handler([weak](const httplib::Request& request, httplib::Response& response) {
        const std::shared_ptr<FrontState> state = weak.lock();
        if (!state || state->stopping) {
            sendError(response, 503, "Server stopping");
            return httplib::Server::HandlerResponse::Handled;
        }
        return screen(*state, request, response);
    });
    const auto api = [weak](const httplib::Request& request, httplib::Response& response) {
        if (const std::shared_ptr<FrontState> state = weak.lock(); state && !state->stopping)
            answerApi(state, request, response);
        else
            sendError(response, 503, "Server stopping");
    };
    // One handler takes any path, since screen() has already answered whatever is not for the API.
    server->Get(".*", api);
    server->Post(".*", api);
    server->Put(".*", api);
    server->Delete(".*", api);
    return server;
}

// Serves a bound server on a thread of its own; back once it listens, so a stop never finds it not yet started
// (which would leave its socket open for good).
void serveBound(FrontState& state, GuardedServer* server)
{
    state.listeners.emplace_back([server] { server->listen_after_bind(); });
    while (!server->is_running())
        std::this_thread::yield();
}

void acceptHost(FrontState& state, const QString& address)
{
    const std::lock_guard lock(state.hostsMutex);
    state.hosts.push_back(QStringLiteral("%1:%2").arg(address).arg(state.port).toStdString());
}

// A bound server that never listened keeps its socket (httplib closes it only when stopping a listening server):
// let it listen, then stop it. No client knows it yet, so this ends at once.
void release(std::vector<std::unique_ptr<GuardedServer>>& servers)
{
    for (const auto& server : servers) {
        std::thread listener([raw = server.get()] { raw->listen_after_bind(); });
        while (!server->is_running())
            std::this_thread::yield();
        server->stop();
        listener.join();
    }
    servers.clear();
}

}  // namespace

HttpFront::HttpFront(Forward forward, Hop hop, ConnectionLimits limits)
    : _shared(std::make_shared<FrontState>(std::move(forward), std::move(hop), limits))
{
}

HttpFront::~HttpFront()
{
    stop();
}

bool HttpFront::listen(const QStringList& addresses, int port, QString& error)
{
    stop();
    for (const QString& address : addresses) {
        std::unique_ptr<GuardedServer> server = makeServer(_shared);
        // The port bound first is passed on to the next address: with 0 the system may pick 50123,
        // and the rest then ask for 50123 too.
        port = server->bindTo(address.toStdString(), port);
        if (port <= 0) {
            error = QStringLiteral("cannot bind %1").arg(address);
            // Holds only the servers bound in earlier rounds; the one that failed was not added.
            release(_shared->servers);
            return false;
        }
        _shared->servers.push_back(std::move(server));
    }
    // The port and the hosts must be in place before serving starts, or an early request would be
    // refused as having an unknown host.
    _shared->port = port;
    for (const QString& address : addresses)
        acceptHost(*_shared, address);
    acceptHost(*_shared, QStringLiteral("localhost"));
    for (const auto& server : _shared->servers)
        serveBound(*_shared, server.get());
    return true;
}

bool HttpFront::addAddress(const QString& address, QString& error)
{
    if (_shared->servers.empty()) {
        error = QStringLiteral("not listening");
        return false;
    }
    std::unique_ptr<GuardedServer> server = makeServer(_shared);
    if (server->bindTo(address.toStdString(), _shared->port) <= 0) {
        error = QStringLiteral("cannot bind %1").arg(address);
        return false;
    }
    // Accepted before the server runs, for the same reason as in listen(). A failed bind returns
    // above and leaves the state as it was.
    acceptHost(*_shared, address);
    _shared->servers.push_back(std::move(server));
    serveBound(*_shared, _shared->servers.back().get());
    return true;
}

int HttpFront::port() const
{
    return _shared->port;
}

int HttpFront::openConnections() const
{
    return _shared->openConnections->total();
}

void HttpFront::stop()
{
    if (_shared->servers.empty())
        return;
    // Set before the servers stop, so workers waiting in a forward or a hop can give up instead of
    // holding their listener.
    _shared->stopping = true;
    for (const auto& server : _shared->servers)
        server->stop();
    // The listeners end once their workers have finished their connections; that may take a time-out, so they
    // are left to end on their own with the state they use.
    std::thread([shared = std::exchange(
                     _shared, std::make_shared<FrontState>(_shared->forward, _shared->hop, _shared->limits))] {
        for (std::thread& listener : shared->listeners)
            listener.join();
    }).detach();
}

}  // namespace korvid::web
