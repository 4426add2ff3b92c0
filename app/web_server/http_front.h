#pragma once

#include "app/web_server/api_exchange.h"
#include "app/web_server/connection_limits.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace korvid::web {

struct FrontState;

// The server's defences and transport, on cpp-httplib's threads. Each request passes, in order:
//   1. Host: one of the bound addresses or "localhost", with the bound port; else 403.
//   2. CORS: only the server's own origin is named back; preflights (OPTIONS) are answered 200 at once.
//   3. Path: split and decoded into segments (request_path.h); a bad segment is 400 {"error":"Invalid path"}.
//   4. Pages: "/", "/index.html", "/app.js" and "/styles.css" come from the compiled-in pages, never from disk;
//      any other path outside "/api/" is 404.
//   5. State changes (POST, PUT, DELETE): a foreign Origin is 403; a body whose media type is not exactly
//      application/json (parameters such as a charset may follow) is 415.
//   6. Bodies: over 1 MiB (16 MiB for the import) is 413.
// Then the request is forwarded (the owner hops to its GUI thread) and the reply written. Below the checklist,
// each connection keeps to its ConnectionLimits: caps on open connections in all and from one address, read and
// keep-alive time-outs, and a head that arrives whole, soon and small.
class HttpFront {
public:
    static constexpr std::size_t kBodyLimit = 1 << 20;
    static constexpr std::size_t kImportBodyLimit = 16 << 20;

    // Runs on a server thread; waits for the owner's reply, giving up once `stopping` is set. None when the owner
    // went away or the server is stopping.
    using Forward = std::function<std::optional<ApiReply>(ApiRequest request, const std::atomic<bool>& stopping)>;

    // Runs a task on the owner's thread for a long answer's next piece and waits, giving up once `stopping` is set;
    // false when it gave up or the owner went.
    using Hop = std::function<bool(std::function<void()> task, const std::atomic<bool>& stopping)>;

    HttpFront(Forward forward, Hop hop, ConnectionLimits limits = {});
    ~HttpFront();  // stop()
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds every address at `port` (0: a port the system picks, then the same for the rest) and starts serving.
    // On any failure nothing stays bound and `error` says why.
    bool listen(const QStringList& addresses, int port, QString& error);
    // Binds one more address at the port listened on and serves it too; false, with `error` saying why, when the
    // front is not listening or the address cannot be bound.
    bool addAddress(const QString& address, QString& error);
    [[nodiscard]] int port() const;
    // Connections the workers hold now, over every address; those past the cap count only while being closed.
    [[nodiscard]] int openConnections() const;
    // Closes the listening sockets now; connections still open end on their own threads, which nobody waits for.
    void stop();

private:
    std::shared_ptr<FrontState> _shared;
};

}  // namespace korvid::web
