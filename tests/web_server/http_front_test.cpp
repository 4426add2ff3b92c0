// The front's transport over real connections on loopback: its caps on connections in all and per address, its
// time-outs and head limits, and kept-alive connections.
#include "app/web_server/http_front.h"
#include "tests/support/case_names.h"
#include "tests/web_server/web_server_fixture.h"

#include <poll.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace korvid::test {
namespace {

using Clock = std::chrono::steady_clock;

// A client connection from `from` to 127.0.0.1 that sends only what a test writes.
class ClientSocket {
public:
    explicit ClientSocket(int port, const char* from = "127.0.0.1") : _fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        _connected = connect(_fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    }
    ~ClientSocket() { close(_fd); }
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    [[nodiscard]] bool connected() const { return _connected; }
    bool send(const std::string& bytes) { return ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0; }

    // Reads what has arrived; true once the server has closed its end.
    bool closedByServer()
    {
        pollfd entry{_fd, POLLIN, 0};
        char buffer[4096];
        while (poll(&entry, 1, 0) > 0) {
            const ssize_t got = recv(_fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                return true;
            _received.append(buffer, static_cast<std::size_t>(got));
        }
        return false;
    }
    [[nodiscard]] const std::string& received() const { return _received; }

private:
    int _fd;
    bool _connected = false;
    std::string _received;
};

// A front whose owner answers every request at once with what it received.
class HttpFrontTest : public testing::Test {
protected:
    std::unique_ptr<web::HttpFront> front;

    void startFront(web::ConnectionLimits limits = {})
    {
        front = std::make_unique<web::HttpFront>(
            [](web::ApiRequest request, const std::atomic<bool>&) -> std::optional<web::ApiReply> {
                return web::ApiReply{200,
                                     Json{{"bytes", request.body.size()}, {"peer", request.peerAddress.toStdString()}}};
            },
            [](std::function<void()> task, const std::atomic<bool>&) {
                task();
                return true;
            },
            limits);
        QString error;
        ASSERT_TRUE(front->listen({QStringLiteral("127.0.0.1")}, 0, error)) << error.toStdString();
    }

    [[nodiscard]] std::string requestText(const std::string& connection = "close") const
    {
        return "GET /api/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(front->port()) +
               "\r\nConnection: " + connection + "\r\n\r\n";
    }

    [[nodiscard]] RawAnswer ask() const { return rawExchange(front->port(), requestText()); }

    // Spread over eight addresses, each well under the cap of one address.
    std::vector<std::unique_ptr<ClientSocket>> openSilent(int count)
    {
        std::vector<std::unique_ptr<ClientSocket>> sockets;
        for (int i = 0; i < count; ++i) {
            const std::string from = "127.0.0." + std::to_string(10 + i % 8);
            sockets.push_back(std::make_unique<ClientSocket>(front->port(), from.c_str()));
            EXPECT_TRUE(sockets.back()->connected()) << i;
        }
        return sockets;
    }
};

bool anyClosed(std::vector<std::unique_ptr<ClientSocket>>& sockets)
{
    return std::any_of(sockets.begin(), sockets.end(), [](auto& socket) { return socket->closedByServer(); });
}

TEST_F(HttpFrontTest, PastTheCapAConnectionIsClosedAtOnceAndTheOthersStayServed)
{
    // A time-out no test run reaches: every close below is the cap's doing.
    startFront({.timeout = std::chrono::seconds(600)});
    std::vector<std::unique_ptr<ClientSocket>> silent = openSilent(60);
    ASSERT_TRUE(waitUntil([&] { return front->openConnections() == 60; }, 30000));
    EXPECT_EQ(ask().status, 200) << "60 silent connections leave room for a signed-in client";

    for (auto& socket : openSilent(4))
        silent.push_back(std::move(socket));
    ASSERT_TRUE(waitUntil([&] { return front->openConnections() == 64; }, 30000));
    ClientSocket past(front->port(), "127.0.0.30");
    ASSERT_TRUE(past.connected());
    EXPECT_TRUE(waitUntil([&] { return past.closedByServer(); }, 30000)) << "the 65th is closed, not queued";
    EXPECT_EQ(past.received(), "");
    EXPECT_FALSE(anyClosed(silent));

    silent.pop_back();
    ASSERT_TRUE(waitUntil([&] { return front->openConnections() == 63; }, 30000));
    EXPECT_EQ(ask().status, 200) << "a freed place serves the next client";
}

TEST_F(HttpFrontTest, SilentConnectionsAreClosedAfterTheTimeOutWhileOthersAreAnswered)
{
    startFront();
    const auto opened = Clock::now();
    std::vector<std::unique_ptr<ClientSocket>> silent = openSilent(60);
    EXPECT_EQ(ask().status, 200);
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::all_of(silent.begin(), silent.end(), [](auto& socket) { return socket->closedByServer(); });
        },
        60000));
    EXPECT_GE(Clock::now() - opened, web::ConnectionLimits{}.timeout);
    EXPECT_TRUE(waitUntil([&] { return front->openConnections() == 0; }, 30000));
}

TEST_F(HttpFrontTest, AHeadOverItsSizeIsRefused)
{
    startFront();
    const std::string text = requestText();
    const std::string oversized = text.substr(0, text.size() - 2) + "X-Padding: " + std::string(9000, 'p') + "\r\n\r\n";
    const RawAnswer answer = rawExchange(front->port(), oversized);
    EXPECT_NE(answer.status, 200);
    EXPECT_EQ(rawExchange(front->port(), text).status, 200) << "a head under the cap still passes";
}

