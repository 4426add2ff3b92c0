#include "app/foundation/globals.h"
#include "app/foundation/stored_json.h"
#include "app/web_server/api_routes.h"
#include "app/plex_client/plex_provider_registry.h"
#include "app/web_server/transfer_document.h"
#include "glaze/preferences.h"

namespace korvid::web {
namespace {

const QString kPlexTokenPreference = QStringLiteral("plex.auth.token");

// What an import changes, as it was, so a failed save puts it all back.
struct Configuration {
    ProviderRegistry sources;
    AppSettings settings;
    Json hiddenCategories;
    Json hiddenChannels;
    QString plexToken;

    static Configuration of(Globals& globals)
    {
        return {globals.pds, globals.settings, globals.hiddenCategories, globals.hiddenChannels,
                globals.prefs().getString(kPlexTokenPreference)};
    }

    // Into memory and the store; the store's writes go to the file in one flush, through the registry's save.
    bool apply(Globals& globals) const
    {
        globals.settings = settings;
        globals.hiddenCategories = hiddenCategories;
        globals.hiddenChannels = hiddenChannels;
        globals.saveAppSettings();
        updateStoredJson(globals.prefs(), QStringLiteral("hidden_categories"), Json::object(),
                         [&](Json& stored) { stored = hiddenCategories; });
        updateStoredJson(globals.prefs(), QStringLiteral("hidden_channels"), Json::object(),
                         [&](Json& stored) { stored = hiddenChannels; });
        if (plexToken.isEmpty())
            globals.prefs().remove(kPlexTokenPreference);
        else
            globals.prefs().setString(kPlexTokenPreference, plexToken);
        globals.pds = sources;
        return globals.saveProviderDetails();
    }
};

bool changesSecrets(const ImportPlan& plan, const Configuration& now)
{
    return plan.settings.webServerPassword != now.settings.webServerPassword ||
           (plan.plexToken && *plan.plexToken != now.plexToken);
}

plex::PlexProviderRegistry* plexServersOf(const ApiContext& context)
{
    return context.sources ? context.sources->plexServers : nullptr;
}

// The linked servers' records carry their access tokens, so a document that would change them is a secret change.
QCoro::Task<bool> changesPlexServers(plex::PlexProviderRegistry* registry, const ImportPlan& plan)
{
    if (!registry || !plan.plexServers)
        co_return false;
    co_await registry->ensureInitialized();
    co_return !sameServers(*plan.plexServers, registry->entries());
}

}  // namespace

QCoro::Task<ApiReply> exportData(ApiContext& context, ApiRequest)
{
    std::vector<plex::PlexProviderEntry> plexServers;
    if (plex::PlexProviderRegistry* registry = plexServersOf(context)) {
        co_await context.inWindow(registry->ensureInitialized());
        plexServers = registry->entries();
    }
    context.globals.logger().logI(
        QStringLiteral("LocalWebServer: Exporting data with providers, filters, and app settings"));
    co_return ApiReply{200, exportDocument(context.globals, plexServers)};
}

// The whole document is checked before anything changes; a new web password, Plex sign-in or set of linked Plex
// servers is taken only when the user says so on the TV (never after the prompt's time-out); then everything is
// stored at once, the Plex servers through their registry's own step of the store.
QCoro::Task<ApiReply> importData(ApiContext& context, ApiRequest request)
{
    Globals& globals = context.globals;
    ImportPlan plan;
    try {
        plan = readImport(readJsonObject(request.body), globals.settings);
    } catch (const std::exception& error) {
        globals.logger().logE(QStringLiteral("LocalWebServer: Error importing data: ") +
                              QString::fromUtf8(error.what()));
        co_return errorReply(400, "Invalid import data", QString::fromUtf8(error.what()));
    }
    const Configuration before = Configuration::of(globals);
    const bool plexServersChange = co_await context.inWindow(changesPlexServers(plexServersOf(context), plan));
    bool secretsApplied = false;
    if ((changesSecrets(plan, before) || plexServersChange) && context.sources &&
        context.sources->confirmSecretsReplace)
        secretsApplied = co_await context.inWindow(context.sources->confirmSecretsReplace());

    // Re-read after the prompt: the TV may have changed things while it waited.
    Configuration next = Configuration::of(globals);
    const QString keptPassword = next.settings.webServerPassword;
    next.settings = plan.settings;
    if (!secretsApplied) {
        next.settings.webServerPassword = keptPassword;
    } else if (plan.plexToken) {
        next.plexToken = *plan.plexToken;
    }
    if (plan.hiddenCategories)
        next.hiddenCategories = *plan.hiddenCategories;
    if (plan.hiddenChannels)
        next.hiddenChannels = *plan.hiddenChannels;
    for (const ProviderDetails& details : plan.sources)
        next.sources.insertOrAssign(details.name, Provider{details});
    const Configuration current = Configuration::of(globals);
    if (!next.apply(globals)) {
        current.apply(globals);
        co_return errorReply(500, "Could not save",
                             QStringLiteral("The configuration could not be written to the preferences"));
    }
    for (const ProviderDetails& details : plan.sources)
        globals.emptyProviderData(details.name);
    std::size_t plexServersImported = 0;
    if (plex::PlexProviderRegistry* registry = plexServersOf(context);
        registry && plan.plexServers && (secretsApplied || !plexServersChange)) {
        registry->importEntries(*plan.plexServers);
        plexServersImported = plan.plexServers->size();
    }
    if (plan.hadSettings)
        globals.logger().logI(QStringLiteral("LocalWebServer: Imported app settings"));
    co_return ApiReply{200, Json{{"success", true},
                                 {"message", "Data imported successfully"},
                                 {"providersImported", plan.sources.size()},
                                 {"appSettingsImported", plan.hadSettings},
                                 {"plexServersImported", plexServersImported},
                                 {"secretsApplied", secretsApplied}}};
}

}  // namespace korvid::web
