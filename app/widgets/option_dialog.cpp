/*
 * Builds a modal list of choices with a closing button and pushes it as a dialog route. Rows,
 * button and Back key all end in the same close function, which removes that route. The panel is
 * marked as a focus scope, and that is where the rows' arrow keys find their neighbours, the
 * closing button among them.
 */
#include "app/widgets/option_dialog.h"

#include "app/widgets/focusable_dialog_option.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace korvid::widgets {

namespace {

// The dialog's panel: black at 87 %; Back closes it.
class OptionPanel final : public QWidget {
public:
    explicit OptionPanel(std::function<void()> close) : _close(std::move(close)) { glaze::focus_scope::mark(this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), glaze::Theme::of(this).colours().dialogScrim);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (glaze::isBackKey(*event, this)) {
            _close();
            return;
        }
        event->ignore();
    }

private:
    std::function<void()> _close;
};

}  // namespace

glaze::Route* showOptionDialog(glaze::Navigator& navigator, const QString& title, std::vector<DialogOption> options,
                               const QString& closeLabel, const QString& objectPrefix, QSize maxSize)
{
    // The close function is needed before the route exists, so its copies share this slot, which
    // is filled in after the push. Both pointers turn null when their object is deleted, which
    // makes a late call do nothing.
    auto route = std::make_shared<QPointer<glaze::Route>>();
    auto close = [navigator = QPointer<glaze::Navigator>(&navigator), route] {
        if (navigator && *route)
            navigator->removeRoute(*route);
    };
    auto* panel = new OptionPanel(close);
    panel->setObjectName(objectPrefix);
    panel->setMaximumSize(maxSize);
    auto* outer = new QVBoxLayout(panel);
    auto* heading = new QLabel(title, panel);
    heading->setTextFormat(Qt::PlainText);  // titles name sources and channels
    heading->setObjectName(objectPrefix + QStringLiteral("Title"));
    outer->addWidget(heading);
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    FocusableDialogOption* first = nullptr;
    for (DialogOption& option : options) {
        // The dialog's route is removed before the action runs, so a page or dialog the action
        // opens does not land on top of this one. Only the callback is moved out of the option;
        // its title and icon are still read below.
        auto chosen = [close, action = std::move(option.onSelected)] {
            close();
            if (action)
                action();
        };
        // `first` is still null while the first row is built, so that row alone gets the autofocus
        // flag.
        auto* row = new FocusableDialogOption(option.title, option.icon, chosen, first == nullptr, list);
        first = first ? first : row;
        column->addWidget(row);
    }
    scroll->setWidget(list);
    // The options lie on the panel's own scrim.
    scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which switches the background fill of its widget on.
    list->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* cancel = new QPushButton(closeLabel, panel);
    cancel->setObjectName(objectPrefix + QStringLiteral("Cancel"));
    // With the panel as context, the connection ends when the panel is deleted.
    QObject::connect(cancel, &QPushButton::clicked, panel, close);
    outer->addWidget(cancel, 0, Qt::AlignRight);
    // The panel is not in the window yet, so the theme is taken from the navigator's view.
    const glaze::Theme& theme = glaze::Theme::of(navigator.view());
    theme.apply(heading, glaze::ThemeElement::Title);
    theme.apply(cancel, glaze::ThemeElement::Button);
    // Minimum and maximum width are now equal: a maxSize of 400 by 600 gives a panel 400 wide and
    // at most 600 high, and a longer list scrolls.
    panel->setMinimumWidth(maxSize.width());
    *route = navigator.pushDialogRoute(panel, glaze::DialogOptions{.barrierDismissible = true, .barrierColour = {}},
                                       objectPrefix);
    // Focus is set after the push because the panel has no parent before it. Without options there
    // is no row to focus.
    if (first)
        first->setFocus(Qt::OtherFocusReason);
    return *route;
}

}  // namespace korvid::widgets
