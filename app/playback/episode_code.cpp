/*
 * Finds a season and episode code in a title and splits off the series name before it.
 */
#include "app/playback/episode_code.h"

#include <QRegularExpression>

namespace korvid::playback {

namespace {

qint64 numberOr(const QString& digits, qint64 fallback)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : fallback;
}

}  // namespace

std::optional<EpisodeCode> readEpisodeCode(const QString& title)
{
    static const QRegularExpression code(QStringLiteral("S(\\d+)E(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = code.match(title);
    if (!match.hasMatch())
        return std::nullopt;
    QString before = title.left(match.capturedStart()).trimmed();
    // One separator is removed at most: "Show -- S01E02" leaves "Show -". A title that starts with
    // the code gives an empty name.
    if (before.endsWith(u'-') || before.endsWith(u':'))
        before = before.chopped(1).trimmed();
    return EpisodeCode{numberOr(match.captured(1), -1), numberOr(match.captured(2), -1), before};
}

}  // namespace korvid::playback
