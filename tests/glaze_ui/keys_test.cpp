/*
 * Checks two decisions about keys: whether a key means "back", given the focused widget, and
 * whether it activates a control, given what Space does there. Both functions are called directly
 * with the values of a table row, so no window is shown and no event is delivered. The small
 * factory functions supply the widgets that the back-key rows need.
 */
#include "glaze/ui/keys.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <functional>
#include <memory>

namespace glaze {
namespace {

struct BackKeyCase {
    const char* name;
    int key;
    // A function rather than a widget, because a QWidget cannot be made before the application
    // object and test parameters may be set up earlier than that. It also keeps the row copyable
    // and gives each test a widget of its own.
    std::function<std::unique_ptr<QWidget>()> target;  // null: nothing focused
    bool back;
};

class BackKey : public testing::TestWithParam<BackKeyCase> {};

TEST_P(BackKey, MeansBackOnlyWhereItDoesNotEditText)
{
    const BackKeyCase& c = GetParam();
    // Owns the widget until the test ends, so the pointer passed below stays valid. Without a
    // factory it is null, which stands for no focus.
    const std::unique_ptr<QWidget> target = c.target ? c.target() : nullptr;
    const QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    EXPECT_EQ(isBackKey(press, target.get()), c.back);
}

std::unique_ptr<QWidget> lineEdit()
{
    return std::make_unique<QLineEdit>();
}
std::unique_ptr<QWidget> readOnlyLineEdit()
{
    auto edit = std::make_unique<QLineEdit>();
    // Same class as the plain line edit but with the opposite result for Backspace, so the
    // widget's type alone cannot settle the answer.
    edit->setReadOnly(true);
    return edit;
}
std::unique_ptr<QWidget> label()
{
    return std::make_unique<QLabel>();
}
std::unique_ptr<QWidget> plainText()
{
    return std::make_unique<QPlainTextEdit>();
}
std::unique_ptr<QWidget> spinBox()
{
    return std::make_unique<QSpinBox>();
}
// A combo box is not editable unless told to be, so there is no text for Backspace to delete.
std::unique_ptr<QWidget> fixedCombo()
{
    return std::make_unique<QComboBox>();
}

// Escape and the remote's Back key mean back even in a text field. Backspace depends on the
// target: it means back on a label, on a read-only field or with no focus, but not where it would
// delete text, which includes a spin box. The last four rows are keys that do not mean back, among
// them Delete, which is easily confused with Backspace.
INSTANTIATE_TEST_SUITE_P(Keys, BackKey,
                         testing::Values(BackKeyCase{"EscapeNoFocus", Qt::Key_Escape, nullptr, true},
                                         BackKeyCase{"EscapeInTextField", Qt::Key_Escape, lineEdit, true},
                                         BackKeyCase{"RemoteBack", Qt::Key_Back, label, true},
                                         BackKeyCase{"RemoteBackInTextField", Qt::Key_Back, lineEdit, true},
                                         BackKeyCase{"BackspaceOnLabel", Qt::Key_Backspace, label, true},
                                         BackKeyCase{"BackspaceNoFocus", Qt::Key_Backspace, nullptr, true},
                                         BackKeyCase{"BackspaceInLineEdit", Qt::Key_Backspace, lineEdit, false},
                                         BackKeyCase{"BackspaceInReadOnlyLineEdit", Qt::Key_Backspace, readOnlyLineEdit,
                                                     true},
                                         BackKeyCase{"BackspaceInTextEditor", Qt::Key_Backspace, plainText, false},
                                         BackKeyCase{"BackspaceInSpinBox", Qt::Key_Backspace, spinBox, false},
                                         BackKeyCase{"BackspaceInFixedComboBox", Qt::Key_Backspace, fixedCombo, true},
                                         BackKeyCase{"Delete", Qt::Key_Delete, label, false},
                                         BackKeyCase{"Return", Qt::Key_Return, nullptr, false},
                                         BackKeyCase{"LetterB", Qt::Key_B, nullptr, false},
                                         BackKeyCase{"Left", Qt::Key_Left, nullptr, false}),
                         korvid::test::CaseName());

// The space field says what the Space key does on the control in question. It should change the
// answer for Space itself and leave other keys alone.
struct ActivateKeyCase {
    const char* name;
    int key;
    SpaceKey space;
    bool activates;
};

class ActivateKey : public testing::TestWithParam<ActivateKeyCase> {};

TEST_P(ActivateKey, IsOkOnEveryRemoteAndSpaceOnlyWhereItPresses)
{
    const ActivateKeyCase& c = GetParam();
    EXPECT_EQ(isActivateKey(c.key, c.space), c.activates);
}

// Space appears with both settings and its answer flips from false to true. Select appears with
// both as well and stays true. Escape and Right are tried where Space activates, to show that this
// setting does not let other keys through.
INSTANTIATE_TEST_SUITE_P(
    Keys, ActivateKey,
    testing::Values(ActivateKeyCase{"Return", Qt::Key_Return, SpaceKey::NotActivate, true},
                    ActivateKeyCase{"KeypadEnter", Qt::Key_Enter, SpaceKey::NotActivate, true},
                    ActivateKeyCase{"RemoteSelect", Qt::Key_Select, SpaceKey::NotActivate, true},
                    ActivateKeyCase{"RemoteSelectWhereSpacePresses", Qt::Key_Select, SpaceKey::Activates, true},
                    ActivateKeyCase{"SpaceWhereItPlays", Qt::Key_Space, SpaceKey::NotActivate, false},
                    ActivateKeyCase{"SpaceWhereItPresses", Qt::Key_Space, SpaceKey::Activates, true},
                    ActivateKeyCase{"Escape", Qt::Key_Escape, SpaceKey::Activates, false},
                    ActivateKeyCase{"Right", Qt::Key_Right, SpaceKey::Activates, false},
                    ActivateKeyCase{"LetterS", Qt::Key_S, SpaceKey::NotActivate, false}),
    korvid::test::CaseName());

}  // namespace
}  // namespace glaze
