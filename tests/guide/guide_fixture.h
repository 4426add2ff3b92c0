/*
 * Lets tests run a real Guide against an in-memory catalogue and recording callbacks. A test fills
 * the catalogue with addChannels() and then addHalfHours(); open() builds the guide from
 * services(), shows the window and settles it, and key() plays the user from then on. The
 * callbacks hold a pointer to the fixture and read its members when they are called, so favourites
 * or programmes changed later count from the guide's next question. Requests that would leave the
 * guide end up in logs for the test to compare.
 */
#pragma once

#include "app/foundation/globals.h"
#include "app/guide/guide.h"
#include "glaze/ui/ui_kit.h"
#include "tests/foundation/prefs_window.h"

#include <QApplication>
#include <QTest>
#include <QTimeZone>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

namespace korvid::guide::test {

// A guide in a window of its own over a small catalogue (source "Alpha", category "1", channels 101, 102, ...),
// with recording services: what the guide asks of the window goes into `calls`. Programmes are kept per guide
// channel and answered like the window's guide cache (ending after the start, starting by the end).
class GuideFixture : public korvid::test::PrefsWindowTest {
protected:
    QWidget window;
    // Null until open() has run; the leaveGuide callback relies on it being set.
    Guide* guide = nullptr;
    QStringList calls;
    std::vector<GuideChannel> channels;
    std::vector<qint64> favourites;
    // Keyed by epgChannelId, such as "ch101.tv", and not by stream id.
    std::map<QString, std::vector<EpgProg>> programmes;
    // Each from/to pair that sortedPrograms was asked for, in call order and in seconds like the
    // programmes.
    std::vector<std::pair<qint64, qint64>> askedWindows;
    std::vector<std::function<void(bool)>> menuButtonAnswers;  // the guide's questions, answered by the test

    GuideFixture() { glaze::UiKit::install(&window, clock); }
    // The guide is deleted by hand although it is a child of window. As the first member, window
    // is destroyed last, so a guide left to it would outlive the lists its callbacks point to.
    ~GuideFixture() override
    {
        delete guide;
        // Runs pending deleteLater() calls now, while the fixture's members still exist, since no
        // event loop will come round to them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Milliseconds on one fixed day in UTC, so expected times don't depend on the machine's time
    // zone or on today's date.
    static qint64 at(int hour, int minute, int second = 0)
    {
        return QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second), QTimeZone::utc()).toMSecsSinceEpoch();
    }

    // `count` channels of `source`, numbered on from the channels added before, or from `firstId` as a source that
    // numbers its own channels does.
    void addChannels(int count, const QString& source = QStringLiteral("Alpha"), std::optional<qint64> firstId = {})
    {
        // Without firstId, numbering goes on across all sources: after three channels of one
        // source, the next call starts at 104 even for another. An explicit firstId can repeat ids
        // that a different source already uses.
        const qint64 first = firstId.value_or(101 + static_cast<qint64>(channels.size()));
        // A source is registered once, so a later call for the same source adds channels without
        // replacing its provider.
        if (!globals->pds.contains(source)) {
            ProviderDetails details;
            details.name = source;
            globals->pds.insertOrAssign(source, Provider{details});
        }
        globals->p.cats[source][QStringLiteral("1")].categoryId = QStringLiteral("1");
        std::vector<XChannel>& list = globals->p.chans[source][QStringLiteral("1")];
        for (int i = 0; i < count; ++i) {
            XChannel channel;
            channel.streamId = first + i;
            channel.name = QStringLiteral("%1 %2")
                               .arg(source == u"Alpha" ? QStringLiteral("Channel") : source)
                               .arg(channel.streamId);
            // Built from the stream id alone, so channels with the same id in two sources share
            // one programme list.
            channel.epgChannelId = QStringLiteral("ch%1.tv").arg(channel.streamId);
            channel.categoryId = QStringLiteral("1");
            list.push_back(channel);
            // Each channel is stored twice, in the globals handed to the guide and in the list
            // that the callbacks search. Both have to stay in step.
            channels.push_back({source, channel});
        }
    }

    // Half-hour programmes "<id> at <hh:mm>" on every channel from `from` for `count` slots.
    void addHalfHours(qint64 fromMs, int count)
    {
        // Covers the channels present at the time of the call, so addChannels() has to come first.
        // Lists are appended to and not sorted, so several calls should go forward in time.
        for (const GuideChannel& row : channels) {
            for (int i = 0; i < count; ++i) {
                EpgProg p;
                // Converts milliseconds to the seconds an EpgProg holds. From at(10, 0) with a
                // count of 2, channel 101 gets "101 at 10:00" and "101 at 10:30".
                p.start = fromMs / 1000 + i * 1800;
                p.end = p.start + 1800;
                p.title = QStringLiteral("%1 at %2")
                              .arg(row.channel.streamId)
                              .arg(QDateTime::fromSecsSinceEpoch(p.start, QTimeZone::utc()).toString(u"hh:mm"));
                p.description = QStringLiteral("About ") + p.title;
                programmes[row.channel.epgChannelId].push_back(p);
            }
        }
    }

