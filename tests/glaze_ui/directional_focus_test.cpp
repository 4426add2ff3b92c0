/*
 * Presses arrow and OK keys in a shown window and checks where focus ends up, what was activated
 * and what was scrolled into view. Each fixture builds a page in SetUp, makes it the navigator's
 * home and shows the window. A test then gives focus to one widget, presses keys through the
 * harness and reads the focused widget back. Small controls defined between the tests stand for
 * widgets that handle activation or arrows themselves.
 */
#include "glaze/ui/directional_focus.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/navigator.h"
#include "tests/support/window_harness.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using korvid::test::WindowHarness;

// A page in three columns:
//   b00  b01  | s02
//   b10  t11  | s12      t11 is a text field; s02..s22 sit in a focus scope of their own
//   b20  b21  | s22
class ThreeColumns : public testing::Test {
protected:
    WindowHarness window;
    // Starts without a parent. The view's layout adopts it in SetUp, and from then on it is
    // deleted along with the view.
    QWidget* page = new QWidget;
    std::map<std::string, QWidget*> widgets;

    void SetUp() override
    {
        auto* row = new QHBoxLayout(page);
        auto* grid = new QGridLayout;
        // Stretch 2 for the two grid columns against 1 for the scope leaves the three columns
        // about equally wide.
        row->addLayout(grid, 2);
        auto* scope = new QWidget;
        scope->setObjectName(QStringLiteral("scope"));
        glaze::focus_scope::mark(scope);
        auto* scopeColumn = new QVBoxLayout(scope);
        // Without this the scope's default margins would push its buttons out of line with the
        // grid rows, and the cases that move right within a row rely on that alignment.
        scopeColumn->setContentsMargins(0, 0, 0, 0);
        row->addWidget(scope, 1);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 2; ++c) {
                const std::string name = "b" + std::to_string(r) + std::to_string(c);
                // The cast gives the conditional a common type: QLineEdit* and QPushButton* do not
                // convert to each other, but both convert to QWidget*.
                QWidget* cell = (r == 1 && c == 1) ? static_cast<QWidget*>(new QLineEdit)
                                                   : new QPushButton(QString::fromStdString(name));
                // Set explicitly because a button's default policy depends on the platform's
                // style.
                cell->setFocusPolicy(Qt::StrongFocus);
                grid->addWidget(cell, r, c);
                // The cell at row 1, column 1 is filed as "t11" although its computed name is
                // "b11", so looking up "b11" finds nothing.
                widgets[r == 1 && c == 1 ? "t11" : name] = cell;
            }
            const std::string name = "s" + std::to_string(r) + "2";
            auto* cell = new QPushButton(QString::fromStdString(name));
            cell->setFocusPolicy(Qt::StrongFocus);
            scopeColumn->addWidget(cell);
            widgets[name] = cell;
        }
        auto* column = new QVBoxLayout(&window.view);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window.kit().navigator().setHome(page);
        window.show();
    }

    // Finds the name by comparing pointers. Focus on a widget outside the map, or no focus at all,
    // gives "(none)", which matches no case and so shows up clearly in a failure.
    std::string focusedName() const
    {
        for (const auto& [name, widget] : widgets) {
            if (widget == window.focused())
                return name;
        }
        return "(none)";
    }
};

// One key press: the widget that has focus before it and the one expected to have it afterwards.
// Equal names mean that focus must stay. The name becomes part of the test's name, so it must be
// unique in the suite and made of letters, digits or underscores.
struct MoveCase {
    const char* name;
    const char* from;
    Qt::Key key;
    const char* to;
};

class ArrowMoves : public ThreeColumns, public testing::WithParamInterface<MoveCase> {};

TEST_P(ArrowMoves, FocusGoesToTheGeometricNeighbour)
{
    // at() throws on a misspelt name, where operator[] would add a null widget and hand it on.
    widgets.at(GetParam().from)->setFocus();
    // Proves the starting point first. Otherwise a case that expects focus to stay could fail or
    // pass for reasons that have nothing to do with the key.
    ASSERT_EQ(focusedName(), GetParam().from);
    window.press(GetParam().key);
    EXPECT_EQ(focusedName(), GetParam().to);
}

