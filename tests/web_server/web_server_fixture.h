#pragma once

#include "app/web_server/web_server.h"
#include "glaze/clock.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_values.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

namespace korvid::test {

// One answer read off a raw connection.
struct RawAnswer {
    int status = 0;  // 0: refused or closed without an answer
    std::string head;
    std::string body;

    [[nodiscard]] Json json() const { return Json::parse(body, nullptr, false); }
    [[nodiscard]] bool hasHeader(const std::string& line) const { return head.find(line) != std::string::npos; }
};

// The body of a chunked answer, its chunks joined; "" when the framing is broken.
inline std::string dechunk(const std::string& framed)
{
    std::string body;
    std::size_t at = 0;
    while (at < framed.size()) {
        const std::size_t lineEnd = framed.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return {};
        const std::size_t size = std::stoul(framed.substr(at, lineEnd - at), nullptr, 16);
        if (size == 0)
            return body;
        body += framed.substr(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
    return {};
}

// Splits what a connection received into its answer; a chunked body is joined.
inline RawAnswer readAnswer(const std::string& all)
{
    RawAnswer answer;
    const std::size_t split = all.find("\r\n\r\n");
    answer.head = all.substr(0, split);
    answer.body = split == std::string::npos ? std::string() : all.substr(split + 4);
    if (answer.hasHeader("Transfer-Encoding: chunked"))
        answer.body = dechunk(answer.body);
    if (all.rfind("HTTP/1.1 ", 0) == 0)
        answer.status = std::stoi(all.substr(9, 3));
    return answer;
}

// Sends `request` as written (so paths, Host and bodies go out unchanged) from `from` to 127.0.0.1:port (or `to`)
// and reads until the server closes, on the calling thread, without running its event loop.
inline RawAnswer blockingExchange(int port, const std::string& request, const char* from = "127.0.0.1",
                                  const char* to = "127.0.0.1")
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, to, &remote.sin_addr);
    timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    RawAnswer answer;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        close(fd);
        return answer;
    }
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        all.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return readAnswer(all);
}

// The same on a thread of its own while the GUI thread keeps serving the hop.
inline RawAnswer rawExchange(int port, std::string request, const char* from = "127.0.0.1",
                             const char* to = "127.0.0.1")
{
    auto exchange = std::async(std::launch::async, [=] { return blockingExchange(port, request, from, to); });
    EXPECT_TRUE(
        waitUntil([&] { return exchange.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    return exchange.get();
}

// A window's state with its web server on loopback only, driven by a virtual clock.
class WebServerFixture : public testing::Test {
protected:
    glaze::VirtualClock clock{1'700'000'000'000};
    // The preferences file in a folder of its own, which a test may turn unwritable (breakPreferencesFolder).
    QString preferencesFolder =
        sandboxRoot() + QStringLiteral("/web-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    WindowValues values{clock, preferencesFolder + QStringLiteral("/preferences.json")};
    glaze::PreferencesStore& store = values.store;
    glaze::Preferences& prefs = values.prefs;
    Globals& globals = values.globals;
    // The machine's LAN addresses as the server finds them: none (loopback only) unless a test adds some.
    QStringList lanAddresses;
    web::WebServer server{globals, web::WebServer::Options{[this] {
                              return lanAddresses;
                          }}};

    // Every later write of the preferences fails, whoever runs the test: the folder becomes a plain file.
    void breakPreferencesFolder()
    {
        QDir(preferencesFolder).removeRecursively();
        QFile blocker(preferencesFolder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    void startServer()
    {
        globals.settings.webServerPort = 0;  // a port the system picks
        server.start();
        ASSERT_TRUE(server.isRunning());
    }

    [[nodiscard]] std::string hostHeader() const { return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"; }

    [[nodiscard]] std::string bearer() const
    {
        return "Authorization: Bearer " + server.accessCode().toStdString() + "\r\n";
    }

    // A request with the right Host; `headers` are whole lines; a body goes out as JSON.
    RawAnswer request(const std::string& method, const std::string& path, const std::string& headers = {},
                      const std::string& body = {}, const char* from = "127.0.0.1")
    {
        std::string text = method + " " + path + " HTTP/1.1\r\n" + hostHeader() + headers + "Connection: close\r\n";
        if (!body.empty() || method == "POST" || method == "PUT" || method == "DELETE")
            text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
        return rawExchange(server.port(), text + "\r\n" + body, from);
    }

    RawAnswer signedIn(const std::string& method, const std::string& path, const std::string& body = {})
    {
        return request(method, path, bearer(), body);
    }
};

}  // namespace korvid::test
