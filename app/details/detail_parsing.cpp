/*
 * Helpers that turn raw movie details into values for the page: one parses a reply file away from
 * the calling thread, the others format a date, a position or a rating and keep no state.
 */
#include "app/details/detail_parsing.h"

#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/util/time_format.h"
#include "app/sources/xstream_utils.h"
#include "glaze/compute.h"

#include <QRegularExpression>

#include <chrono>

namespace korvid::details {

QCoro::Task<std::optional<XVodInfo>> parseVodInfoFile(const Logger& origin, const glaze::Clock& clock, QString path)
{
    // The job runs on another thread, so it gets its own copy of the mask and does not touch
    // `origin`. The clock is passed as a pointer and must outlive the job.
    const glaze::Clock* clockPtr = &clock;
    CredentialMask mask = origin.credentialMask() ? *origin.credentialMask() : CredentialMask();
    auto job = [clockPtr, mask = std::move(mask), path = std::move(path)]() -> std::optional<XVodInfo> {
        Logger logger(*clockPtr);
        logger.setCredentialMask(&mask);
        CategoryNameCache names(&logger);
        XtreamParseContext context{logger, names};
        return XStreamUtils::parseVodInfoFromFile(context, path);
    };
    co_return co_await glaze::compute(std::move(job));
}

std::optional<int> releaseYear(const QString& releaseDate)
{
    // The match may sit inside a longer run of digits: "20190412" and "12/04/2019" both give 2019.
    const QRegularExpression fourDigits(QStringLiteral("\\d{4}"));
    const QRegularExpressionMatch match = fourDigits.match(releaseDate);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0).toInt();
}

QString resumeTime(qint64 positionMs)
{
    return util::formatDuration(std::chrono::milliseconds(positionMs));
}

QString ratingText(double rating)
{
    // For 7.5, one digit gives "8", which reads back as another number; two digits give "7.5" and
    // end the search.
    QString text = QString::number(rating, 'g', 17);
    // The shortest form that reads back as the same number.
    for (int precision = 1; precision <= 17; ++precision) {
        const QString candidate = QString::number(rating, 'g', precision);
        if (candidate.toDouble() == rating) {
            text = candidate;
            break;
        }
    }
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

}  // namespace korvid::details
