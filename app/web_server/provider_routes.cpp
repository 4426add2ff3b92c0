#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"

namespace korvid::web {
namespace {

// A source as a signed-in page sees it: no password (only whether one is stored) and addresses with their
// credentials masked; only the export carries secrets.
Json publicRecord(Globals& globals, const ProviderDetails& details)
{
    Json record = details.toJson();
    record.erase("p");
    record["hasPassword"] = !details.password.isEmpty();
    for (const char* key : {"url", "3", "x"}) {
        const QString masked = globals.credentialMask().mask(maskCredentials(qs(record[key].get<std::string>())));
        record[key] = masked.toStdString();
    }
    return record;
}

}  // namespace

ApiReply listProviders(ApiContext& context, const ApiRequest&, const QStringList&)
{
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
    Json categories = Json::array();
    for (const QString& name : filters::hiddenCategoryNames(context.globals.hiddenCategories, source))
        categories.push_back(name.toStdString());
    Json channels = Json::object();
    for (const auto& [categoryId, ids] : filters::hiddenChannelMap(context.globals.hiddenChannels, source))
        channels[categoryId.toStdString()] = ids;
    return {200, Json{{"success", true},
                      {"providerName", source.toStdString()},
                      {"hiddenCategories", std::move(categories)},
                      {"hiddenChannels", std::move(channels)}}};
}

}  // namespace korvid::web
