// The forms' dialogs, driven by keys offscreen over a window with its UI kit.
#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"
#include "tests/support/kit_window.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace korvid::widgets {
namespace {

// KitWindow supplies the window, its home widget, the logger and the key and focus helpers. The
// constructor shows the window before each test, as keyboard focus needs a visible one.
class DialogsTest : public testing::Test, protected test::KitWindow {
protected:
    DialogsTest() { showAt(QSize(900, 500)); }

    // The alert box now on top, or null.
    AlertBox* topAlert() const { return top<AlertBox>(); }
};

TEST_F(DialogsTest, TextDialogEscapeUnchangedClosesWithTheInitialValue)
{
    // Empty while the dialog is open, which tells a dialog still waiting apart from one that
    // closed with an empty text. The task that fills it has to stay in scope until then.
    std::optional<QString> result;
    QCoro::Task<> run = test::storeResult(
        openTextDialog(home, logger, QStringLiteral("Name"), QStringLiteral("hint"), QStringLiteral("start"), false),
        result);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(focused())) << "the field takes focus at once";
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QStringLiteral("start"));
}

TEST_F(DialogsTest, TextDialogAfterTypingAsksBeforeDiscarding)
{
    std::optional<QString> result;
    testing::internal::CaptureStdout();
    QCoro::Task<> run = test::storeResult(
        openTextDialog(home, logger, QStringLiteral("Address"), QString(), QStringLiteral("http://a"), false), result);
    auto* field = qobject_cast<QLineEdit*>(focused());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("/user:pw@x"));
    key(Qt::Key_Backspace);  // edits: not a back key in the field
    EXPECT_EQ(field->text(), QStringLiteral("http://a/user:pw@"));

    key(Qt::Key_Escape);
    AlertBox* confirm = topAlert();
    ASSERT_NE(confirm, nullptr);
    ASSERT_EQ(focused(), confirm->button(0));
    EXPECT_EQ(confirm->button(0)->text(), QStringLiteral("No"));
    key(Qt::Key_Return);  // "No": the dialog stays with the typed text
    // The box is compared by address, so this waits until that very box is no longer on top.
    ASSERT_TRUE(test::waitUntil([&] { return topAlert() != confirm; }));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(field->text(), QStringLiteral("http://a/user:pw@"));

    // Puts focus back in the field, so that Escape goes to the text dialog and brings up a new
    // question.
    field->setFocus();
    key(Qt::Key_Escape);
    ASSERT_NE(topAlert(), nullptr);
    // Focus must have reached "No" before Right is pressed, or the key would not lead to "Yes".
    ASSERT_TRUE(test::waitUntil([&] { return topAlert() && focused() == topAlert()->button(0); }, 2000))
        << (focused() ? focused()->metaObject()->className() : "nothing focused");
    key(Qt::Key_Right);
    EXPECT_EQ(qobject_cast<QPushButton*>(focused())->text(), QStringLiteral("Yes"));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    // Discarding gives back the initial text, not the typed one and not an empty one.
    EXPECT_EQ(*result, QStringLiteral("http://a"));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_FALSE(out.contains(QStringLiteral("user:pw"))) << "typed text is never logged";
    EXPECT_TRUE(out.contains(QStringLiteral("onWillPopConfirm: true, exiting.")));
}

TEST_F(DialogsTest, TextDialogOkAndReturnGiveTheText)
{
    std::optional<QString> result;
    QCoro::Task<> run =
        test::storeResult(openTextDialog(home, logger, QStringLiteral("Password"), QString(), QString(), true), result);
    auto* field = qobject_cast<QLineEdit*>(focused());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QTest::keyClicks(field, QStringLiteral("pw1"));
    // Down leaves the field for the buttons, Right moves on to the accepting one and Return
    // presses it.
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QStringLiteral("pw1"));
}

TEST_F(DialogsTest, AlertDialogClickOutsideGivesAbsentAndButtonsGiveTheirText)
{
    // The outer optional says whether the dialog has closed, the inner one whether a button was
    // chosen.
    std::optional<std::optional<QString>> result;
    QCoro::Task<> run = test::storeResult(showAlertDialog(home), result);
    AlertBox* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(focused(), alert->button(0));
    EXPECT_EQ(alert->button(0)->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(view.window(), Qt::LeftButton, {}, QPoint(5, 5));
    // A simulated click goes straight to the widget it is given, with no search for the one under
    // the pointer. The child lying at that point therefore gets its own click, with the position
    // mapped into its coordinates.
    QWidget* under = view.childAt(5, 5);
    if (under)
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&view, QPoint(5, 5)));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);

    // Without the reset the next wait would see the first dialog's answer and end at once.
    result.reset();
    QCoro::Task<> second = test::storeResult(showAlertDialog(home), result);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::optional<QString>(QStringLiteral("OK")));
}

// A keyboard user sees which button OK answers: the alert is the theme's dark box, not the desktop's light one, the
// focused button is drawn apart from the other, and the looks swap as focus moves.
TEST_F(DialogsTest, TheFocusedButtonIsDrawnApartOnADarkBox)
{
    std::optional<std::optional<QString>> result;
    QCoro::Task<> run = test::storeResult(showAlertDialog(home), result);
    AlertBox* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(focused(), alert->button(0));
    EXPECT_LT(qGray(alert->grab().toImage().pixel(4, 4)), 96) << "a dark box";
    // Samples a point 4 in from the left edge at half height, which shows the button's fill and
    // not its label.
    const auto face = [](QWidget* button) {
        return button->grab().toImage().pixel(4, button->height() / 2);
    };
    // Both colours are taken before focus moves, so the later checks can show that the two looks
    // have changed places.
    const QRgb focusedFace = face(alert->button(0));
    const QRgb otherFace = face(alert->button(1));
    EXPECT_NE(focusedFace, otherFace);
    key(Qt::Key_Right);
    ASSERT_EQ(focused(), alert->button(1));
    EXPECT_EQ(face(alert->button(1)), focusedFace);
    EXPECT_EQ(face(alert->button(0)), otherFace);
    // Closes the alert before the test ends, so its task is not left waiting.
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
}

// A window may close while one of its dialogs waits for an answer: the wait ends at once with no answer, so
// nothing of the waiting caller is left behind.
TEST_F(DialogsTest, AWindowClosedUnderItsDialogsEndsTheirWaitsWithoutAnAnswer)
{
    // A second window of its own, held by pointer so it can be destroyed while both tasks wait.
    // The dialog logs through the fixture's logger, which outlives it.
    auto window = std::make_unique<test::KitWindow>();
    window->showAt(QSize(600, 400));
    std::optional<QString> text;
    std::optional<std::optional<QString>> alert;
    QCoro::Task<> typing = test::storeResult(
        openTextDialog(window->home, logger, QStringLiteral("Name"), QString(), QStringLiteral("start"), false), text);
    QCoro::Task<> asking = test::storeResult(showAlertDialog(window->home), alert);
    ASSERT_NE(window->top<AlertBox>(), nullptr);

    window.reset();
    // One round of events has to be enough; there is no longer wait to hide a slow ending.
    QCoreApplication::processEvents();
    ASSERT_TRUE(text.has_value());
    // The text is empty here and not "start", unlike a dialog closed with Escape, which gives its
    // initial text back.
    EXPECT_EQ(*text, QString());
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(*alert, std::nullopt);
}

}  // namespace
}  // namespace korvid::widgets
