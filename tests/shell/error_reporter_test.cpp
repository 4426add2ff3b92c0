// Error reports against a local HTTPS stand-in that the test trusts, and against peers that reset or stay silent.
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/shell/error_reporter.h"
#include "glaze/clock.h"
#include "tests/peers/report_endpoint.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <nlohmann/json.hpp>

namespace korvid::shell {
namespace {

// Lets a test watch for the end of a call that it must not block on: out stays empty until the
// reply is there. It is a reference, so the caller's variable has to outlive the task.
QCoro::Task<> storeReply(ErrorReporter& reporter, QString text, std::optional<ErrorReportReply>& out)
{
    out = co_await reporter.sendErrMsg(std::move(text));
}

class ErrorReporterTest : public testing::Test {
protected:
    // The members, folder among them, already have their initial values here. The endpoint has to
    // be started before the config can take its address.
    ErrorReporterTest()
    {
        QDir().mkpath(folder);
        endpoint = std::make_unique<peers::ReportEndpoint>(folder.toStdString());
        config.endpoint = QUrl(QString::fromStdString(endpoint->start()));
        config.extraTrustedCertificates =
            QSslCertificate::fromPath(QString::fromStdString(endpoint->certificatePath()));
        mask.setSecrets({QStringLiteral("s3cret-pw")});
        logger.setCredentialMask(&mask);
    }

    // The lambda reads the fixture's flag at each call, so a test can switch reporting on or off
    // for a reporter that already exists.
    std::unique_ptr<ErrorReporter> reporter(ErrorReporterConfig withConfig)
    {
        return std::make_unique<ErrorReporter>(
            logger, clock, [this] { return enabled; }, std::move(withConfig));
    }
    // Runs the call to its end before returning. It does not move the virtual clock, so a call
    // that can end only by its timeout needs storeReply instead.
    ErrorReportReply send(ErrorReporter& r, const QString& text) { return test::runTask(r.sendErrMsg(text)); }

    // A fresh id in the name keeps the tests' folders apart.
    const QString folder =
        test::sandboxRoot() + QStringLiteral("/reports-") + QUuid::createUuid().toString(QUuid::Id128);
    std::unique_ptr<peers::ReportEndpoint> endpoint;
    ErrorReporterConfig config;
    glaze::VirtualClock clock;
    Logger logger{clock};
    CredentialMask mask;
    bool enabled = true;
};

// The second send has the same text as the first, so the endpoint must have seen just one post.
TEST_F(ErrorReporterTest, EqualTextsGiveOnePostWithTheBodyInOrder)
{
    auto r = reporter(config);
    const ErrorReportReply first = send(*r, QStringLiteral("guide index broken"));
    EXPECT_EQ(first.statusCode, 200);
    EXPECT_EQ(first.body, QByteArray("ok"));
    EXPECT_TRUE(first.error.isEmpty());
    send(*r, QStringLiteral("guide index broken"));
    const auto posts = endpoint->posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/error.php");
    EXPECT_EQ(posts[0].contentType, "application/json; charset=UTF-8");
    // ordered_json keeps the keys as they were sent. The plain json type would sort them, and
    // buildTime would come before msg whatever the body looked like.
    const auto body = nlohmann::ordered_json::parse(posts[0].body);
    std::vector<std::string> keys;
    for (const auto& item : body.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"msg", "buildTime", "deviceInfo"}));
    EXPECT_EQ(body["msg"], "guide index broken");
    EXPECT_EQ(body["deviceInfo"], "");
}

