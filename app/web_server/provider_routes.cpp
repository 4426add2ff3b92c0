/*
 * Answers the calls that list sources, show one source, and read or replace a source's hidden
 * categories and channels. Sources go out through publicRecord, which strips their secrets.
 * Filters go out through filtersJson, so reading and updating give the same shape. An update is
 * parsed by two strict readers that throw on the first wrong value, and the save happens only
 * after both have finished.
 */
#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "app/web_server/provider_records.h"

namespace korvid::web {
namespace {

Json filtersJson(const QStringList& categories, const filters::ChannelMap& channels)
{
    // Starting from an explicit array and object makes a source without filters answer [] and {}
    // rather than null, so a client can loop over them without a test.
    Json names = Json::array();
    for (const QString& name : categories)
        names.push_back(name.toStdString());
    Json hidden = Json::object();
    for (const auto& [categoryId, ids] : channels)
        hidden[categoryId.toStdString()] = ids;
    return Json{{"hiddenCategories", std::move(names)}, {"hiddenChannels", std::move(hidden)}};
}

// A list of category names; null clears it.
QStringList readHiddenCategories(const Json& value)
{
    QStringList names;
    if (value.is_null())
        return names;
    if (!value.is_array())
        throw TypeError("\"hiddenCategories\" is not a list of names");
    for (const Json& name : value) {
        // One bad entry refuses the whole list; skipping it would store a shorter list than the
        // client sent.
        if (!name.is_string())
            throw TypeError("\"hiddenCategories\" holds a value that is not a name");
        names << qs(name.get<std::string>());
    }
    return names;
}

// Category id -> list of integer stream ids; null clears it.
filters::ChannelMap readHiddenChannels(const Json& value)
{
    filters::ChannelMap channels;
    if (value.is_null())
        return channels;
    if (!value.is_object())
        throw TypeError("\"hiddenChannels\" is not a map of categories");
    for (const auto& [categoryId, ids] : value.items()) {
        if (!ids.is_array())
            throw TypeError("\"hiddenChannels\" holds a category that is not a list");
        // The entry is made before its ids are read, so {"7": []} gives category 7 with an empty
        // list instead of dropping the category.
        std::vector<qint64>& list = channels[qs(categoryId)];
        for (const Json& id : ids) {
            // The test is on the JSON kind, not the value: 12 passes, while 12.0 and "12" are
            // refused.
            if (!id.is_number_integer())
                throw TypeError("\"hiddenChannels\" holds a stream id that is not an integer");
            list.push_back(id.get<qint64>());
        }
    }
    return channels;
}

}  // namespace

ApiReply listProviders(ApiContext& context, const ApiRequest&, const QStringList&)
{
    // An object keyed by source name, so an empty registry answers {} and not null.
    Json providers = Json::object();
    for (const auto& [name, provider] : context.globals.pds)
        providers[name.toStdString()] = publicRecord(context.globals, provider.details);
    return {200, Json{{"success", true}, {"providers", std::move(providers)}}};
}

ApiReply getProvider(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    const Provider* provider = context.globals.pds.find(captures.at(0));
    if (!provider)
        return errorReply(404, "Provider not found");
    return {200, Json{{"success", true}, {"provider", publicRecord(context.globals, provider->details)}}};
}

ApiReply getFilters(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    const QString& source = captures.at(0);
    // The source is not looked up in the registry, so this call has no 404, unlike updateFilters.
    Json answer{{"success", true}, {"providerName", source.toStdString()}};
    answer.update(filtersJson(filters::hiddenCategoryNames(context.globals.hiddenCategories, source),
                              filters::hiddenChannelMap(context.globals.hiddenChannels, source)));
    return {200, std::move(answer)};
}

// Checks the whole body before anything is written, then stores both filters of the source as the TV's filter
// screen does; a key left out keeps what is stored. A source that does not exist gets nothing stored.
ApiReply updateFilters(ApiContext& context, const ApiRequest& request, const QStringList& captures)
{
    Globals& globals = context.globals;
    const QString& source = captures.at(0);
    if (!globals.pds.contains(source))
        return errorReply(404, "Provider not found");
    // Both start as the stored filters because the save below writes the two together. A body with
    // only "hiddenChannels" therefore writes the old categories back unchanged.
    QStringList categories = filters::hiddenCategoryNames(globals.hiddenCategories, source);
    filters::ChannelMap channels = filters::hiddenChannelMap(globals.hiddenChannels, source);
    try {
        const Json body = readJsonObject(request.body);
        // Present but null is not the same as absent: null goes to the reader, which returns an
        // empty list and so clears the filter.
        if (const auto found = body.find("hiddenCategories"); found != body.end())
            categories = readHiddenCategories(*found);
        if (const auto found = body.find("hiddenChannels"); found != body.end())
            channels = readHiddenChannels(*found);
    } catch (const std::exception& error) {
        return errorReply(400, "Invalid request", QString::fromUtf8(error.what()));
    }
    filters::saveSourceFilters(globals, source, categories, channels);
    Json answer{{"success", true}, {"message", "Filters updated successfully"}};
    // Sends back both filters as passed to the save, including one the client left out.
    answer.update(filtersJson(categories, channels));
    return {200, std::move(answer)};
}

}  // namespace korvid::web
