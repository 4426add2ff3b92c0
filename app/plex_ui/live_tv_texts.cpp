/*
 * Turns live-TV data into the order, wording and selections the screens show. Every result depends
 * on the arguments, apart from clock texts, which also follow the machine's time zone; callers
 * pass in the current time, so one moment can serve several calls. Channel order rests on parsed
 * numbers with the title as tie-breaker, and both length formats share one rounding rule. The
 * guide helpers work on lists of programmes, and the search for the current one expects them
 * sorted by start.
 */
#include "app/plex_ui/live_tv_texts.h"

#include "app/plex_client/plex_errors.h"

#include <algorithm>
#include <cmath>

namespace korvid::plex_ui {

namespace {

constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kPastWindowSeconds = 900;
constexpr qint64 kAheadWindowSeconds = 21'600;

// Whole values without decimals, others with one.
QString hoursText(qint64 minutes)
{
    if (minutes % 60 == 0)
        return QString::number(minutes / 60);
    // One decimal is kept even when rounding reaches a whole hour: 90 minutes give "1.5", while
    // 119 give 1.983 and so "2.0".
    return QString::number(static_cast<double>(minutes) / 60.0, 'f', 1);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

std::optional<double> parseChannelNumber(const std::optional<QString>& number)
{
    if (!number)
        return std::nullopt;
    QString text = *number;
    // Every dash becomes a point, so "5-1" parses as 5.1, while "5-1-2" becomes "5.1.2", which is
    // no number and gives none.
    text.replace(u'-', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "nan" and "inf" read as numbers but would break the order.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int compareChannels(const plex::PlexChannel& a, const plex::PlexChannel& b)
{
    const std::optional<double> left = parseChannelNumber(a.number);
    const std::optional<double> right = parseChannelNumber(b.number);
    // Numbers decide only when both exist and differ; equal ones fall through to the title.
    if (left && right && *left != *right)
        return *left < *right ? -1 : 1;
    // Exactly one side has a number here, and that side goes first.
    if (left.has_value() != right.has_value())
        return left ? -1 : 1;
    return a.title.toLower().compare(b.title.toLower());
}

void sortChannels(std::vector<plex::PlexChannel>& channels)
{
    // Stable, so channels that tie on number and lower-cased title keep the order they came in.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const plex::PlexChannel& a, const plex::PlexChannel& b) { return compareChannels(a, b) < 0; });
}

QString formatTimeshift(qint64 seconds)
{
    // Whole minutes are cut, not rounded: 5400 seconds give 90 minutes and "1.5h buffer", 3599
    // give "59m buffer", and 59 stay "59s buffer".
    const qint64 minutes = seconds / 60;
    if (seconds / kSecondsPerHour >= 1)
        return hoursText(minutes) + QStringLiteral("h buffer");
    if (minutes >= 1)
        return QStringLiteral("%1m buffer").arg(minutes);
    return QStringLiteral("%1s buffer").arg(seconds);
}

QString formatDuration(qint64 ms)
{
    // Seconds are dropped first: 8,280,000 ms are 138 minutes, hence "2.3h", and anything under a
    // minute reads "0m".
    const qint64 minutes = ms / 60'000;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return hoursText(minutes) + QStringLiteral("h");
}

QString formatTime(const QDateTime& instant)
{
    const QTime time = instant.toLocalTime().time();
    // Hours 0 and 12 both leave remainder 0 and must read 12: 00:05 becomes "12:05 AM" and 12:05
    // becomes "12:05 PM".
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString channelHeadline(const plex::PlexChannel& channel, bool emptyNumberDash)
{
    const QString name = channel.callSign.value_or(channel.title);
    QString number = QStringLiteral("–");
    // A missing number leaves the dash in place whatever the flag says; the flag matters only for
    // a number that is present but empty.
    if (channel.number && (!channel.number->isEmpty() || !emptyNumberDash))
        number = *channel.number;
    return name + QStringLiteral(" • ") + number;
}

QString formatLiveTvError(const plex::PlexLiveTvEndpointException& error)
{
    return QStringLiteral("Unable to reach Plex Live TV (status %1).\nTried:\n").arg(error.statusCode) +
           error.attempted.join(u'\n');
}

QString guideFailureText(const std::exception_ptr& failure)
{
    try {
        // Rethrowing is how the stored exception's type is recovered. `failure` must hold an
        // exception, and the handlers are tried from top to bottom, so the general ones have to
        // stay last.
        std::rethrow_exception(failure);
    } catch (const plex::PlexApiException& error) {
        // A server whose DVR has no guide provider behind it answers the guide's address with 404.
        if (error.statusCode == 404)
            return QStringLiteral("this server has no guide for the channel (HTTP 404).");
        const QString reason =
            error.reason && !error.reason->isEmpty() ? QStringLiteral(" ") + *error.reason : QString();
        return QStringLiteral("the server answered HTTP %1%2.").arg(error.statusCode).arg(reason);
    } catch (const plex::PlexTransportError& error) {
        return error.kind == plex::PlexTransportError::Kind::timeout
                   ? QStringLiteral("the server did not answer in time.")
                   : QStringLiteral("the server could not be reached.");
    } catch (const plex::PlexLiveTvEndpointException& error) {
        return QStringLiteral("%1 (HTTP %2).").arg(error.message).arg(error.statusCode);
    } catch (const plex::PlexLiveTvDisabledException& error) {
        return error.message + u'.';
    } catch (const plex::PlexMissingItemException& error) {
        return error.message + u'.';
    } catch (const plex::PlexLiveTvError& error) {
        return error.message + u'.';
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("an unknown error.");
    }
}

QString formatLiveTvDisabled(const plex::PlexLiveTvDisabledException& error)
{
    return QStringLiteral("Live TV/DVR is disabled on this server.\nallowTuners=%1, hasDirectory=%2\n")
        .arg(flag(error.capabilities.allowTuners), flag(error.capabilities.hasDirectory));
}

int liveTvColumns(int width)
{
    if (width < 640)
        return 1;
    if (width < 900)
        return 2;
    // From 900 points up: 959 / 320 gives 2 columns, 960 gives 3, and 1280 or more gives 4.
    return std::clamp(width / 320, 2, 4);
}

std::optional<QString> channelGuideCacheKey(const plex::PlexChannel& channel, const QString& dvrId)
{
    // The fallback looks at presence, not content: a grid key that is present but empty is still
    // chosen, and the channel then gets no key.
    const QString guideKey = channel.channelGridKey.value_or(channel.key.value_or(channel.channelIdentifier));
    if (guideKey.isEmpty())
        return std::nullopt;
    return dvrId + u'|' + guideKey;
}

NowNext nowAndNext(const std::vector<plex::PlexProgram>& programsByStart, const QDateTime& now)
{
    NowNext found;
    for (std::size_t i = 0; i < programsByStart.size(); ++i) {
        const plex::PlexProgram& program = programsByStart[i];
        // The start is inclusive and the end exclusive, so of two back-to-back programmes the
        // later one is current at the shared instant.
        if (program.beginsAt <= now && now < program.endsAt) {
            found.now = program;
            if (i + 1 < programsByStart.size())
                found.next = programsByStart[i + 1];
            return found;
        }
    }
    // Reached in a gap between programmes or outside the list's span. The first later start is the
    // nearest one only because the list is sorted.
    const auto ahead = std::find_if(programsByStart.begin(), programsByStart.end(),
                                    [&](const plex::PlexProgram& program) { return program.beginsAt > now; });
    if (ahead != programsByStart.end())
        found.next = *ahead;
    return found;
}

std::vector<plex::PlexProgram> upcomingPrograms(std::vector<plex::PlexProgram> programs, const QDateTime& now)
{
    const QDateTime from = now.addSecs(-kPastWindowSeconds);
    const QDateTime until = now.addSecs(kAheadWindowSeconds);
    std::erase_if(programs, [&](const plex::PlexProgram& program) {
        // Both bounds are strict: at 20:00 a programme that ended at 19:45 or begins at 02:00 is
        // dropped, one that ended at 19:46 stays.
        return !(program.endsAt > from && program.beginsAt < until);
    });
    return programs;
}

}  // namespace korvid::plex_ui
