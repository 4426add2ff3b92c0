#pragma once

#include "app/catalogue/catalogue_record.h"
#include "app/catalogue/compute_moved.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/sources/xstream_utils.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// How the catalogue reads an Xtream source's list replies: the worker's fresh downloads and the replies the
// cache-first start finds on disk go through these same steps, so both give the same records.

namespace korvid {

// The text of a list reply's stored file, gunzipped. Pool thread; throws when the file cannot be read.
QByteArray storedReplyText(const QString& path);

// Runs `parse` on a pool thread with its own log (masking the secrets `origin` masks, through its own copy) and
// category-name cache, as every background computation has its own copies of them. None when the parse marked
// the reply as a whole unreadable.
template <typename Result>
QCoro::Task<std::optional<Result>> parseOffThread(const Logger& origin, const glaze::Clock& clock,
                                                  std::function<Result(XtreamParseContext&)> parse)
{
    const glaze::Clock* clockPtr = &clock;
    CredentialMask mask = origin.credentialMask() ? *origin.credentialMask() : CredentialMask();
    auto job = [clockPtr, mask = std::move(mask), parse = std::move(parse)]() -> std::optional<Result> {
        Logger logger(*clockPtr);
        logger.setCredentialMask(&mask);
        CategoryNameCache names(&logger);
        XtreamParseContext context{logger, names};
        Result result = parse(context);
        if (context.replyUnreadable)
            return std::nullopt;
        return result;
    };
    auto task = computeMoved(std::move(job));
    co_return co_await std::move(task);
}

// What one kind's lists are called in the lines settleXtreamPart logs.
struct XtreamPartLabels {
    QString items;           // "Live Channels", ...
    QString categoryFilter;  // "adult live categories", ...
    QString itemFilter;      // "adult live channels", ...
};

// Drops the categories whose name matches the adult pattern; logs how many went.
void filterAdultCategories(const Logger& log, CategoryNameCache& names, const QString& source, CategoryTable& cats,
                           CategoryKind kind, const QString& filterLabel);

// One kind's categories and items as the catalogue keeps them: items without a listed category gathered under
// "Uncategorized", then, with the source's adult filter on, adult categories, their items and adult items
// dropped. Either may be absent (its reply did not come or could not be read); items whose categories are absent
// cannot be filtered and are left out when the filter is on.
template <typename T>
void settleXtreamPart(const Logger& log, CategoryNameCache& names, const QString& source, bool adultFilter,
                      CategoryKind kind, const XtreamPartLabels& labels, std::optional<CategoryTable>& cats,
                      std::optional<CategoryLists<T>>& lists);

}  // namespace korvid
