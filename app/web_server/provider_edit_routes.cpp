/*
 * Handles the calls that create, change, delete and reload a source. The first three change the
 * registry in memory, save it, and put back a copy taken beforehand if the save fails, so a
 * success reply is sent only for a change that was stored. That copy has to be made before the
 * first change. Bad input is answered with 400 before the registry is touched, and an unknown name
 * with 404. Replies show a source only through publicRecord, not as raw details.
 */
#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"
#include "app/web_server/api_routes.h"
#include "app/web_server/provider_records.h"

namespace korvid::web {
namespace {

ApiReply invalidRequest(const Logger& log, const char* doing, const std::exception& error)
{
    log.logE(
        QStringLiteral("LocalWebServer: Error %1: %2").arg(QLatin1StringView(doing), QString::fromUtf8(error.what())));
    return errorReply(400, "Invalid request", QString::fromUtf8(error.what()));
}

ApiReply couldNotSave()
{
    return errorReply(500, "Could not save", QStringLiteral("The sources could not be written to the preferences"));
}

// A failed save is not a success: the registry goes back to what it was, and the client is told. The restored
// registry is saved again, so the store's pending write (retried later) holds it and not the refused change.
void restoreRegistry(Globals& globals, ProviderRegistry before)
{
    globals.pds = std::move(before);
    globals.saveProviderDetails();
}

// Gives nothing when the save worked and the finished error reply when it did not, so a caller
// just returns what it gets. The registry passed in must be the one from before the caller's
// change.
std::optional<ApiReply> saveOrRestore(Globals& globals, ProviderRegistry before)
{
    if (globals.saveProviderDetails())
        return std::nullopt;
    restoreRegistry(globals, std::move(before));
    return couldNotSave();
}

}  // namespace

ApiReply createProvider(ApiContext& context, const ApiRequest& request, const QStringList&)
{
    Globals& globals = context.globals;
    ProviderDetails details;
    try {
        const Json body = readJsonObject(request.body);
        const auto name = body.find("n");
        // Absent, null and "" all count as no name. A name of another kind, such as 5, passes this
        // test and makes newSourceDetails throw, which gives the "Invalid request" reply instead.
        if (name == body.end() || name->is_null() || (name->is_string() && name->get<std::string>().empty()))
            return errorReply(400, "Provider name is required");
        details = newSourceDetails(body);
        if (!isAcceptableSourceName(details.name))
            throw FormatError("the name has control characters or more than 200 characters");
    } catch (const std::exception& error) {
        return invalidRequest(globals.logger(), "creating provider", error);
    }
    if (globals.pds.find(details.name))
        return errorReply(400, "Provider already exists", QStringLiteral("A provider with this name already exists"));
    ProviderRegistry before = globals.pds;
    const QString name = details.name;
    globals.pds.insertOrAssign(name, Provider{details});
    globals.emptyProviderData(name);
    if (auto failed = saveOrRestore(globals, std::move(before)))
        return *failed;
    return {201, Json{{"success", true},
                      {"message", "Provider created successfully"},
                      {"provider", publicRecord(globals, details)}}};
}

ApiReply updateProvider(ApiContext& context, const ApiRequest& request, const QStringList& captures)
{
    Globals& globals = context.globals;
    Provider* provider = globals.pds.find(captures.at(0));
    if (!provider)
        return errorReply(404, "Provider not found");
    // A copy takes the changes, so a body that turns out bad leaves the stored source alone.
    ProviderDetails updated = provider->details;
    try {
        applySourceUpdate(updated, readJsonObject(request.body));
    } catch (const std::exception& error) {
        return invalidRequest(globals.logger(), "updating provider", error);
    }
    ProviderRegistry before = globals.pds;
    // The pointer leads into the registry, which a failed save replaces as a whole, so nothing
    // after the save may use it; the reply is built from the local copy.
    provider->details = updated;
    if (auto failed = saveOrRestore(globals, std::move(before)))
        return *failed;
    return {200, Json{{"success", true},
                      {"message", "Provider updated successfully"},
                      {"provider", publicRecord(globals, updated)}}};
}

// The source goes with what the system keeps for it: its part of the catalogue, its cached files and both of its
// stored filters.
QCoro::Task<ApiReply> deleteProviderRoute(ApiContext& context, ApiRequest request)
{
    Globals& globals = context.globals;
    const QString name = request.segments.at(1);
    if (!globals.pds.find(name))
        co_return errorReply(404, "Provider not found");
    ProviderRegistry before = globals.pds;
    SourceRemovalServices removal = context.sources ? context.sources->removal : SourceRemovalServices{};
    // deleteProvider itself tells whether the removal was saved, so only the restoring half of
    // saveOrRestore is needed here.
    const bool saved = co_await context.inWindow(deleteProvider(globals, name, std::move(removal)));
    if (!saved) {
        restoreRegistry(globals, std::move(before));
        co_return couldNotSave();
    }
    // Empty lists clear both filters. This comes after the save check, so a source that
    // restoreRegistry put back still has its filters.
    filters::saveSourceFilters(globals, name, {}, {});
    co_return ApiReply{200, Json{{"success", true}, {"message", "Provider deleted successfully"}}};
}

ApiReply refreshProvider(ApiContext& context, const ApiRequest&, const QStringList& captures)
{
    const QString& name = captures.at(0);
    if (!context.globals.pds.find(name))
        return errorReply(404, "Provider not found");
    if (!context.sources || !context.sources->refresh)
        return errorReply(503, "Error refreshing provider", QStringLiteral("The TV cannot load sources now"));
    context.globals.logger().logI(QStringLiteral("LocalWebServer: Starting refresh for provider: ") + name);
    // Only starts the work: no result is looked at, so the 200 below means started, not finished.
    context.sources->refresh(name);
    return {200,
            Json{{"success", true}, {"message", "Provider refresh started"}, {"providerName", name.toStdString()}}};
}

}  // namespace korvid::web
