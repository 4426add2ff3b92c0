// The device check behind the guide's menu button: what the host's answer to "checkOS" makes of the system text
// and of the menu button, and what is logged.
#include "app/widgets/device_check.h"

#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace korvid::util {
namespace {

// One answer the host may give to "checkOS", with the system text, menu button and log line
// expected from it.
struct DeviceCase {
    const char* name;
    std::function<void(glaze::MethodResult&)> answer;  // empty: the host has no handler at all
    QString system;
    bool menuButton;
    const char* logged;  // a line the check must write
};

class DeviceCheck : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceCheck, TheHostsSystemTextDecidesTheMenuButton)
{
    const DeviceCase& c = GetParam();
    glaze::VirtualClock clock;
    const Logger log(clock);
    // Joins an app end and a host end in memory. Both channels must carry the same name for a call
    // from one to reach the handler of the other.
    glaze::LinkedMessengers pipe;
    const QString name = QStringLiteral("org.korvid.player/communicate");
    glaze::MethodChannel host(pipe.host(), name);
    glaze::MethodChannel channel(pipe.app(), name);
    // Filled only when the handler runs, so the check at the end also proves that the host was
    // really asked.
    std::optional<glaze::Value> arguments;
    if (c.answer) {
        host.setMethodCallHandler([&](const glaze::MethodCall& call, glaze::MethodResult result) {
            if (call.method == u"checkOS") {
                arguments = call.arguments;
                c.answer(result);
            } else {
                result.notImplemented();
            }
        });
    }
    // Capturing starts before the first check because the logger's lines are read back from
    // standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(test::runTask(checkOs(channel, log)), c.system);
    EXPECT_EQ(test::runTask(hasUsableHamburgerButton(channel, log)), c.menuButton);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find(c.logged), std::string::npos) << output;
    // This line is expected in the failing cases too, where the system text is empty and nothing
    // follows the colon.
    EXPECT_NE(output.find("Device running on: " + c.system.toStdString()), std::string::npos) << output;
    if (c.answer) {
        // The call carries a fixed map with the single entry "a" to "b"; the host must receive it
        // unchanged.
        EXPECT_EQ(arguments, glaze::Value(glaze::ValueMap{{QStringLiteral("a"), QStringLiteral("b")}}));
    }
}

// Failures of every kind here end in an empty text and no menu button, and are logged instead of
// reaching the caller. A number such as 7 is not turned into text. Matching heeds case: "Amazon
// Fire OS 7" and "AFTNS" give the button, while "amazon" does not.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeviceCheck,
    testing::Values(
        DeviceCase{"NoHandler", {}, QString(), false, "exception: checkOS is not implemented by the host"},
        DeviceCase{"AnswerWithoutAValue", [](glaze::MethodResult& r) { r.success(); }, QString(), false,
                   "exception: checkOS answered without a text"},
        DeviceCase{"AnswerThatIsNoText", [](glaze::MethodResult& r) { r.success(glaze::Value(7)); }, QString(), false,
                   "exception: checkOS answered without a text"},
        DeviceCase{"Error", [](glaze::MethodResult& r) { r.error(QStringLiteral("BUSY"), QStringLiteral("not now")); },
                   QString(), false, "exception: BUSY: not now"},
        DeviceCase{"Desktop", [](glaze::MethodResult& r) { r.success(QStringLiteral("Linux 6.1")); },
                   QStringLiteral("Linux 6.1"), false, "Device running on: Linux 6.1"},
        DeviceCase{"AmazonDevice", [](glaze::MethodResult& r) { r.success(QStringLiteral("Amazon Fire OS 7")); },
                   QStringLiteral("Amazon Fire OS 7"), true, "Device running on: Amazon Fire OS 7"},
        DeviceCase{"StickModel", [](glaze::MethodResult& r) { r.success(QStringLiteral("AFTNS")); },
                   QStringLiteral("AFTNS"), true, "Device running on: AFTNS"},
        DeviceCase{"NameInLowerCase", [](glaze::MethodResult& r) { r.success(QStringLiteral("amazon")); },
                   QStringLiteral("amazon"), false, "Device running on: amazon"}),
    test::CaseName());

}  // namespace
}  // namespace korvid::util