// The cases fix three rules. A text field is passed over: Down from b01 has t11 right beneath it
// but lands on b21. A scope can be entered from outside, as from b01 to s02, but an arrow does not
// lead out of it, so Left on s12 stays although b10 lies in that row. At an edge with no
// neighbour, focus does not wrap round.
INSTANTIATE_TEST_SUITE_P(ThreeColumnLayout, ArrowMoves,
                         testing::Values(MoveCase{"RightToTheNextColumn", "b00", Qt::Key_Right, "b01"},
                                         MoveCase{"DownInTheSameColumn", "b00", Qt::Key_Down, "b10"},
                                         MoveCase{"LeftBack", "b21", Qt::Key_Left, "b20"},
                                         MoveCase{"DownSkipsTheTextField", "b01", Qt::Key_Down, "b21"},
                                         MoveCase{"UpSkipsTheTextField", "b21", Qt::Key_Up, "b01"},
                                         MoveCase{"RightSkipsTheTextFieldIntoTheScope", "b10", Qt::Key_Right, "s12"},
                                         MoveCase{"RightIntoTheScopeInTheSameRow", "b01", Qt::Key_Right, "s02"},
                                         MoveCase{"LeftStaysInsideTheScope", "s12", Qt::Key_Left, "s12"},
                                         MoveCase{"DownInsideTheScope", "s02", Qt::Key_Down, "s12"},
                                         MoveCase{"DownAtTheScopesEndStays", "s22", Qt::Key_Down, "s22"},
                                         MoveCase{"UpAtTheTopStays", "b00", Qt::Key_Up, "b00"},
                                         MoveCase{"LeftAtTheEdgeStays", "b10", Qt::Key_Left, "b10"}),
                         [](const testing::TestParamInfo<MoveCase>& row) { return std::string(row.param.name); });

TEST_F(ThreeColumns, ATextFieldKeepsItsArrowsForTheCaret)
{
    auto* field = static_cast<QLineEdit*>(widgets.at("t11"));
    field->setText(QStringLiteral("abc"));
    field->setFocus();
    // With the caret behind the last of three letters, Left has room to move, so the field uses
    // the key itself: the caret goes from 3 to 2 and focus stays.
    field->setCursorPosition(3);
    window.press(Qt::Key_Left);
    EXPECT_EQ(focusedName(), "t11");
    EXPECT_EQ(field->cursorPosition(), 2);
}

// The clicks expected after exactly one press of the key; 0 marks a key that must not activate.
struct ActivationCase {
    const char* name;
    Qt::Key key;
    int clicks;
};

class Activation : public ThreeColumns, public testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, OnlyOkKeysActivateTheFocusedButton)
{
    // The downcast holds because SetUp makes a text field only for t11; b20 is a push button.
    auto* button = static_cast<QPushButton*>(widgets.at("b20"));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    button->setFocus();
    window.press(GetParam().key);
    EXPECT_EQ(clicks, GetParam().clicks);
}

INSTANTIATE_TEST_SUITE_P(Keys, Activation,
                         testing::Values(ActivationCase{"Return", Qt::Key_Return, 1},
                                         ActivationCase{"Enter", Qt::Key_Enter, 1},
                                         ActivationCase{"RemoteSelect", Qt::Key_Select, 1},
                                         ActivationCase{"Escape", Qt::Key_Escape, 0}),
                         [](const testing::TestParamInfo<ActivationCase>& row) { return std::string(row.param.name); });

// A control of a screen's own kind that Return activates.
class Tile : public QWidget, public glaze::Activatable {
public:
    Tile() { setFocusPolicy(Qt::StrongFocus); }
    void activate() override { ++activations; }
    int activations = 0;
};

TEST_F(ThreeColumns, ReturnActivatesAnActivatableControl)
{
    auto* tile = new Tile;
    // The page's own layout is the outer row, so the tile becomes a further column to the right of
    // the scope.
    page->layout()->addWidget(tile);
    window.advance(0);  // a widget added to a shown layout shows on the next event round
    tile->setFocus();
    window.press(Qt::Key_Return);
    EXPECT_EQ(tile->activations, 1);
}

