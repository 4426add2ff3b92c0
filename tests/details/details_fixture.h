#pragma once

// A window for the detail pages: the UI kit over a home page, the window's values on a fresh preferences store, the
// virtual clock, and services whose source replies come from files the test writes (each request counted) and
// whose launches are recorded with the route depth they found.

#include "app/details/details_services.h"
#include "app/widgets/image_loader.h"
#include "glaze/guarded_task.h"
#include "tests/support/kit_window.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_values.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace korvid::test {

class DetailsWindow : public KitWindow, public WindowValues {
public:
    struct Launch {
        QString source;
        XStream item;
        qint64 progressMs = 0;  // -1: the in-place player
        int depth = 0;          // routes on the stack when playback was called
        StreamLaunch value{};   // as handed to playback
    };

    // One stand-in reply: its body, or a failure, after a wait of virtual time.
    struct Reply {
        Reply(QByteArray body_ = {}, QString failure_ = {}, int delayMs_ = 0)
            : body(std::move(body_)), failure(std::move(failure_)), delayMs(delayMs_)
        {
        }
        QByteArray body;
        QString failure;
        int delayMs = 0;
    };

    DetailsWindow() : WindowValues(clock)
    {
        // Each test has its own source name, so the details cached by one test are not found by the next.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        source = QString::fromUtf8(std::string(info->test_suite_name()) + "_" + info->name())
                     .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
        Provider provider;
        provider.details.name = source;
        provider.details.url = QStringLiteral("http://127.0.0.1:9");
        provider.details.username = QStringLiteral("user");
        provider.details.password = QStringLiteral("pass");
        globals.pds.insertOrAssign(source, provider);
        globals.logger().setToastSink([this](const QString& text, int) { toasts << text; });
        widgets::ImageLoader::install(&view, globals.logger(), clock,
                                      [](CachedImageProvider) -> QCoro::Task<QImage> { co_return QImage(); });
        showAt(QSize(1280, 720));
    }

    details::DetailsServices services()
    {
        details::DetailsServices s{globals, clock};
        s.vodInfoFile = [this](ProviderDetails, QString id) {
            return reply(vodReplies, id);
        };
        s.seriesInfoFile = [this](ProviderDetails, QString id) {
            return reply(seriesReplies, id);
        };
        s.launchStream = [this](const StreamLaunch& launch) {
            launches.push_back(
                {launch.providerName, launch.stream, launch.progressMs, kit->navigator().depth(), launch});
        };
        s.playInPlace = [this](const StreamLaunch& launch) {
            launches.push_back({launch.providerName, launch.stream, -1, kit->navigator().depth(), launch});
        };
        s.start = [](QCoro::Task<> task) {
            glaze::startGuarded(std::move(task), {});
        };
        return s;
    }

    // Lets background work (cache files, parses) finish while virtual time moves in 10 ms steps.
    bool settle(const std::function<bool()>& done, int maxVirtualMs = 10'000)
    {
        for (int elapsed = 0; elapsed <= maxVirtualMs; elapsed += 10) {
            if (waitUntil(done, 20))
                return true;
            clock.advance(10);
        }
        return done();
    }
    // Lets queued work run for a while of virtual time.
    void idle(int virtualMs = 200)
    {
        for (int elapsed = 0; elapsed < virtualMs; elapsed += 10) {
            waitUntil([] { return false; }, 2);
            clock.advance(10);
        }
    }

    QString source;
    std::vector<Reply> vodReplies;     // answered in turn; the last one repeats
    std::vector<Reply> seriesReplies;  // the same for series
    int vodRequests = 0;
    int seriesRequests = 0;
    std::vector<qint64> seriesRequestTimes;
    std::vector<Launch> launches;
    QStringList toasts;

private:
    QCoro::Task<QString> reply(const std::vector<Reply>& replies, QString id)
    {
        const bool series = &replies == &seriesReplies;
        const int request = series ? seriesRequests++ : vodRequests++;
        if (series)
            seriesRequestTimes.push_back(clock.nowMs());
        if (replies.empty())
            throw std::runtime_error("no reply");
        const Reply answer = replies[std::min<size_t>(static_cast<size_t>(request), replies.size() - 1)];
        if (answer.delayMs > 0)
            co_await clock.sleep(answer.delayMs);
        if (!answer.failure.isEmpty())
            throw std::runtime_error(answer.failure.toStdString());
        const QString path =
            QDir(sandboxRoot())
                .filePath(
                    QStringLiteral("reply-%1-%2-%3.json").arg(source, id).arg(series ? seriesRequests : vodRequests));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the reply");
        file.write(answer.body);
        co_return path;
    }
};

}  // namespace korvid::test
