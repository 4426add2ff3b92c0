// Media made once and shared by every test process: never made twice at once, never handed out half made.
#include "tests/peers/generated_media.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace korvid::peers {
namespace {

namespace fs = std::filesystem;

// A recipe no earlier run has made.
std::string freshRecipe(const char* what)
{
    // Finished folders outlive the process, so a fixed recipe would be found ready on the next run
    // and never made. The process id separates parallel runs, and the clock separates calls and
    // later reuse of an id.
    return std::string(what) + " " + std::to_string(::getpid()) + " " +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(GeneratedMedia, CallersAskingTogetherWaitForOneMakingAndGetItsWholeFolder)
{
    const std::string recipe = freshRecipe("together");
    // Atomic because either thread may be the one that runs the making.
    std::atomic<int> makes = 0;
    const auto make = [&makes](const std::string& folder) {
        ++makes;
        std::ofstream(folder + "/first.ts") << "first";
        // The second caller arrives while the files are still being written.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fs::create_directories(folder + "/hls");
        std::ofstream(folder + "/hls/index.m3u8") << "#EXTM3U";
    };
    std::string seenByOther;
    // Each call opens the lock file itself, and flock treats separate opens as rivals, so the lock
    // holds between two threads as it does between processes.
    std::thread other([&] { seenByOther = madeOnce(recipe, make); });
    const std::string seen = madeOnce(recipe, make);
    // After the join, seenByOther can be read without a lock.
    other.join();

    EXPECT_EQ(makes, 1);
    EXPECT_EQ(seen, seenByOther);
    EXPECT_TRUE(fs::exists(seen + "/hls/index.m3u8"));
    EXPECT_EQ(madeOnce(recipe, make), seen);
    EXPECT_EQ(makes, 1) << "a finished recipe is never made again";

    const fs::path copy = seen + ".copy";
    fs::create_directories(copy);
    copyTree(seen, copy.string());
    // Opening the copy for writing truncates it; were it a link, the shared file read next would
    // have changed too.
    std::ofstream(copy / "first.ts") << "changed by a test";
    std::ifstream shared(seen + "/first.ts");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(shared), {}), "first") << "a copy is not a link";
    EXPECT_TRUE(fs::exists(copy / "hls/index.m3u8"));
    fs::remove_all(copy);
    fs::remove_all(seen);
}

TEST(GeneratedMedia, AFailedMakingLeavesNothingAndTheNextCallerMakesItAnew)
{
    const std::string recipe = freshRecipe("failing");
    EXPECT_THROW(madeOnce(recipe,
                          [](const std::string& folder) {
                              // A file is written before the throw so that there is something to
                              // clean up, which the check for half.ts below relies on.
                              std::ofstream(folder + "/half.ts") << "half";
                              throw std::runtime_error("ffmpeg failed");
                          }),
                 std::runtime_error);
    const std::string made = madeOnce(recipe, [](const std::string& folder) { std::ofstream(folder + "/whole.ts"); });
    EXPECT_TRUE(fs::exists(made + "/whole.ts"));
    EXPECT_FALSE(fs::exists(made + "/half.ts"));
    fs::remove_all(made);
}

}  // namespace
}  // namespace korvid::peers
