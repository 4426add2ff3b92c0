// Real libVLC playing a file with sound where no audio device can be opened: the engine then reports the same
// few errors many times a second for as long as it plays. The window writes each once, then their counts.
#include "tests/player/player_window.h"

#include "host/player/vlc_engine.h"
#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"

#include "glaze/clock.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace korvid::test {
namespace {

// Every error the engine reports, beside the window's own sinks. Any thread.
class EngineErrors final : public host::VlcLogSink {
public:
    [[nodiscard]] host::VlcLogLevel level() const override { return host::VlcLogLevel::Error; }
    void log(host::VlcLogLevel, const QString&, const QString& message) override
    {
        std::lock_guard lock(_mutex);
        ++_count;
        _texts.insert(message);
    }
    [[nodiscard]] int count() const
    {
        std::lock_guard lock(_mutex);
        return _count;
    }
    [[nodiscard]] QSet<QString> texts() const
    {
        std::lock_guard lock(_mutex);
        return _texts;
    }

private:
    mutable std::mutex _mutex;
    int _count = 0;
    QSet<QString> _texts;
};

// Standard output from construction until text() (or the end of the scope, should a check stop the test first).
class CapturedOutput {
public:
    CapturedOutput() { testing::internal::CaptureStdout(); }
    ~CapturedOutput()
    {
        if (!_taken)
            testing::internal::GetCapturedStdout();
    }
    QString text()
    {
        _taken = true;
        return QString::fromStdString(testing::internal::GetCapturedStdout());
    }

private:
    bool _taken = false;
};

// The bridge's error lines for engine messages.
int engineErrorLines(const QString& output)
{
    int lines = 0;
    for (const QStringView line : QStringView(output).split(u'\n'))
        lines += line.startsWith(u"\"ERROR ") && line.contains(u"] VLC: ") ? 1 : 0;
    return lines;
}

TEST(PlayerEngineErrors, AMinuteWithoutAnAudioDeviceWritesEachErrorOnceThenACountEveryTenSeconds)
{
    // No device can be opened: ALSA's default names a card no machine has (HOME is the test's sandbox), and there
    // is no sound server to fall back on.
    QDir().mkpath(QDir::homePath());
    QFile asoundrc(QDir::homePath() + QStringLiteral("/.asoundrc"));
    ASSERT_TRUE(asoundrc.open(QIODevice::WriteOnly));
    asoundrc.write("pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n");
    asoundrc.close();
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + sandboxRoot() + QStringLiteral("/no-server")));

    glaze::VirtualClock clock;
    PlayerWindow window(true, &clock);
    auto engineErrors = std::make_shared<EngineErrors>();
    host::VlcEngine::SinkList sinks = host::VlcEngine::instance().logSinks();
    sinks.push_back(engineErrors);
    host::VlcEngine::instance().setLogSinks(sinks);

    CapturedOutput output;
    window.call(QStringLiteral("setMedia"), mediaArguments(mediaOrigin().url("/movie.mp4")));
    // The first errors reach the app at once, before the window's clock has moved.
    ASSERT_TRUE(waitUntil([&] { return engineErrors->count() >= 50; }, 30000)) << "the audio output did not fail";
    ASSERT_TRUE(waitUntil([&] { return window.textArguments(QStringLiteral("onVLCError")).size() >= 1; }));
    // A minute of playback on the window's clock: six steps of 10 s, each once the engine has reported more.
    for (int step = 0; step < 6; ++step) {
        clock.advance(10'000);
        const int before = engineErrors->count();
        ASSERT_TRUE(waitUntil([&] { return engineErrors->count() >= before + 50; }, 30000)) << "step " << step;
    }
    const QSet<QString> texts = engineErrors->texts();
    ASSERT_TRUE(waitUntil([&] {
        const QStringList reported = window.textArguments(QStringLiteral("onVLCError"));
        return QSet<QString>(reported.begin(), reported.end()) == texts;
    })) << "not every error reached the app";
    window.close();
    const QString printed = output.text();
    // One line for each error when it first came, and one count line after each of the six steps.
    EXPECT_EQ(engineErrorLines(printed), texts.size() + 6) << printed.toStdString();
    EXPECT_LT(engineErrorLines(printed), 20);
    // Each error reached the app at most once per 10 s: at the start and once after each step.
    EXPECT_LE(window.textArguments(QStringLiteral("onVLCError")).size(), texts.size() * 7);
    EXPECT_GE(engineErrors->count(), 300);
    qunsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace korvid::test
