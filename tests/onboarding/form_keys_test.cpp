// The forms driven by keys offscreen: focus order, the back question, the text dialogs and the delete flow.
#include "tests/onboarding/form_fixture.h"

#include "app/onboarding/form_controls.h"
#include "app/onboarding/form_text_row.h"

#include "tests/support/case_names.h"

#include <QTest>

namespace korvid::onboarding::test {
namespace {

// Drives the source forms purely by keys, the way a remote or keyboard would. tap sends each key
// to whichever widget holds the focus, so one call may reach a form row and the next a button of a
// dialog that has just opened. The forms write into the maps of f.forms, and saved sources live in
// f.globals and its preferences file, which the tests read back. After a key that answers a
// dialog, tests wait with f.settle, because the form's flow resumes asynchronously.
class FormKeys : public testing::Test {
protected:
    QWidget* focused() const { return QApplication::focusWidget(); }
    // The focus is looked up afresh for each key, since the previous one may have moved it. The
    // assertion returns from this helper only; the calling test carries on with a recorded
    // failure.
    void tap(Qt::Key key)
    {
        QWidget* target = focused();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
        QCoreApplication::processEvents();
    }
    // The key of the row or button holding focus ("" when none of the form's).
    QString focusedRow() const { return focused() ? focused()->objectName() : QString(); }

    // Puts the record in the live registry first and then saves, so both memory and the
    // preferences store know the source. The returned record can be passed to open() to edit that
    // source.
    ProviderDetails storeOne(const QString& name, bool m3u)
    {
        ProviderDetails record = m3u ? m3uRecord(name, QStringLiteral("http://127.0.0.1:9/a.m3u"))
                                     : xtreamRecord(name, QStringLiteral("http://127.0.0.1:9/"));
        putProvider(f.globals.pds, record);
        EXPECT_TRUE(f.globals.saveProviderDetails());
        return record;
    }