TEST_F(ErrorReporterTest, NothingIsSentWhenOffEmptyOrWithoutEndpoint)
{
    // Switched off before the first send, so that the text is remembered without ever having been
    // posted.
    enabled = false;
    auto r = reporter(config);
    testing::internal::CaptureStdout();
    send(*r, QStringLiteral("first"));
    send(*r, QStringLiteral("first"));
    send(*r, QString());
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out.count(QStringLiteral("Skipping error telemetry (disabled): first")), 1)
        << "the second equal text logs nothing";
    EXPECT_TRUE(out.contains(QStringLiteral("Not sending empty error message to network")));

    // A text skipped while off is not sent after switching on until another came.
    enabled = true;
    // Still held back: the repeat check compares with the last text given, not with the last one
    // sent. After "second" has taken its place, "first" goes out, which makes two posts.
    send(*r, QStringLiteral("first"));
    EXPECT_TRUE(endpoint->posts().empty());
    send(*r, QStringLiteral("second"));
    send(*r, QStringLiteral("first"));
    ASSERT_EQ(endpoint->posts().size(), 2u);

    // A default config has no endpoint, and the call gives back an empty reply, although reporting
    // is on.
    auto unconfigured = reporter(ErrorReporterConfig{});
    EXPECT_EQ(send(*unconfigured, QStringLiteral("third")), ErrorReportReply{});
    EXPECT_EQ(endpoint->posts().size(), 2u);
}

TEST_F(ErrorReporterTest, CredentialsAreMaskedInTheReportAndItsLogLine)
{
    auto r = reporter(config);
    // Only s3cret-pw was given to the mask. The other three values are not known to it, so they
    // must be found by their place in a stream path or a query.
    const QString text = QStringLiteral(
        "open failed: http://srv:8080/live/alice/s3cret-pw/12.ts and http://srv/get.php?username=bob&password=hunter2");
    testing::internal::CaptureStdout();
    send(*r, text);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    ASSERT_EQ(endpoint->posts().size(), 1u);
    // Takes the text out of the body that was really posted, so the masking is checked on what
    // left the reporter and not only on the log.
    const std::string msg = nlohmann::ordered_json::parse(endpoint->posts()[0].body)["msg"];
    for (const char* secret : {"s3cret-pw", "hunter2", "alice", "bob"}) {
        EXPECT_EQ(msg.find(secret), std::string::npos) << secret;
        EXPECT_FALSE(out.contains(QString::fromUtf8(secret))) << secret;
    }
    // The mask characters must be there, as a message that had lost its addresses altogether would
    // also pass the checks above.
    EXPECT_NE(msg.find("****"), std::string::npos);
}

// A peer that drops every connection, and one that never answers: the call completes and says why in the log.
TEST_F(ErrorReporterTest, ResetOrSilentPeerCompletesWithALogLine)
{
    QTcpServer resetting;
    ASSERT_TRUE(resetting.listen(QHostAddress::LocalHost));
    QObject::connect(&resetting, &QTcpServer::newConnection, [&] {
        // abort() closes the socket at once, without an orderly end. The loop is needed because
        // one signal may stand for several pending connections.
        while (QTcpSocket* socket = resetting.nextPendingConnection())
            socket->abort();
    });
    ErrorReporterConfig resetConfig = config;
    // Only the port changes, so the call still speaks HTTPS to the same host and path but reaches
    // the peer that resets.
    resetConfig.endpoint.setPort(resetting.serverPort());
    auto r = reporter(resetConfig);
    testing::internal::CaptureStdout();
    const ErrorReportReply reset = send(*r, QStringLiteral("one"));
    QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(reset.statusCode, 0);
    EXPECT_FALSE(reset.error.isEmpty());
    EXPECT_TRUE(out.contains(QStringLiteral("send_error failed: "))) << out.toStdString();

    // Listens but never reads or answers, so the connection opens and then nothing more comes;
    // only the timeout can end the call.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ErrorReporterConfig silentConfig = config;
    silentConfig.endpoint.setPort(silent.serverPort());
    // Counted on the virtual clock, so the 30 seconds pass in the single advance below.
    silentConfig.timeoutMs = 30'000;
    auto quiet = reporter(silentConfig);
    testing::internal::CaptureStdout();
    std::optional<ErrorReportReply> reply;
    // The task is kept in a variable and not run to its end, since the test itself has to move the
    // clock while the call waits.
    QCoro::Task<> call = storeReply(*quiet, QStringLiteral("two"), reply);
    // The connection must be there before the clock moves, so that the time runs out on a call
    // that is already under way.
    ASSERT_TRUE(test::waitUntil([&] { return silent.hasPendingConnections(); }));
    clock.advance(30'000);
    ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
    out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(reply->statusCode, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("send_error failed: no answer within 30000 ms"))) << out.toStdString();
}

}  // namespace
}  // namespace korvid::shell
