// The one key routing of the two-button prompts (the exit question and both next-episode offers), driven by keys
// on the focused button as the user presses them: each row is a prompt's keys and a script of presses with the
// choice after each and the answer at the end.
#include "app/widgets/prompt_button.h"
#include "app/widgets/two_button_prompt.h"
#include "tests/support/kit_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <optional>
#include <vector>

namespace korvid::widgets {
namespace {

// `byBack` separates two ways to the same index: Enter on the first button gives {0, false}, while
// a back key gives {0, true} wherever the choice stands.
struct Answer {
    int index = 0;
    bool byBack = false;
    bool operator==(const Answer&) const = default;
};

// Keeps every answer in a list instead of the latest one, so that a second answer shows up as a
// second entry.
class Prompt final : public TwoButtonPrompt {
public:
    Prompt(Keys keys, QWidget* parent) : TwoButtonPrompt(keys, parent)
    {
        auto* column = new QVBoxLayout(this);
        // The order of the buttons gives their index: "Cancel" is 0, the answer a back key gives,
        // and "Go" is 1.
        addButtons(new PromptButton(QStringLiteral("Cancel"), glaze::ThemeElement::DeclineButton, this),
                   new PromptButton(QStringLiteral("Go"), glaze::ThemeElement::AcceptButton, this), column);
    }
    std::vector<Answer> answers;

protected:
    void onAnswer(int index, bool byBack) override { answers.push_back({index, byBack}); }
};

// The exit question opens on 0, lets Space answer and keeps keys it has no use for. The offer
// below opens on 1 and leaves the other settings at their defaults, which let such keys pass.
constexpr TwoButtonPrompt::Keys kExitKeys{
    .firstChoice = 0, .space = glaze::SpaceKey::Activates, .holdsOtherKeys = true};
constexpr TwoButtonPrompt::Keys kOfferKeys{.firstChoice = 1};

struct Press {
    Qt::Key key;
    int chosenAfter;
};

// `answer` is the only answer expected by the end of the presses; without a value, the prompt must
// still be open then.
struct Script {
    const char* name;
    TwoButtonPrompt::Keys keys;
    std::vector<Press> presses;
    std::optional<Answer> answer;
};

class PromptKeys : public testing::TestWithParam<Script>, protected test::KitWindow {
protected:
    PromptKeys() { showAt(QSize(600, 400)); }
};

TEST_P(PromptKeys, ChooseAndAnswerOnce)
{
    const Script& script = GetParam();
    auto* prompt = new Prompt(script.keys, home);
    prompt->show();
    // Lets the pending show and focus events run before the first focus check.
    QApplication::processEvents();
    ASSERT_EQ(focused(), prompt->button(script.keys.firstChoice)) << "focus starts on the first choice";
    for (const Press& press : script.presses) {
        key(press.key);
        EXPECT_EQ(prompt->chosen(), press.chosenAfter) << QTest::toString(press.key);
        // Focus is compared only while the prompt is unanswered. The choice is compared after
        // every press, since it may still move once the answer is given.
        if (prompt->answers.empty()) {
            EXPECT_EQ(focused(), prompt->button(prompt->chosen())) << "focus follows the choice";
        }
    }
    if (!script.answer) {
        EXPECT_TRUE(prompt->answers.empty());
        return;
    }
    // The last row relies on this count: its first Return answers 1, Left then moves the choice to
    // 0, and the second Return must not add {0, false}.
    ASSERT_EQ(prompt->answers.size(), 1U) << "answered once";
    EXPECT_EQ(prompt->answers.front(), *script.answer);
}

// In "ExitBackAnswersNoFromYes", Right moves the choice to 1 and Escape leaves it there, yet the
// answer is {0, true}: a back key answers the first button without choosing it.
INSTANTIATE_TEST_SUITE_P(
    Table, PromptKeys,
    testing::Values(
        Script{"ExitOpensOnNoAndEnterAnswersIt", kExitKeys, {{Qt::Key_Return, 0}}, Answer{0, false}},
        Script{"ExitRightThenEnterAnswersYes", kExitKeys, {{Qt::Key_Right, 1}, {Qt::Key_Return, 1}}, Answer{1, false}},
        Script{"ExitSpaceAnswersTheChosen", kExitKeys, {{Qt::Key_Right, 1}, {Qt::Key_Space, 1}}, Answer{1, false}},
        Script{"ExitBackAnswersNoFromYes", kExitKeys, {{Qt::Key_Right, 1}, {Qt::Key_Escape, 1}}, Answer{0, true}},
        Script{"ExitOtherKeysDoNothing", kExitKeys, {{Qt::Key_Up, 0}, {Qt::Key_A, 0}}, std::nullopt},
        Script{"OfferOpensOnPlayNowAndEnterAnswersIt", kOfferKeys, {{Qt::Key_Enter, 1}}, Answer{1, false}},
        Script{"OfferLeftThenEnterCancels", kOfferKeys, {{Qt::Key_Left, 0}, {Qt::Key_Return, 0}}, Answer{0, false}},
        Script{"OfferBackCancels", kOfferKeys, {{Qt::Key_Escape, 1}}, Answer{0, true}},
        Script{"OfferKeysAfterTheAnswerDoNothing",
               kOfferKeys,
               {{Qt::Key_Return, 1}, {Qt::Key_Left, 0}, {Qt::Key_Return, 0}},
               Answer{1, false}}),
    [](const testing::TestParamInfo<Script>& row) { return std::string(row.param.name); });

// Keys the prompt does not use go on to the window from an offer over the video, and stop at the exit question;
// repeats never act.
TEST(PromptKeysPassing, OtherKeysAndRepeatsGoOnOnlyFromAnOffer)
{
    test::KitWindow window;
    window.showAt(QSize(600, 400));
    for (const auto& [keys, held] : {std::pair{kExitKeys, true}, std::pair{kOfferKeys, false}}) {
        Prompt prompt(keys, window.home);
        // A key event starts out accepted, and one that a widget ignores is offered to its parents
        // in turn. It ends unaccepted only if the prompt let it go and nothing above took it.
        QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        QCoreApplication::sendEvent(&prompt, &other);
        EXPECT_EQ(other.isAccepted(), held);
        // The last argument marks the press as a repeat of a held key. A fresh Escape would answer
        // the prompt, so the empty list below shows that the repeat alone was disregarded.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&prompt, &repeat);
        EXPECT_EQ(repeat.isAccepted(), held);
        EXPECT_TRUE(prompt.answers.empty()) << "a repeat does not answer";
    }
}

// The chosen button of a dialog's text buttons is drawn apart from the other, whichever has the keys, and the looks
// swap with the choice.
TEST(PromptLooks, TheChosenDialogButtonIsDrawnApart)
{
    class DialogPrompt final : public TwoButtonPrompt {
    public:
        explicit DialogPrompt(QWidget* parent) : TwoButtonPrompt(kExitKeys, parent)
        {
            auto* column = new QVBoxLayout(this);
            addButtons(PromptButton::dialogButton(QStringLiteral("No"), this),
                       PromptButton::dialogButton(QStringLiteral("Yes"), this), column);
        }

    protected:
        void onAnswer(int, bool) override {}
    };
    test::KitWindow window;
    window.showAt(QSize(600, 400));
    DialogPrompt prompt(window.home);
    prompt.show();
    QApplication::processEvents();
    // Reads one pixel of the drawn button, 4 from its left edge at half height, to compare the two
    // faces by colour.
    const auto face = [&](int index) {
        QWidget* button = prompt.button(index);
        return button->grab().toImage().pixel(4, button->height() / 2);
    };
    // The prompt opens on button 0, so this is the chosen look. After Right the two colours must
    // have changed places exactly, not merely differ.
    const QRgb chosen = face(0);
    const QRgb other = face(1);
    EXPECT_NE(chosen, other);
    window.key(Qt::Key_Right);
    EXPECT_EQ(face(1), chosen);
    EXPECT_EQ(face(0), other);
}

TEST(PromptClicks, AClickAnswersItsButton)
{
    test::KitWindow window;
    window.showAt(QSize(600, 400));
    Prompt prompt(kOfferKeys, window.home);
    prompt.show();
    // The offer opens with 1 chosen, so an answer of 0 can come only from the button clicked. The
    // second click falls on the other button after the answer and must add nothing.
    QTest::mouseClick(prompt.button(0), Qt::LeftButton);
    QTest::mouseClick(prompt.button(1), Qt::LeftButton);
    ASSERT_EQ(prompt.answers.size(), 1U);
    EXPECT_EQ(prompt.answers.front(), (Answer{0, false}));
}

}  // namespace
}  // namespace korvid::widgets
