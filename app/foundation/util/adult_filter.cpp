/*
 * Decides whether content counts as adult, either by searching a text for a fixed pattern or by
 * reading the flag kept with a source.
 */
#include "app/foundation/util/adult_filter.h"

#include <QRegularExpression>

namespace korvid::util {

namespace {

// ASCII classes (\s, \W) as the pattern was written for: no Unicode properties.
const QRegularExpression& adultContentRegex()
{
    // Built on the first call and reused after, as compiling the pattern for each name would be
    // costly. Between the letters of a spaced "xxx" one symbol may stand, so "x - x - x" matches.
    static const QRegularExpression re(
        QStringLiteral(
            R"((?:(?:(?:x\s*[^a-zA-Z0-9]?\s*){2}x)|xxx|a\W*d\W*u\W*l\W*t|18\s*\+|porn|porno|erot|)"
            R"(family\s*stroke|west\s*coast\s*productions|twerk|banned|too\s*hot\s*for|gay|lgbt|trans|nutflix))"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

}  // namespace

bool matchesAdultContent(const std::optional<QString>& text)
{
    // An absent text never matches.
    return text && adultContentRegex().match(*text).hasMatch();
}

bool shouldFilterAdult(const ProviderDetails& details)
{
    return details.adultFilter;
}

bool shouldFilterAdultByProviderName(const ProviderRegistry& registry, const QString& providerName)
{
    const Provider* provider = registry.find(providerName);
    return provider && provider->details.adultFilter;
}

}  // namespace korvid::util
