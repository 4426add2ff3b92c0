/*
 * Shows a modal list of entries and gives the chosen one to the awaiting caller. The panel is
 * pushed as a dialog route, and the coroutine waits for that route's result. Choosing a row or
 * pressing a back key goes through the panel's answer, which removes the route and passes the
 * result on; an invalid QVariant stands for no choice.
 */
#include "app/settings/selection_dialog.h"

#include "app/widgets/focusable_dialog_option.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvid::settings {

namespace {

constexpr int kDialogWidth = 420;
constexpr int kDialogHeight = 520;

// The dialog's panel; answering pops its route with the chosen entry.
class SelectionPanel final : public QWidget {
public:
    SelectionPanel()
    {
        setObjectName(QStringLiteral("SelectionDialog"));
        glaze::focus_scope::mark(this);
    }

    void answer(const QVariant& result)
    {
        glaze::Navigator* navigator = glaze::Navigator::of(this);
        // A panel without a navigator or a route is left alone, so an answer given then has no
        // effect.
        if (glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr)
            navigator->removeRoute(route, result);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), glaze::Theme::of(this).colours().dialogScrim);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (glaze::isBackKey(*event, this)) {
            // The empty braces make an invalid QVariant, which showSelectionDialog turns into
            // nullopt.
            answer({});
            return;
        }
        event->ignore();
    }
};

}  // namespace

QCoro::Task<std::optional<QString>> showSelectionDialog(QWidget* context, QString title, QStringList entries,
                                                        QString current)
{
    glaze::Navigator* navigator = context ? glaze::Navigator::of(context) : nullptr;
    // With no context, or none that leads to a navigator, the caller gets the same nullopt as for
    // a dismissed dialog.
    if (!navigator)
        co_return std::nullopt;
    auto* panel = new SelectionPanel;
    panel->setFixedWidth(kDialogWidth);
    panel->setMaximumHeight(kDialogHeight);
    auto* outer = new QVBoxLayout(panel);
    auto* heading = new QLabel(title, panel);
    // Plain text keeps a title that contains markup from being rendered as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setObjectName(QStringLiteral("SelectionDialogTitle"));
    glaze::Theme::of(navigator->view()).apply(heading, glaze::ThemeElement::Title);
    outer->addWidget(heading);
    auto* scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    QPointer<SelectionPanel> guard(panel);
    widgets::FocusableDialogOption* focused = nullptr;
    for (const QString& entry : entries) {
        const bool isCurrent = entry == current;
        auto* row = new widgets::FocusableDialogOption(
            entry, {},
            [guard, entry] {
                // The guard turns null when the panel is destroyed, so a row's callback that runs
                // late does nothing.
                if (guard)
                    guard->answer(entry);
            },
            isCurrent, list);
        // The first row is the fallback and a matching one overrides it: with A, B, C and current
        // B, `focused` goes from A to B. Without a match it stays on A, and with duplicates the
        // last match wins.
        if (isCurrent || !focused)
            focused = row;
        column->addWidget(row);
    }
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    outer->addWidget(scroll);
    glaze::Route* route =
        navigator->pushDialogRoute(panel, glaze::DialogOptions{.barrierDismissible = true, .barrierColour = {}});
    // With no entries there is no row to focus. Otherwise the row is also scrolled into view, as a
    // long list may put it beyond the dialog's limited height.
    if (focused) {
        focused->setFocus(Qt::OtherFocusReason);
        scroll->ensureWidgetVisible(focused);
    }
    const QVariant result = co_await glaze::Navigator::result(route);
    // Validity is tested rather than the text, so an entry that is an empty string still counts as
    // a choice.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

}  // namespace korvid::settings
