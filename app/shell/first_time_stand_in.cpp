/*
 * Draws the first-run screen and moves the keyboard focus through its three stops, two cards and a
 * button. A card opens its form through the navigator found at that moment; the button runs the
 * callback given to the constructor. Keys that a card does not use climb to FirstTime, which turns
 * arrows into steps along the stop list and sends back keys to handleBackKey. The order of that
 * list is the order of travel, and the screen itself holds the focus until the first step.
 */
#include "app/shell/first_time_stand_in.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/open_forms.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::shell {

namespace {

// One way to add a source: symbol, title and description; the focused card takes the accent colour, a 2-pixel
// border and a bold title.
class ProviderCard final : public QWidget, public glaze::Activatable {
public:
    ProviderCard(QString symbol, QString title, QString description, std::function<void()> action, QWidget* parent)
        : QWidget(parent),
          _symbol(std::move(symbol)),
          _title(std::move(title)),
          _description(std::move(description)),
          _action(std::move(action))
    {
        setFocusPolicy(Qt::StrongFocus);
        // Reads the member, since the parameter of the same name has already been moved from.
        setAccessibleName(_title);
        setMinimumSize(220, 180);
    }

    // Keys and clicks both end here; a card with an empty action does nothing.
    void activate() override
    {
        if (_action)
            _action();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const glaze::Theme& theme = glaze::Theme::of(this);
        // A copy of the theme's look for the card's present state, so the focus changes below stay
        // local to this paint.
        glaze::ElementLook look = theme.look(glaze::ThemeElement::Card, glaze::Theme::stateOf(this));
        if (hasFocus()) {
            look.border = theme.colours().accent;
            look.borderWidth = 2;
        }
        // Keeps the box 2 pixels inside the widget, as much as the focused border is wide.
        theme.paintBox(painter, QRectF(rect()).adjusted(2, 2, -2, -2), look);
        // At the minimum size of 220 by 180 this leaves 188 by 148: the symbol takes rows 0 to 63,
        // the title 76 to 103, and the description has the 38 rows from 110 on. Moving one of
        // these offsets means checking the others.
        QRect area = rect().adjusted(16, 16, -16, -16);
        QFont symbolFont = look.font;
        symbolFont.setPixelSize(48);
        painter.setFont(symbolFont);
        painter.setPen(hasFocus() ? theme.colours().accent : look.foreground);
        painter.drawText(QRect(area.left(), area.top(), area.width(), 64), Qt::AlignCenter, _symbol);
        QFont titleFont = look.font;
        titleFont.setPointSize(16);
        titleFont.setBold(hasFocus());
        painter.setFont(titleFont);
        painter.setPen(look.foreground);
        painter.drawText(QRect(area.left(), area.top() + 76, area.width(), 28), Qt::AlignCenter, _title);
        QFont textFont = look.font;
        textFont.setPointSize(12);
        painter.setFont(textFont);
        painter.setPen(theme.colours().muted);
        painter.drawText(QRect(area.left(), area.top() + 110, area.width(), area.height() - 110),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _description);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // An ignored key event goes on to the parent widget; this is how arrows and back keys
        // pressed on a card reach FirstTime::keyPressEvent.
        if (!glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
            event->ignore();
            return;
        }
        // A held key activates once. Its repeats are still consumed here, so the parent does not
        // see them.
        if (!event->isAutoRepeat())
            activate();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            activate();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // The border, the symbol colour and the bold title depend on hasFocus(), so a focus change
        // needs a new paint.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

private:
    QString _symbol;
    QString _title;
    QString _description;
    std::function<void()> _action;
};

}  // namespace

FirstTime::FirstTime(App& app, std::function<void()> addProvider, QWidget* parent) : QWidget(parent), _app(app)
{
    setObjectName(QStringLiteral("FirstTime"));
    // Lets the screen hold the focus itself, which showEvent relies on.
    setFocusPolicy(Qt::StrongFocus);
    glaze::focus_scope::mark(this);
    // It paints every pixel, so the window composes it as covering the video layer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const glaze::Theme& theme = glaze::Theme::of(this);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Welcome to Korvid"), this);
    theme.apply(title, glaze::ThemeElement::Title);
    column->addWidget(title, 0, Qt::AlignCenter);
    auto* note = new QLabel(QStringLiteral("Choose one of the options below to add your IPTV provider."), this);
    theme.apply(note, glaze::ThemeElement::Caption);
    column->addWidget(note, 0, Qt::AlignCenter);
    column->addSpacing(32);

    auto* cards = new QHBoxLayout();
    cards->addStretch(1);
    // Makes a card's action from a function that pushes a form. The navigator is looked up when
    // the card is activated, because the screen need not be inside one yet while it is being
    // built; without one the card does nothing.
    auto openForm = [this](auto push) {
        return [this, push] {
            if (glaze::Navigator* navigator = glaze::Navigator::of(this))
                push(*navigator, _app.sourceForms(), std::nullopt);
        };
    };
    auto* m3u = new ProviderCard(QStringLiteral("☰"), QStringLiteral("M3U Playlist"),
                                 QStringLiteral("Add a provider using an M3U playlist URL"),
                                 openForm(&onboarding::pushAddM3U), this);
    m3u->setObjectName(QStringLiteral("FirstTimeM3U"));
    auto* xstream = new ProviderCard(QStringLiteral("☁"), QStringLiteral("XStream API"),
                                     QStringLiteral("Add a provider using XStream Codes API"),
                                     openForm(&onboarding::pushAddXstream), this);
    xstream->setObjectName(QStringLiteral("FirstTimeXStream"));
    cards->addWidget(m3u);
    cards->addSpacing(24);
    cards->addWidget(xstream);
    cards->addStretch(1);
    column->addLayout(cards);
    column->addSpacing(32);

    auto* hint = new QLabel(QStringLiteral("Use arrow keys to navigate • Press Enter/Select to choose"), this);
    theme.apply(hint, glaze::ThemeElement::Caption);
    column->addWidget(hint, 0, Qt::AlignCenter);
    auto* add = new QPushButton(QStringLiteral("Add Provider"), this);
    add->setObjectName(QStringLiteral("FirstTimeAddProvider"));
    theme.apply(add, glaze::ThemeElement::Button);
    connect(add, &QPushButton::clicked, this, [addProvider = std::move(addProvider)] {
        if (addProvider)
            addProvider();
    });
    column->addWidget(add, 0, Qt::AlignCenter);
    column->addStretch(1);
    // Left to right, then down: moveFocus steps through this order by index, 0 to 2, and expects
    // at least one entry.
    _stops = {m3u, xstream, add};
}

void FirstTime::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const glaze::Theme& theme = glaze::Theme::of(this);
    // Opaque: nothing plays behind the first-run screen.
    painter.fillRect(rect(), theme.colours().surface);
}

