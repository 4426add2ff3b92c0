#include "app/epg/epg_parser.h"

#include "app/foundation/log/logger.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <array>

namespace korvid {

namespace {

constexpr qint64 kDefaultLengthSeconds = 3600;

// The blanks of the C locale, without asking the locale for each byte.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int digitsValue(std::string_view text)
{
    int value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// Whether the date exists in the proleptic Gregorian calendar, year 0 excluded (as QDate sees it): checked here
// because a guide has hundreds of thousands of times and QDate's check goes through its calendar system.
bool isValidDate(int year, int month, int day)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year == 0 || month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

// The zone written after the date and time: seconds east of UTC, or none for "no zone" (local time).
// A zone that is there but cannot be read counts as UTC.
std::optional<int> zoneOffsetSeconds(std::string_view zone)
{
    zone = trim(zone);
    if (zone.empty())
        return std::nullopt;
    if (zone == "Z" || zone == "z")
        return 0;
    const char sign = zone.front();
    if (sign != '+' && sign != '-')
        return 0;
    zone.remove_prefix(1);
    std::string_view hours = zone.substr(0, 2);
    std::string_view minutes;
    if (zone.size() == 4)
        minutes = zone.substr(2, 2);
    else if (zone.size() == 5 && zone[2] == ':')
        minutes = zone.substr(3, 2);
    else if (zone.size() != 2)
        return 0;
    if (!allDigits(hours) || (!minutes.empty() && !allDigits(minutes)))
        return 0;
    const int h = digitsValue(hours);
    const int m = minutes.empty() ? 0 : digitsValue(minutes);
    if (h > 23 || m > 59)
        return 0;
    const int seconds = h * 3600 + m * 60;
    return sign == '-' ? -seconds : seconds;
}

}  // namespace

std::optional<qint64> EpgParser::parseTimestamp(std::string_view text)
{
    text = trim(text);
    if (text.empty())
        return std::nullopt;

    // Unix seconds. Fourteen digits are a date and time, not seconds, so integers stop at eleven digits.
    {
        std::string_view digits = text;
        const bool negative = digits.front() == '-';
        if (negative || digits.front() == '+')
            digits.remove_prefix(1);
        if (digits.size() <= 11 && allDigits(digits)) {
            qint64 value = 0;
            for (char c : digits)
                value = value * 10 + (c - '0');
            return negative ? -value : value;
        }
    }

    if (text.size() < 14)
        return std::nullopt;
    // "YYYYMMDDhhmmss", read in one pass.
    std::array<int, 6> parts{};
    static constexpr std::array<int, 6> kWidths{4, 2, 2, 2, 2, 2};
    const char* digit = text.data();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (int k = 0; k < kWidths[i]; ++k, ++digit) {
            if (*digit < '0' || *digit > '9')
                return std::nullopt;
            parts[i] = parts[i] * 10 + (*digit - '0');
        }
    }
    const auto [year, month, day, hour, minute, second] = parts;
    if (!isValidDate(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    const std::optional<int> offset = zoneOffsetSeconds(text.substr(14));
    if (!offset) {
        const QDateTime local(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local.toSecsSinceEpoch();
    }
    const qint64 days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return days * 86400 + hour * 3600 + minute * 60 + second - *offset;
}

std::optional<qint64> EpgParser::parseTimestamp(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return parseTimestamp(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

EpgProg EpgParser::createEpgProg(const QString& title, const QString& description, qint64 start, qint64 end,
                                 const Logger* logger)
{
    if (start < 0) {
        if (logger)
            logger->logW(
                QStringLiteral("WARNING: EpgParser received negative start time (%1), fixing to 0").arg(start));
        start = 0;
    }
    if (end < 0) {
        if (logger)
            logger->logW(
                QStringLiteral("WARNING: EpgParser received negative stop time (%1), fixing to start+3600").arg(end));
        end = start + kDefaultLengthSeconds;
    }
    EpgProg programme;
    programme.title = title.trimmed();
    programme.description = description.trimmed();
    programme.start = start;
    programme.end = end > start ? end : start + kDefaultLengthSeconds;
    return programme;
}

}  // namespace korvid