    [[nodiscard]] bool favouritesOnly() const { return prefs.getBool(QStringLiteral("show_favorites_only")); }

    // Keeps catalogue order, not the order of favourites, and matches favourites by stream id
    // without looking at the source.
    [[nodiscard]] std::vector<GuideChannel> listed() const
    {
        std::vector<GuideChannel> shown;
        for (const GuideChannel& row : channels) {
            if (!favouritesOnly() ||
                std::find(favourites.begin(), favourites.end(), row.channel.streamId) != favourites.end())
                shown.push_back(row);
        }
        return shown;
    }

    // The lambdas capture this, so the returned services must not be used after the fixture is
    // gone.
    GuideServices services()
    {
        GuideServices s(*globals, clock);
        s.listsChannel = [this](bool, const QString& source, qint64 id) {
            const std::vector<GuideChannel> all = listed();
            return GuideState::getChannelIndex(source, QString::number(id), all) >= 0;
        };
        s.firstChannel = [this](bool) -> std::optional<GuideChannel> {
            const std::vector<GuideChannel> all = listed();
            return all.empty() ? std::nullopt : std::optional<GuideChannel>(all.front());
        };
        // Up to 30 channels, starting five before the one asked for: index 12 of 40 gives 7 to 36.
        // Near the top, and for a channel that isn't listed, max() moves the start to 0; an empty
        // list gives an empty slice.
        s.channelSlice = [this](const QString& source, const QString& id) {
            const std::vector<GuideChannel> all = listed();
            const int found = GuideState::getChannelIndex(source, id, all);
            const auto first = all.begin() + std::max(0, found - 5);
            return std::vector<GuideChannel>(first, first + std::min<std::ptrdiff_t>(30, all.end() - first));
        };
        s.favoriteCount = [this] {
            return static_cast<int>(favourites.size());
        };
        // Counts the whole catalogue, even while the favourites filter shortens what listed()
        // returns.
        s.channelCount = [this] {
            return static_cast<int>(channels.size());
        };
        s.sortedPrograms = [this](const QString& epgId, qint64 from, qint64 to) {
            askedWindows.emplace_back(from, to);
            std::vector<EpgProg> found;
            for (const EpgProg& p : programmes[epgId]) {
                // The lower bound is exclusive and the upper one inclusive. For 10:00 to 11:00, a
                // programme ending at 10:00 is left out and one starting at 11:00 is included.
                if (p.end > from && p.start <= to)
                    found.push_back(p);
            }
            return found;
        };
        s.launchVideo = [this](const ExtendedChannelInfo& c) {
            calls << QStringLiteral("launchVideo %1/%2/%3").arg(c.providerName, c.categoryId).arg(c.channel.streamId);
        };
        s.leaveGuide = [this] {
            calls << QStringLiteral("leaveGuide");
            guide->hide();
        };
        s.resizeVideoFull = [this] {
            // The logged text differs from the callback's name, so tests have to look for this
            // string.
            calls << QStringLiteral("resizeVLCFull");
        };
        s.drawersOpen = [] {
            return false;
        };
        // Just notes the request; a test that wants the rebuilt guide has to act on it itself.
        s.requestRebuild = [this] {
            calls << QStringLiteral("rebuild");
        };
        s.openSearch = [this] {
            calls << QStringLiteral("openSearch");
        };
        s.openFavorites = [this] {
            calls << QStringLiteral("openFavorites");
        };
        s.openStreamDetails = [this](const QString& source, const XStream& movie) {
            calls << QStringLiteral("/stream_details %1 %2").arg(source, movie.name);
        };
        s.openSeriesDetails = [this](const QString& source, const XSeriesInfo& series) {
            calls << QStringLiteral("/series_details %1 %2").arg(source, series.name);
        };
        // Parks the answer function, so the test decides when the reply comes and whether it is
        // true or false.
        s.askMenuButton = [this](std::function<void(bool)> answer) {
            menuButtonAnswers.push_back(std::move(answer));
        };
        return s;
    }

    void open(QSize size = QSize(1280, 720))
    {
        window.resize(size);
        guide = new Guide(services(), &window);
        // The window has no layout, so the guide has to be given its size by hand.
        guide->setGeometry(QRect(QPoint(0, 0), size));
        window.show();
        // Without an active window QApplication::focusWidget() can stay null, and key() needs it.
        QApplication::setActiveWindow(&window);
        settle();
    }

    void settle() { korvid::test::settle(clock); }

    // Press and release both go to the widget focused at the start, even if the press moves the
    // focus. Settling afterwards lets the effects finish before the test looks.
    void key(Qt::Key k, bool autoRepeat = false)
    {
        QWidget* target = QApplication::focusWidget();
        // A failed ASSERT returns from key() alone; the calling test goes on with its next line.
        ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &release);
        settle();
    }
};

}  // namespace korvid::guide::test