void FirstTime::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The screen's own focus node takes the first focus; the first Right or Down then reaches the first card.
    if (!_focusedOnce) {
        // Later shows skip this, so that a screen hidden and shown again does not take the focus
        // away from the stop the user had reached.
        _focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void FirstTime::moveFocus(int step)
{
    // The screen itself is not among the stops, so while it holds the focus a step in either
    // direction, Left and Up included, goes to the first card.
    const auto at = std::find(_stops.begin(), _stops.end(), focusWidget());
    if (at == _stops.end()) {
        _stops.front()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The sum is signed, so a step back from the first card gives -1 and a step on from the button
    // gives 3; both fail the range test and the focus stays, with no wrapping round.
    const auto index = std::distance(_stops.begin(), at) + step;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(_stops.size()))
        _stops[static_cast<std::size_t>(index)]->setFocus(Qt::OtherFocusReason);
}

void FirstTime::keyPressEvent(QKeyEvent* event)
{
    // Tested before the arrows. Repeats of a held back key are swallowed, so one press leaves one
    // screen at most.
    if (glaze::isBackKey(*event, focusWidget())) {
        if (!event->isAutoRepeat())
            handleBackKey();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            moveFocus(1);
            return;
        case Qt::Key_Left:
        case Qt::Key_Up:
            moveFocus(-1);
            return;
        default:
            // Leaves other keys to the widgets further up.
            event->ignore();
    }
}

// Tries three ways in order: remove this screen's own route, refresh the home page, or tell the
// user why Back does nothing yet.
void FirstTime::handleBackKey()
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr;
    // The home route must stay, so only a route pushed above it is removed. When this screen is
    // part of home, or has no route, the cases below decide.
    if (route && route != navigator->home()) {
        navigator->removeRoute(route);
        return;
    }
    // Going on to the home page needs both the page and at least one entry in pds; otherwise the
    // screen stays and the toast explains.
    if (MyHomePage* home = _app.homePage(); home && !_app.globals().pds.empty()) {
        home->refresh(true);
        return;
    }
    util::showToastShort(_app.logger(), QStringLiteral("Add a provider first, then press Back to continue."));
}

}  // namespace korvid::shell
