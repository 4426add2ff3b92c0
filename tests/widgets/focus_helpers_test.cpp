// The forms' shared keys: Up and Down walk the controls of the focus scope in order, passing over hidden and
// disabled ones and staying at the ends; a back key goes back once per press; held arrows are left to the window.
// The shortcuts around a page take only what the page left, and a back key there closes the page.
#include "app/widgets/focus_helpers.h"

#include "glaze/ui/focus_scope.h"
#include "tests/support/case_names.h"
#include "tests/support/kit_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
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

// A page of the window's navigator, wrapped in the shortcuts: controls "a", "b" and the text field "t" in a column.
// The page takes Down itself while "a" has the focus (as a page drives a list of its own); a spy on the page's parent
// counts the keys that went on past the page.
class ShortcutPage final : public QWidget {
public:
    ShortcutPage()
    {
        setFocusPolicy(Qt::StrongFocus);
        auto* column = new QVBoxLayout(this);
        for (const char* name : {"a", "b"}) {
            auto* control = new QWidget(this);
            control->setObjectName(QString::fromUtf8(name));
            control->setFocusPolicy(Qt::StrongFocus);
            control->setMinimumHeight(20);
            column->addWidget(control);
        }
        auto* field = new QLineEdit(QStringLiteral("abc"), this);
        field->setObjectName(QStringLiteral("t"));
        column->addWidget(field);
        focus_helpers::createShortcutsWidget(this);
    }
    int downsTaken = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Down && focusWidget() && focusWidget()->objectName() == u"a") {
            ++downsTaken;
            return;
        }
        event->ignore();
    }
};

struct KeysPastThePage : QObject {
    explicit KeysPastThePage(QObject* pageParent) : watchedParent(pageParent) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == watchedParent && event->type() == QEvent::KeyPress)
            ++count;
        return false;
    }
    QObject* watchedParent;
    int count = 0;
};

struct ShortcutRow {
    const char* name;
    const char* from;  // the focused control; "" for the page itself
    Qt::Key key;
    bool autoRepeat;
    const char* to;    // the focused control after the key ("" when the page closed)
    int downsTaken;    // by the page itself
    bool pastThePage;  // the key went on to the page's parent
    bool pageOpen;
    const char* text;  // the text field's text after the key
};

class Shortcuts : public testing::TestWithParam<ShortcutRow> {};

TEST_P(Shortcuts, TakeWhatThePageLeaves)
{
    const ShortcutRow& row = GetParam();
    test::KitWindow window;
    window.showAt(QSize(400, 300));
    auto* page = new ShortcutPage;
    window.kit->navigator().pushPageRoute(page, QStringLiteral("Form"));
    // Before the window's own arrow keys, which take what reaches the page's parent.
    KeysPastThePage spy(page->parentWidget());
    QWidget* from = *row.from ? page->findChild<QWidget*>(QString::fromUtf8(row.from)) : page;
    from->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), from);

    QKeyEvent press(QEvent::KeyPress, row.key, Qt::NoModifier, QString(), row.autoRepeat);
    QApplication::sendEvent(from, &press);

    EXPECT_EQ(window.kit->navigator().currentRouteName() == u"Form", row.pageOpen);
    if (row.pageOpen) {
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8(row.to));
        EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("t"))->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(page->downsTaken, row.downsTaken);
    }
    EXPECT_EQ(spy.count > 0, row.pastThePage);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Shortcuts,
    testing::Values(ShortcutRow{"DownMovesOnWhereThePageLeavesIt", "b", Qt::Key_Down, false, "t", 0, false, true,
                                "abc"},
                    ShortcutRow{"UpMovesBack", "b", Qt::Key_Up, false, "a", 0, false, true, "abc"},
                    ShortcutRow{"ThePagesOwnKeyComesFirst", "a", Qt::Key_Down, false, "a", 1, false, true, "abc"},
                    ShortcutRow{"FromThePageItselfToTheFirst", "", Qt::Key_Down, false, "a", 0, false, true, "abc"},
                    ShortcutRow{"EscapeClosesThePage", "b", Qt::Key_Escape, false, "", 0, false, false, "abc"},
                    ShortcutRow{"AHeldEscapeClosesNothing", "b", Qt::Key_Escape, true, "b", 0, false, true, "abc"},
                    ShortcutRow{"BackspaceInTheFieldEdits", "t", Qt::Key_Backspace, false, "t", 0, false, true, "ab"},
                    ShortcutRow{"OtherKeysGoOnPastThePage", "b", Qt::Key_Right, false, "b", 0, true, true, "abc"}),
    korvid::test::CaseName());

}  // namespace
}  // namespace korvid::widgets
