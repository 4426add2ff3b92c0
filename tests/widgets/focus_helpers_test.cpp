// The forms' shared keys: Up and Down walk the controls of the focus scope in order, passing over hidden and
// disabled ones and staying at the ends; a back key goes back once per press; held arrows are left to the window.
#include "app/widgets/focus_helpers.h"

#include "glaze/ui/focus_scope.h"
#include "tests/support/case_names.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvid::widgets {
namespace {

// A window whose form (a focus scope) holds "a", a hidden "b", a disabled "c" and "d"; a button outside the scope
// stands for the page around the form.
struct FormWindow {
    FormWindow()
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QPushButton(QStringLiteral("outside"), &window));
        auto* rows = new QVBoxLayout(form);
        for (const char* name : {"a", "b", "c", "d"}) {
            auto* control = new QPushButton(QString::fromUtf8(name), form);
            control->setObjectName(QString::fromUtf8(name));
            rows->addWidget(control);
        }
        column->addWidget(form);
        glaze::focus_scope::mark(form);
        window.show();
        QApplication::setActiveWindow(&window);
        control("b")->hide();
        control("c")->setEnabled(false);
    }
    QWidget* control(const char* name) const { return form->findChild<QWidget*>(QString::fromUtf8(name)); }
    QString focused() const { return window.focusWidget() ? window.focusWidget()->objectName() : QString(); }
    bool press(Qt::Key key, bool autoRepeat = false)
    {
        const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        return focus_helpers::handleStandardKeyEvents(event, *form, [this] { ++backs; });
    }

    QWidget window;
    QWidget* form = new QWidget(&window);
    int backs = 0;
};

struct FormKeyRow {
    const char* name;
    const char* from;  // "" for no focus in the form
    Qt::Key key;
    bool autoRepeat;
    bool handled;
    const char* to;
    int backs;
};

class FormKeys : public testing::TestWithParam<FormKeyRow> {};

TEST_P(FormKeys, FollowTheTable)
{
    const FormKeyRow& row = GetParam();
    FormWindow w;
    if (*row.from)
        w.control(row.from)->setFocus();
    EXPECT_EQ(w.press(row.key, row.autoRepeat), row.handled);
    EXPECT_EQ(w.focused(), QString::fromUtf8(row.to));
    EXPECT_EQ(w.backs, row.backs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormKeys,
    testing::Values(FormKeyRow{"DownPassesHiddenAndDisabled", "a", Qt::Key_Down, false, true, "d", 0},
                    FormKeyRow{"UpPassesThemBack", "d", Qt::Key_Up, false, true, "a", 0},
                    FormKeyRow{"DownStaysAtTheLast", "d", Qt::Key_Down, false, true, "d", 0},
                    FormKeyRow{"UpStaysAtTheFirst", "a", Qt::Key_Up, false, true, "a", 0},
                    FormKeyRow{"FromOutsideTheFirst", "", Qt::Key_Up, false, true, "a", 0},
                    FormKeyRow{"EscapeGoesBack", "d", Qt::Key_Escape, false, true, "d", 1},
                    FormKeyRow{"BackspaceGoesBack", "a", Qt::Key_Backspace, false, true, "a", 1},
                    FormKeyRow{"AHeldBackKeyGoesBackOnce", "a", Qt::Key_Escape, true, true, "a", 0},
                    FormKeyRow{"HeldArrowsAreLeftToTheWindow", "a", Qt::Key_Down, true, false, "a", 0},
                    FormKeyRow{"OtherKeysAreNotTaken", "a", Qt::Key_Left, false, false, "a", 0}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::widgets
