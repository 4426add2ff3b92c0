// The TV's question before an import replaces the web password and the Plex sign-in: keys answer it, and no answer
// within a minute on the window's clock keeps the current ones.
#include "app/web_panel/secrets_prompt.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "tests/support/case_names.h"
#include "tests/support/window_harness.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvid::web_panel::test {
namespace {

// Hands the coroutine's result to the test. The optional stays empty until the question is
// answered, which tells "no answer yet" from "keep". Clock and answer are held by reference across
// the suspension, so both must outlive the task.
QCoro::Task<> ask(QWidget* context, const glaze::Clock& clock, std::optional<bool>& answer)
{
    answer = co_await askToReplaceSecrets(context, clock);
}

struct PromptCase {
    const char* name;
    std::vector<Qt::Key> keys;
    // Time to let pass on the window's clock after the keys; 0 leaves the clock alone.
    std::int64_t waitMs;
    bool replace;
};

class SecretsPrompt : public testing::TestWithParam<PromptCase>, public korvid::test::WindowHarness {};

TEST_P(SecretsPrompt, AnswersAsTheUserOrTheClockDecides)
{
    auto* home = new QWidget(&view);
    home->resize(view.size());
    kit().navigator().setHome(home);
    show();
    std::optional<bool> answer;
    glaze::startGuarded(ask(home, clock, answer), {});
    // Depth 2 is the home page plus the question. Keys pressed earlier would go to the home page.
    ASSERT_TRUE(runUntil([&] { return kit().navigator().depth() == 2; }, 1000));
    for (const Qt::Key key : GetParam().keys)
        press(key);
    if (GetParam().waitMs > 0) {
        // Tests the limit to the millisecond: still no answer at waitMs - 1, then one more
        // millisecond brings it.
        advance(GetParam().waitMs - 1);
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.has_value()) << "answered before its time";
        advance(1);
    }
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }, 100));
    EXPECT_EQ(*answer, GetParam().replace);
    EXPECT_EQ(kit().navigator().depth(), 1);
}

// Return alone keeps the secrets because that button has the focus first; replacing them takes a
// deliberate move to the right.
INSTANTIATE_TEST_SUITE_P(Import, SecretsPrompt,
                         testing::Values(PromptCase{"KeepCurrentIsFocused", {Qt::Key_Return}, 0, false},
                                         PromptCase{"Replace", {Qt::Key_Right, Qt::Key_Return}, 0, true},
                                         PromptCase{"NoAnswerInAMinuteKeeps", {}, kSecretsPromptMs, false},
                                         PromptCase{"BackKeeps", {Qt::Key_Escape}, 0, false}),
                         korvid::test::CaseName());

}  // namespace
}  // namespace korvid::web_panel::test
