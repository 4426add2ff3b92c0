#include "tests/host/recording_app.h"

#include "host/native_shared/native_channel.h"
#include "tests/support/test_environment.h"

#include <map>

namespace korvid::test {

namespace {

// The test program's own record of the apps it runs (the host under test keeps nothing of this kind).
std::map<std::int64_t, RecordingApp*>& liveApps()
{
    static std::map<std::int64_t, RecordingApp*> apps;
    return apps;
}

int& destroyedCount()
{
    static int count = 0;
    return count;
}

void* startApp(const glaze::EngineContext* context)
{
    return new RecordingApp(*context);
}

void destroyApp(void* app)
{
    delete static_cast<RecordingApp*>(app);
    ++destroyedCount();
}

}  // namespace

RecordingApp::RecordingApp(const glaze::EngineContext& context)
    : engineIndex(context.engineIndex), channel(*context.messenger, host::NativeChannel::method())
{
    channel.setMethodCallHandler([this](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        // The player engine reports its surroundings (no sound server here) whenever it likes; the window tests
        // look at what the host itself sends.
        if (call.method != u"onVLCError")
            calls.push_back(call);
        result.success();
    });
    liveApps()[engineIndex] = this;
}

RecordingApp::~RecordingApp()
{
    liveApps().erase(engineIndex);
}

std::vector<QString> RecordingApp::methods() const
{
    std::vector<QString> names;
    for (const glaze::MethodCall& call : calls)
        names.push_back(call.method);
    return names;
}

glaze::Value RecordingApp::lastArguments(const QString& method) const
{
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->method == method)
            return it->arguments;
    }
    return {};
}

glaze::MethodReply RecordingApp::call(const QString& method, glaze::Value arguments)
{
    return runTask(channel.call(method, std::move(arguments)));
}

glaze::AppEntryPoints recordingAppEntryPoints()
{
    return {&startApp, &destroyApp};
}

RecordingApp* recordingApp(std::int64_t engineIndex)
{
    const auto found = liveApps().find(engineIndex);
    return found != liveApps().end() ? found->second : nullptr;
}

int destroyedRecordingApps()
{
    return destroyedCount();
}

}  // namespace korvid::test