    // GoogleTest builds a new FormKeys for each test, so each one starts with its own window,
    // empty registry and counters at zero.
    FormFixture f;
};

TEST_F(FormKeys, UpAndDownWalkTheRowsAndLeftRightTheButtons)
{
    storeOne(QStringLiteral("Panel"), false);
    // Opened with a stored record so that the form is in editing mode; an empty add form has no
    // "delete" button to walk to.
    f.open<AddXstream>(f.globals.pds.find(QStringLiteral("Panel"))->details);
    EXPECT_EQ(focusedRow(), QStringLiteral("name")) << "the first autofocus row starts with focus";
    // The button line is a single stop for Down: after "enabled" it lands on "save", and the other
    // two buttons are then reached sideways with Right.
    const QStringList down{QStringLiteral("url"),         QStringLiteral("username"),     QStringLiteral("password"),
                           QStringLiteral("isM3u8"),      QStringLiteral("isVodEnabled"), QStringLiteral("epgEnabled"),
                           QStringLiteral("filterAdult"), QStringLiteral("enabled"),      QStringLiteral("save")};
    for (const QString& row : down) {
        tap(Qt::Key_Down);
        EXPECT_EQ(focusedRow(), row);
    }
    tap(Qt::Key_Right);
    EXPECT_EQ(focusedRow(), QStringLiteral("test"));
    tap(Qt::Key_Right);
    EXPECT_EQ(focusedRow(), QStringLiteral("delete"));
    tap(Qt::Key_Left);
    tap(Qt::Key_Left);
    EXPECT_EQ(focusedRow(), QStringLiteral("save"));
    tap(Qt::Key_Up);
    EXPECT_EQ(focusedRow(), QStringLiteral("enabled"));
    auto* enabled = qobject_cast<FormCheckRow*>(focused());
    ASSERT_NE(enabled, nullptr);
    tap(Qt::Key_Return);
    EXPECT_FALSE(enabled->isChecked());
    // The model holds checkbox states as text, so the key press has to show up both in the widget
    // and as the string "false".
    EXPECT_EQ(valueOf(f.forms->xstreamAddMap, QStringLiteral("enabled")), QStringLiteral("false"));
}

TEST_F(FormKeys, BackAlwaysAsksAndNoKeepsTheForm)
{
    ProviderForm* form = f.open<AddXstream>();
    tap(Qt::Key_Escape);
    ASSERT_NE(f.topAlert(), nullptr);
    // "No" has the focus when the question opens, so a hasty second key press keeps the form.
    EXPECT_EQ(qobject_cast<QPushButton*>(focused())->text(), QStringLiteral("No"));
    tap(Qt::Key_Return);
    // While the alert is on top, topForm() is null because the cast to ProviderForm fails. Getting
    // the same pointer back shows that the dialog has closed and that the form was not rebuilt.
    f.settle([&] { return f.topForm() == form; });
    EXPECT_EQ(f.topForm(), form);
    EXPECT_EQ(focusedRow(), QStringLiteral("name"));

    tap(Qt::Key_Escape);
    ASSERT_NE(f.topAlert(), nullptr);
    tap(Qt::Key_Right);
    tap(Qt::Key_Return);  // "Yes"
    f.settle([&] { return f.topForm() == nullptr; });
    EXPECT_EQ(f.topForm(), nullptr) << "Yes leaves through the main screen";
}

// The form opens with the focus on "name", so the first Return opens that row's dialog. Accepting
// has to update the shared map and the row's shown text; cancelling after typing "XYZ" has to
// leave "Panel" in the map.
TEST_F(FormKeys, TheTextDialogSetsTheValueAndACancelKeepsIt)
{
    ProviderForm* form = f.open<AddXstream>();
    tap(Qt::Key_Return);
    ASSERT_NE(f.dialogField(), nullptr);
    QTest::keyClicks(f.dialogField(), QStringLiteral("Panel"));
    tap(Qt::Key_Return);
    f.settle([&] { return f.topForm() == form; });
    EXPECT_EQ(valueOf(f.forms->xstreamAddMap, QStringLiteral("name")), QStringLiteral("Panel"));
    EXPECT_EQ(qobject_cast<FormTextRow*>(form->row(QStringLiteral("name")))->shownValue(), QStringLiteral("Panel"));

    tap(Qt::Key_Return);
    ASSERT_NE(f.dialogField(), nullptr);
    QTest::keyClicks(f.dialogField(), QStringLiteral("XYZ"));
    tap(Qt::Key_Down);  // onto the buttons: CANCEL first
    tap(Qt::Key_Return);
    f.settle([&] { return f.topForm() == form; });
    EXPECT_EQ(valueOf(f.forms->xstreamAddMap, QStringLiteral("name")), QStringLiteral("Panel"));
}

TEST_F(FormKeys, ThePasswordDialogObscuresTyping)
{
    f.open<AddXstream>();
    // Three steps down from "name": "url", "username", "password".
    for (int i = 0; i < 3; ++i)
        tap(Qt::Key_Down);
    EXPECT_EQ(focusedRow(), QStringLiteral("password"));
    tap(Qt::Key_Return);
    ASSERT_NE(f.dialogField(), nullptr);
    EXPECT_EQ(f.dialogField()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(f.dialogField(), QStringLiteral("pw"));
    tap(Qt::Key_Return);
    f.settle([&] { return f.topAlert() == nullptr; });
    // The row shows eight stars whatever the length, here for the two letters "pw", so the display
    // does not give away how long the password is.
    EXPECT_EQ(qobject_cast<FormTextRow*>(f.topForm()->row(QStringLiteral("password")))->shownValue(),
              QStringLiteral("********"));
}

struct DeleteCase {
    const char* name;
    bool m3u;
};

// FormKeys already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FormDelete : public FormKeys, public testing::WithParamInterface<DeleteCase> {};

// Runs the delete question twice on one form, first cancelled and then confirmed, for both kinds
// of form. The second source, "Kept", shows that only the named one is removed.
TEST_P(FormDelete, AsksWithCancelFirstAndOkRemovesTheSource)
{
    const bool m3u = GetParam().m3u;
    const ProviderDetails record = storeOne(QStringLiteral("Gone"), m3u);
    storeOne(QStringLiteral("Kept"), m3u);
    // The two open calls return different pointer types, and the conditional operator needs a
    // common one, hence the casts to the base class.
    ProviderForm* form = m3u ? static_cast<ProviderForm*>(f.open<AddM3U>(record))
                             : static_cast<ProviderForm*>(f.open<AddXstream>(record));
    // Focus is set directly because the two forms need not have the same number of rows above the
    // button.
    form->row(QStringLiteral("delete"))->setFocus();
    tap(Qt::Key_Return);
    ASSERT_NE(f.topAlert(), nullptr);
    EXPECT_EQ(qobject_cast<QPushButton*>(focused())->text(), QStringLiteral("Cancel"));
    tap(Qt::Key_Return);
    f.settle([&] { return f.topForm() == form; });
    EXPECT_TRUE(f.globals.pds.contains(QStringLiteral("Gone"))) << "Cancel keeps it";

    form->row(QStringLiteral("delete"))->setFocus();
    tap(Qt::Key_Return);
    ASSERT_NE(f.topAlert(), nullptr);
    tap(Qt::Key_Right);
    tap(Qt::Key_Return);  // "OK"
    f.settle([&] { return f.toasts.contains(QStringLiteral("Deleted Gone, now refreshing data.")); });
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("Deleted Gone, now refreshing data.")));
    // The source must be gone from the live registry and also from the file, which
    // storedRegistry() reads back through a second store after flushing.
    EXPECT_EQ(f.storedNames(), QStringList{QStringLiteral("Kept")});
    EXPECT_FALSE(f.storedRegistry().contains(QStringLiteral("Gone")));
    EXPECT_EQ(f.refreshes, 1);
    // From here the two forms part: the M3U form closes by itself, while the Xtream form asks the
    // exit question and stays open after "No".
    if (m3u) {
        f.settle([&] { return f.topForm() == nullptr; });
        EXPECT_EQ(f.topForm(), nullptr) << "the M3U form closes";
    } else {
        f.settle([&] { return f.topAlert() != nullptr; });
        ASSERT_NE(f.topAlert(), nullptr) << "the Xtream form asks the exit question";
        tap(Qt::Key_Return);  // "No"
        f.settle([&] { return f.topForm() == form; });
        EXPECT_EQ(f.topForm(), form) << "No keeps the form of the deleted source";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FormDelete,
                         testing::Values(DeleteCase{"M3uForm", true}, DeleteCase{"XtreamForm", false}),
                         korvid::test::CaseName());

TEST_F(FormKeys, DeleteShowsOnlyWhileEditing)
{
    ProviderForm* add = f.open<AddXstream>();
    EXPECT_EQ(add->row(QStringLiteral("delete")), nullptr);
    ProviderForm* edit = f.open<AddXstream>(storeOne(QStringLiteral("Panel"), false));
    ASSERT_NE(edit->row(QStringLiteral("delete")), nullptr);
    EXPECT_TRUE(edit->row(QStringLiteral("delete"))->isVisible());
}

// The values belong to each window's SourceForms. With one shared map, either the second form
// would show "Mine" or opening it would have cleared the first window's value, and one of the two
// checks would fail.
TEST_F(FormKeys, TwoWindowsKeepTheirOwnFormValues)
{
    FormFixture other;
    f.open<AddXstream>();
    setValue(f.forms->xstreamAddMap, QStringLiteral("name"), QStringLiteral("Mine"));
    other.open<AddXstream>();
    EXPECT_EQ(valueOf(other.forms->xstreamAddMap, QStringLiteral("name")), QString());
    EXPECT_EQ(valueOf(f.forms->xstreamAddMap, QStringLiteral("name")), QStringLiteral("Mine"));
}

}  // namespace
}  // namespace korvid::onboarding::test
