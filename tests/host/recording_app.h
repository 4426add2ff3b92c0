#pragma once

#include "glaze/engine/app_entry_points.h"
#include "glaze/method_channel.h"

#include <QString>

#include <memory>
#include <vector>

namespace korvid::test {

// A stand-in for the app in each window of a delegate under test: it records every call the host makes on the
// window's channel (the engine's own error reports aside) and answers null, and lets the test call the host as the app
// would.
struct RecordingApp {
    explicit RecordingApp(const glaze::EngineContext& context);
    ~RecordingApp();

    [[nodiscard]] std::vector<QString> methods() const;
    // The arguments of the last call of method; null when none came.
    [[nodiscard]] glaze::Value lastArguments(const QString& method) const;
    // Calls the host and waits for the reply.
    glaze::MethodReply call(const QString& method, glaze::Value arguments = {});

    std::int64_t engineIndex;
    glaze::MethodChannel channel;
    std::vector<glaze::MethodCall> calls;
};

// Entry points that build RecordingApps; each live one is listed by engine index.
[[nodiscard]] glaze::AppEntryPoints recordingAppEntryPoints();
// The live app of the engine with index; null once destroyed.
[[nodiscard]] RecordingApp* recordingApp(std::int64_t engineIndex);
// How many recording apps were destroyed so far in this test program.
[[nodiscard]] int destroyedRecordingApps();

}  // namespace korvid::test