// A list-like control that uses Down itself (until its last row) and leaves other keys.
class Rows : public QWidget {
public:
    Rows() { setFocusPolicy(Qt::StrongFocus); }
    int row = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Row stops at 2: two presses take it from 0 to 2, and a third falls through to the base
        // class. Returning early leaves the event accepted, so it ends here, while QWidget's
        // handler ignores it and lets it travel on to the parent.
        if (event->key() == Qt::Key_Down && row < 2) {
            ++row;
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

TEST_F(ThreeColumns, AnArrowTheFocusedControlHandlesStaysWithIt)
{
    auto* rows = new Rows;
    // The cast is needed because insertWidget belongs to box layouts, not to QLayout. Index 0 puts
    // the control left of the grid, which gives Right somewhere to go.
    static_cast<QHBoxLayout*>(page->layout())->insertWidget(0, rows);
    window.advance(0);
    rows->setFocus();
    window.press(Qt::Key_Down);
    window.press(Qt::Key_Down);
    EXPECT_EQ(rows->row, 2);
    EXPECT_EQ(window.focused(), rows);
    // At its last row the control leaves Down, and focus traversal takes it.
    window.press(Qt::Key_Right);
    // Asks just that focus has left the control, not which widget received it.
    EXPECT_NE(window.focused(), rows);
}

TEST_F(ThreeColumns, ArrowsStayInsideADialogOverThePage)
{
    auto* dialog = new QWidget;
    auto* column = new QVBoxLayout(dialog);
    auto* no = new QPushButton(QStringLiteral("No"));
    auto* yes = new QPushButton(QStringLiteral("Yes"));
    column->addWidget(no);
    column->addWidget(yes);
    window.kit().navigator().pushDialogRoute(dialog);
    // No setFocus call comes before this: pushing the route is what puts focus on the dialog's
    // first button.
    EXPECT_EQ(window.focused(), no);
    window.press(Qt::Key_Down);
    EXPECT_EQ(window.focused(), yes);
    // Yes is the last button in a single column, so none of these three keys has a target within
    // the dialog. Focus must stay rather than reach the page's buttons underneath.
    window.press(Qt::Key_Down);
    window.press(Qt::Key_Left);
    window.press(Qt::Key_Right);
    EXPECT_EQ(window.focused(), yes);
}

// A column taller than its scroll area, inside an outer scroll area: a close button on top, a long text, then two
// buttons side by side. Scroll areas leave arrows to the window, as a details dialog does.
class ScrolledColumn : public testing::Test {
protected:
    WindowHarness window;
    QScrollArea* outer = new QScrollArea;
    QScrollArea* inner = new QScrollArea;
    QPushButton* close = new QPushButton(QStringLiteral("Close"));
    QPushButton* resume = new QPushButton(QStringLiteral("Resume"));
    QPushButton* play = new QPushButton(QStringLiteral("Play"));

    void SetUp() override
    {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(close);
        auto* text = new QWidget;
        // More than twice the view's height of 400, so the buttons below the text start out of
        // sight.
        text->setFixedHeight(900);
        column->addWidget(text);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(resume);
        buttons->addWidget(play);
        column->addLayout(buttons);
        // The content already has its layout at this point; QScrollArea needs that order for the
        // content to show properly. The area also takes ownership of the widget.
        inner->setWidget(content);
        inner->setWidgetResizable(true);
        // Three times the height of the view, so the outer area has to scroll as well before the
        // lower buttons can be seen.
        inner->setFixedHeight(1200);
        auto* holder = new QWidget;
        auto* holderColumn = new QVBoxLayout(holder);
        holderColumn->addWidget(inner);
        outer->setWidget(holder);
        outer->setWidgetResizable(true);
        // Scroll areas accept focus by default and could then take it in place of the buttons.
        for (QScrollArea* area : {outer, inner})
            area->setFocusPolicy(Qt::NoFocus);
        auto* page = new QWidget;
        auto* pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(0, 0, 0, 0);
        pageColumn->addWidget(outer);
        auto* viewColumn = new QVBoxLayout(&window.view);
        viewColumn->setContentsMargins(0, 0, 0, 0);
        viewColumn->addWidget(page);
        window.kit().navigator().setHome(page);
        window.view.resize(640, 400);
        window.show();
    }

    // Whether `widget` lies wholly in the visible part of the window.
    bool inView(const QWidget* widget) const
    {
        // Both rectangles are put into the view's coordinates, since widget and viewports have
        // different parents and could not be compared otherwise.
        const QRect place(widget->mapTo(&window.view, QPoint(0, 0)), widget->size());
        // Starts with the whole view and is cut down by each viewport in turn. A widget that is
        // even partly clipped by one of them counts as not in view.
        QRect visible = window.view.rect();
        for (const QWidget* area : {outer->viewport(), inner->viewport()})
            visible &= QRect(area->mapTo(&window.view, QPoint(0, 0)), area->size());
        return visible.contains(place);
    }
};

TEST_F(ScrolledColumn, AnArrowScrollsTheFocusedControlIntoEveryScrollArea)
{
    close->setFocus();
    window.advance(0);
    // Makes sure the button starts hidden, so that a later true result comes from the key press.
    ASSERT_FALSE(inView(resume));
    window.press(Qt::Key_Down);
    EXPECT_EQ(window.focused(), resume);
    EXPECT_TRUE(inView(resume));
    // A sideways move must leave the new button wholly visible too, not just the one reached by
    // scrolling down.
    window.press(Qt::Key_Right);
    EXPECT_EQ(window.focused(), play);
    EXPECT_TRUE(inView(play));
}

TEST_F(ScrolledColumn, AnArrowAtTheEdgeBringsTheUnseenFocusedControlIntoView)
{
    // Focus given in code, as a dialog gives its first button, leaves the scroll areas where they are.
    play->setFocus();
    window.advance(0);
    ASSERT_FALSE(inView(play));
    // Nothing lies below this button, so focus cannot move, yet the press must still scroll the
    // button into view.
    window.press(Qt::Key_Down);
    EXPECT_EQ(window.focused(), play);
    EXPECT_TRUE(inView(play));
}

}  // namespace
