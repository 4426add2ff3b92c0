/*
 * Sorts the engine's log messages on the thread that reports them and posts what remains to the
 * newest receiver. log() drops noise and unimportant levels before it takes the lock. Under the
 * lock, plain warnings go to the burst folding, known frequent texts to counters, and other errors
 * to the repeat counting. The intervals restart whenever the newest receiver changes, because
 * times from one clock cannot be compared with those of another.
 */
#include "host/player/player_log_intake.h"

#include "host/player/host_credential_mask.h"

#include "glaze/clock.h"

#include <QMetaObject>

#include <algorithm>
#include <array>

namespace korvid::host {

namespace {

// Matched as case-sensitive substrings before the level is looked at, so a text added here also
// silences errors that contain it.
constexpr std::array<const char16_t*, 4> kDroppedTexts{
    u"DATA (0x00) frame of",
    u"out WINDOW_UPDATE",
    u"frame of 4 bytes, flags 0x00, stream 1",
    u"The specified item could not be found in the keychain.",
};

struct AggregatedRow {
    const char16_t* text;
    const char16_t* key;
};

// The first matching row wins. Rows may share a key, as the two late-picture texts do, and are
// then counted together.
constexpr std::array<AggregatedRow, 4> kAggregatedRows{{
    {u"picture displayed late", u"picture_displayed_late"},
    {u"picture is too late to be displayed", u"picture_displayed_late"},
    {u"Skipping B slice due to open GOP", u"skipping_b_slice"},
    {u"kVTCouldNotFindVideoDecoderErr", u"video_decoder_error"},
}};

// The last return serves every key not named above it, so a new key in the table needs its own
// branch here.
PlayerLogDelivery summaryOf(const QString& key, int count)
{
    const QString n = QString::number(count);
    if (key == u"picture_displayed_late")
        return {NativeLogLevel::debug,
                QStringLiteral("VLC: picture timing issues (") + n +
                    QStringLiteral(" frames late in last 10s) - consider optimizing playback thread"),
                std::nullopt};
    if (key == u"skipping_b_slice")
        return {NativeLogLevel::debug,
                QStringLiteral("VLC: Skipping B slice due to open GOP (") + n + QStringLiteral(" times in last 10s)"),
                std::nullopt};
    return {NativeLogLevel::warning,
            QStringLiteral("VLC: video decoder error 'kVTCouldNotFindVideoDecoderErr' (") + n +
                QStringLiteral(" times in last 10s)"),
            std::nullopt};
}

}  // namespace

PlayerLogIntake& PlayerLogIntake::shared()
{
    // Process-wide like the engine it listens to; per-window routing is the receiver list.
    static const std::shared_ptr<PlayerLogIntake> intake = [] {
        // The static initialiser runs once even when threads race to it. The static pointer shares
        // ownership with the engine, so the returned reference stays valid.
        auto made = std::make_shared<PlayerLogIntake>();
        VlcEngine::instance().setLogIntake(made);
        return made;
    }();
    return *intake;
}

bool PlayerLogIntake::shouldFilterMessage(const QString& message)
{
    return std::any_of(kDroppedTexts.begin(), kDroppedTexts.end(),
                       [&](const char16_t* text) { return message.contains(QString::fromUtf16(text)); });
}

std::optional<QString> PlayerLogIntake::getMessageKey(const QString& message)
{
    for (const AggregatedRow& row : kAggregatedRows) {
        if (message.contains(QString::fromUtf16(row.text)))
            return QString::fromUtf16(row.key);
    }
    return std::nullopt;
}

int PlayerLogIntake::addReceiver(QObject* context, const glaze::Clock& clock, Receiver receiver)
{
    std::lock_guard lock(_mutex);
    // The summary interval is measured on the receiving window's clock: it starts again with each new receiver,
    // which hears of every error afresh.
    _lastLogAggregateMs = clock.monotonicMs();
    _errors.restart(*_lastLogAggregateMs);
    _warnings = {};
    const int receiverId = _nextReceiverId++;
    // The function is held by shared pointer so that a queued delivery can keep it without reading
    // _receivers from another thread.
    _receivers.push_back({receiverId, context, &clock, std::make_shared<Receiver>(std::move(receiver))});
    return receiverId;
}

void PlayerLogIntake::removeReceiver(int receiverId)
{
    std::lock_guard lock(_mutex);
    // Must be read before the erase. Only the newest receiver's clock is in use, so removing an
    // older one leaves the intervals running.
    const bool wasNewest = !_receivers.empty() && _receivers.back().receiverId == receiverId;
    std::erase_if(_receivers, [receiverId](const Registered& r) { return r.receiverId == receiverId; });
    if (wasNewest && !_receivers.empty()) {
        _lastLogAggregateMs = _receivers.back().clock->monotonicMs();
        _errors.restart(*_lastLogAggregateMs);
        _warnings = {};
    }
}

void PlayerLogIntake::log(VlcLogLevel level, const QString&, const QString& message)
{
    if (shouldFilterMessage(message))
        return;
    const std::optional<QString> key = getMessageKey(message);
    // A text with a key is counted at any level, even debug; without one, only errors and warnings
    // go on.
    if (!key && level != VlcLogLevel::Error && level != VlcLogLevel::Warning)
        return;
    std::lock_guard lock(_mutex);
    // The newest window still open.
    if (_receivers.empty())
        return;
    const Registered& newest = _receivers.back();
    // The clock is read under the lock, so removeReceiver() cannot return, and its owner cannot
    // let the clock go, in the middle of this.
    const std::int64_t now = newest.clock->monotonicMs();
    if (level == VlcLogLevel::Warning && !key) {
        handOver(newest, warningLines(_warnings.add(QStringLiteral("VLC: ") + maskHostCredentials(message), now)));
        return;
    }
    // A burst of warnings that has ended gives its count with the next message, whatever its kind.
    handOver(newest, warningLines(_warnings.endQuiet(now)));
    // Without a key only errors are left at this point, since the checks above took the other
    // levels.
    if (key)
        handleAggregatedMessage(*key, newest);
    else
        handOver(newest, _errors.add(maskHostCredentials(message), now));
}

std::vector<PlayerLogDelivery> PlayerLogIntake::warningLines(const QStringList& lines)
{
    std::vector<PlayerLogDelivery> deliveries;
    for (const QString& line : lines)
        deliveries.push_back({NativeLogLevel::warning, line, std::nullopt});
    return deliveries;
}

void PlayerLogIntake::handleAggregatedMessage(const QString& key, const Registered& to)
{
    ++_logMessageCounts[key];
    const std::int64_t now = to.clock->monotonicMs();
    // No timer runs: a summary goes out with the first counted message after the interval. If it
    // began at 50,000 ms, a message at 59,999 is only counted, and one at 60,000 sends the totals,
    // itself included. Without a start time the difference is 0.
    if (now - _lastLogAggregateMs.value_or(now) >= kAggregateIntervalMs) {
        handOver(to, flushAggregatedLogs());
        _lastLogAggregateMs = now;
    }
}

std::vector<PlayerLogDelivery> PlayerLogIntake::flushAggregatedLogs()
{
    std::vector<PlayerLogDelivery> lines;
    for (const auto& [key, count] : _logMessageCounts)
        lines.push_back(summaryOf(key, count));
    // Clearing makes each summary cover only its own interval, and a key that stays away gives no
    // line with a zero count.
    _logMessageCounts.clear();
    return lines;
}

void PlayerLogIntake::handOver(const Registered& to, std::vector<PlayerLogDelivery> deliveries)
{
    // Most messages are only counted, so returning here spares the GUI thread an empty event for
    // each.
    if (deliveries.empty())
        return;
    ++_handOvers;
    // Qt drops the call when the context goes before it runs; removeReceiver() under the same lock stops new ones.
    QMetaObject::invokeMethod(
        to.context, [receiver = to.receiver, deliveries = std::move(deliveries)] { (*receiver)(deliveries); },
        Qt::QueuedConnection);
}

}  // namespace korvid::host