TEST_F(HttpFrontTest, AKeptAliveConnectionCarriesRequestsAndTheirBodies)
{
    startFront();
    const std::string body = R"({"code":"ABC"})";
    const std::string post = "POST /api/echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(front->port()) +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\n\r\n" + body;
    const RawAnswer answer = rawExchange(front->port(), requestText("keep-alive") + post + requestText());
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find(R"({"bytes":0,"peer":"127.0.0.1"})"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find(R"({"bytes":14,"peer":"127.0.0.1"})"), std::string::npos) << answer.body;
}

TEST_F(HttpFrontTest, HalfOpenConnectionsFromOneAddressLeaveTheOthersServed)
{
    startFront({.timeout = std::chrono::seconds(600), .headDeadline = std::chrono::seconds(600)});
    const int cap = web::ConnectionLimits{}.connectionsPerAddress;
    std::vector<std::unique_ptr<ClientSocket>> halfOpen;
    for (int i = 0; i < 70; ++i) {
        halfOpen.push_back(std::make_unique<ClientSocket>(front->port()));
        halfOpen.back()->send("GET /api/echo HTTP/1.1\r\nHost: 127.0.0.1:");
    }
    // Those past the cap are closed at once; the first `cap` stay open, held by their half heads.
    EXPECT_TRUE(waitUntil(
        [&] {
            return std::count_if(halfOpen.begin(), halfOpen.end(),
                                 [](auto& socket) { return socket->closedByServer(); }) == 70 - cap;
        },
        30000));
    EXPECT_TRUE(waitUntil([&] { return front->openConnections() == cap; }, 30000));
    for (const char* other : {"127.0.0.2", "127.0.0.3"}) {
        const RawAnswer answer = rawExchange(front->port(), requestText(), other);
        EXPECT_EQ(answer.status, 200) << other;
        EXPECT_NE(answer.body.find(other), std::string::npos) << answer.body;
    }
}

struct TrickleCase {
    const char* name;
    std::size_t sentAtOnce;  // bytes of the head sent together before the trickle
};

class TrickledHeads : public HttpFrontTest, public testing::WithParamInterface<TrickleCase> {};

// A byte every 250 ms comes well within the read time-out: only the head's one deadline can end these.
TEST_P(TrickledHeads, AreClosedAtTheHeadsDeadline)
{
    startFront();
    const std::chrono::seconds deadline = web::ConnectionLimits{}.headDeadline;
    ClientSocket slow(front->port());
    ASSERT_TRUE(slow.connected());
    const std::string text = requestText("keep-alive");
    const std::string head = text.substr(0, text.size() - 2) + "X-Slow: " + std::string(400, 's') + "\r\n\r\n";
    const auto started = Clock::now();
    slow.send(head.substr(0, GetParam().sentAtOnce));
    std::size_t sent = GetParam().sentAtOnce;
    bool othersServed = false;
    while (sent < head.size() && !slow.closedByServer()) {
        slow.send(head.substr(sent++, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!othersServed) {
            EXPECT_EQ(ask().status, 200) << "a trickling client holds no one else up";
            othersServed = true;
        }
    }
    EXPECT_TRUE(waitUntil([&] { return slow.closedByServer(); }, 30000));
    const auto held = Clock::now() - started;
    EXPECT_LT(sent, head.size()) << "closed before the trickle ended";
    EXPECT_GE(held, deadline);
    EXPECT_LT(held, deadline * 2) << "one deadline, not a new one after the first";
    EXPECT_EQ(slow.received().find("200 OK"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Heads, TrickledHeads,
                         testing::Values(TrickleCase{"FromTheFirstByte", 0}, TrickleCase{"AfterAWholeRequestLine", 24}),
                         CaseName());

// Reads one answer with a Content-Length off a kept-alive connection.
bool readOneAnswer(int fd)
{
    std::string all;
    char buffer[4096];
    while (true) {
        const std::size_t split = all.find("\r\n\r\n");
        if (split != std::string::npos) {
            const std::size_t at = all.find("Content-Length: ");
            if (at != std::string::npos && all.size() >= split + 4 + std::stoul(all.substr(at + 16)))
                return true;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        all.append(buffer, static_cast<std::size_t>(got));
    }
}

// Without care each answer after the first on one connection waits some 40 ms for the client's delayed
// acknowledgement; the median of the five a connection carries stays far under that floor on any machine that
// answers a fresh connection.
TEST_F(HttpFrontTest, RequestsOnAKeptAliveConnectionAnswerWithoutTheDelayedAcknowledgement)
{
    startFront();
    std::vector<double> spentMs =
        std::async(std::launch::async, [port = front->port(), text = requestText("keep-alive")] {
            std::vector<double> spent;
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in remote{};
            remote.sin_family = AF_INET;
            remote.sin_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
            timeval limit{30, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
                for (int i = 0; i < 5; ++i) {
                    const auto sentAt = Clock::now();
                    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
                    if (!readOneAnswer(fd))
                        break;
                    spent.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count());
                }
            }
            close(fd);
            return spent;
        }).get();
    ASSERT_EQ(spentMs.size(), 5U);
    // The peer's delayed acknowledgement holds every request after the first for at least 40 ms; a loaded machine
    // only makes answers slower, so the quickest of the later ones tells the stall apart from a slow machine.
    EXPECT_LT(*std::min_element(spentMs.begin() + 1, spentMs.end()), 40.0);
}

}  // namespace
}  // namespace korvid::test
