/*
 * Builds the first-run screen and handles its keys. The cards come from the kCards table, and each
 * calls openPage(), which opens its page through the navigator around this screen. The constructor
 * creates the widgets and gaps once; applyMetrics() then sizes them from the window and the text
 * scale, and does so again on show and resize. The arrow keys walk through _cards in table order,
 * while handleBackKey() decides where Back leads from the current route, the main screen and the
 * stored sources. The first paint also queues the call that lets the host show the UI view.
 */
#include "app/onboarding/first_time.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/first_time_card.h"
#include "app/widgets/page_symbols.h"
#include "app/onboarding/open_forms.h"
#include "app/onboarding/source_forms.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace korvid::onboarding {

namespace {

constexpr int kMaxBodyWidth = 1200;

// The texts are pointers to UTF-16 literals so that the table can be constexpr; the QStrings are
// made when the cards are built.
struct CardEntry {
    widgets::PageSymbol symbol;
    const char16_t* title;
    const char16_t* description;
    SourcePage page;
};

// From left to right, each with the page it opens.
constexpr std::array<CardEntry, 5> kCards{{
    {widgets::PageSymbol::Playlist, u"M3U Playlist", u"Add a provider using an M3U playlist URL", SourcePage::AddM3U},
    {widgets::PageSymbol::Cloud, u"XStream API", u"Add a provider using XStream Codes API", SourcePage::AddXstream},
    {widgets::PageSymbol::Language, u"Provision via Local Web", u"Use a browser on this network to configure providers",
     SourcePage::WebAccess},
    {widgets::PageSymbol::Globe, u"Free Streams", u"Browse community playlists by language and region",
     SourcePage::FreeStreams},
    {widgets::PageSymbol::Film, u"Plex", u"Access your Plex movies, TV shows, and live TV", SourcePage::PlexSetup},
}};

// The user's text scale: what a 14-point font becomes on this screen, over 14.
double textScaleOf(const QWidget* widget)
{
    // Works on a copy, so the widget's own font is not changed. If 14 points resolve to 21, the
    // scale is 1.5; a size of zero or less falls back to 1.0.
    QFont font = widget->font();
    font.setPointSizeF(14);
    const double scaled = QFontInfo(font).pointSizeF();
    return scaled > 0 ? scaled / 14.0 : 1.0;
}

// The television before the title, as tall as the title's text.
class TitleSymbol : public QWidget {
public:
    explicit TitleSymbol(const QLabel* title, QWidget* parent) : QWidget(parent), _title(title)
    {
        // Measured once, so the title must already have its themed font. FirstTime applies the
        // theme to the label before it creates this widget.
        const int side = title->fontMetrics().height();
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The colour is read from the title at each paint, so the symbol follows a change of the
        // title's palette.
        widgets::paintPageSymbol(painter, widgets::PageSymbol::Television, rect(),
                                 _title->palette().color(QPalette::WindowText));
    }

private:
    // Not owned. The label and this widget are children of the same screen.
    const QLabel* _title;
};

}  // namespace

FirstTime::FirstTime(SourceForms& forms, QWidget* parent) : QWidget(parent), _forms(forms)
{
    setObjectName(QStringLiteral("FirstTime"));
    setAccessibleName(QStringLiteral("FirstTimeRootFocus"));
    // The screen itself must be able to take the focus, because showEvent() gives it the focus
    // before any card has it.
    setFocusPolicy(Qt::StrongFocus);
    glaze::focus_scope::mark(this);
    // It paints every pixel, so the window composes it as covering the video layer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const glaze::Theme& theme = glaze::Theme::of(this);

    auto* column = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Welcome to Korvid"), this);
    title->setObjectName(QStringLiteral("FirstTimeTitle"));
    title->setTextFormat(Qt::PlainText);
    theme.apply(title, glaze::ThemeElement::Title);
    titleRow->addStretch(1);
    titleRow->addWidget(new TitleSymbol(title, this));
    // One average character of the title's font, so the gap grows with the text.
    titleRow->addSpacing(title->fontMetrics().averageCharWidth());
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addStretch(1);

    auto* body = new QWidget(this);
    body->setMaximumWidth(kMaxBodyWidth);
    auto* bodyColumn = new QVBoxLayout(body);
    _note = new QLabel(QStringLiteral("We attempted to autoconfigure the app, but no compatible local devices were "
                                      "found.\nChoose one of the options below to add your IPTV provider."),
                       body);
    _note->setObjectName(QStringLiteral("FirstTimeNote"));
    _note->setTextFormat(Qt::PlainText);
    _note->setAlignment(Qt::AlignCenter);
    _note->setWordWrap(true);
    _note->setFrameShape(QFrame::StyledPanel);
    theme.apply(_note, glaze::ThemeElement::Text);
    bodyColumn->addWidget(_note);
    // The layout owns the spacer once it is added; the member is kept to change its height later.
    // The 48 here, like the 32 of the hint's gap, is only a starting value that applyMetrics()
    // replaces before the constructor ends.
    _noteGap = new QSpacerItem(0, 48, QSizePolicy::Minimum, QSizePolicy::Fixed);
    bodyColumn->addItem(_noteGap);
    _cardRow = new QHBoxLayout();
    bodyColumn->addLayout(_cardRow);
    _hintGap = new QSpacerItem(0, 32, QSizePolicy::Minimum, QSizePolicy::Fixed);
    bodyColumn->addItem(_hintGap);
    auto* hint = new QLabel(QStringLiteral("Use arrow keys to navigate • Press Enter/Select to choose"), body);
    hint->setTextFormat(Qt::PlainText);
    theme.apply(hint, glaze::ThemeElement::Caption);
    bodyColumn->addWidget(hint, 0, Qt::AlignHCenter);
    // The body takes the whole width up to its maximum, and the cards share it; the stretches on either side take
    // only what lies beyond that maximum, so the body stays centred.
    auto* bodyRow = new QHBoxLayout;
    bodyRow->addStretch(0);
    bodyRow->addWidget(body, 1);
    bodyRow->addStretch(0);
    column->addLayout(bodyRow);
    column->addStretch(1);

    // The cards must exist before applyMetrics(), which passes the metrics on to each entry of
    // _cards.
    buildProviderCards();
    applyMetrics();
}

void FirstTime::buildProviderCards()
{
    for (const CardEntry& entry : kCards) {
        const SourcePage page = entry.page;
        // The page is captured by value, so each card keeps its own target after the loop has
        // moved on.
        auto* card = new FirstTimeCard(
            _forms.globals().clock(), entry.symbol, QString::fromUtf16(entry.title),
            QString::fromUtf16(entry.description), [this, page] { openPage(page); }, this);
        card->setObjectName(QStringLiteral("FirstTimeCard") + routeName(page));
        // Adding the card to the row makes it a child of the body widget, which will delete it.
        // The equal stretch of 1 lets the cards share the width evenly.
        _cardRow->addWidget(card, 1);
        // Plain pointers, not owners. The order here is the order from left to right, which
        // moveFocus() relies on.
        _cards.push_back(card);
    }
}

void FirstTime::openPage(SourcePage page)
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    // Outside a navigator there is nowhere to push a page, so choosing a card does nothing.
    if (!navigator)
        return;
    openSourcePage(*navigator, _forms, page);
}

void FirstTime::applyMetrics()
{
    // Uses the size of the whole window, not of this widget, so the result does not depend on how
    // far this screen has been laid out.
    const FirstTimeMetrics metrics = firstTimeMetrics(window()->size(), textScaleOf(this));
    _note->setVisible(metrics.showNote);
    _noteGap->changeSize(0, metrics.noteGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _hintGap->changeSize(0, metrics.hintGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _cardRow->setSpacing(metrics.cardGap);
    for (FirstTimeCard* card : _cards)
        card->setMetrics(metrics);

    if (layout())
        layout()->invalidate();
}

void FirstTime::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Opaque: nothing plays behind the first-run screen.
    painter.fillRect(rect(), glaze::Theme::of(this).colours().surface);
    if (!_shownOnce) {
        // The host shows the UI view once this screen has drawn its first frame.
        _shownOnce = true;
        // Queued, so the hook runs from the event loop after this paint has returned. With this
        // screen as the context object, the call is dropped if the screen is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (_forms.services().showGlazeView)
                    _forms.services().showGlazeView();
            },
            Qt::QueuedConnection);
    }
}

void FirstTime::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window may have another size now than when the constructor measured it.
    applyMetrics();
    // The screen's own focus node asks first and keeps the focus; the first Right or Down reaches the first card.
    if (!focusWidget() || !isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void FirstTime::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyMetrics();
}

void FirstTime::moveFocus(int step)
{
    const auto at = std::find(_cards.begin(), _cards.end(), focusWidget());
    // While no card has the focus, a step in either direction goes to the first card. front()
    // needs at least one card, which the fixed table provides.
    if (at == _cards.end()) {
        _cards.front()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The index is signed so that a step left of the first card gives -1 and fails the range
    // check. With five cards, a step right from index 4 gives 5 and is refused too: the focus
    // stops at the ends and does not wrap round.
    const auto index = std::distance(_cards.begin(), at) + step;
    if (index >= 0 && index < static_cast<std::ptrdiff_t>(_cards.size()))
        _cards[static_cast<std::size_t>(index)]->setFocus(Qt::OtherFocusReason);
}

void FirstTime::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, focusWidget())) {
        // Repeats from a held key are consumed without acting, so one long press of Back goes back
        // only once.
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
            // Leaves the key to the parent widgets; the keys handled above stay accepted and go no
            // further.
            event->ignore();
    }
}

void FirstTime::handleBackKey()
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr;
    // A pushed screen is simply removed. The navigator's home route is left in place, so from
    // there Back has to go on to the main screen or the hint below.
    if (route && route != navigator->home()) {
        navigator->removeRoute(route);
        return;
    }
    // Both hooks are optional, and one that is not set counts as no main screen or no linked
    // server.
    const std::optional<SourceForms::MainScreen> home =
        _forms.services().mainScreen ? _forms.services().mainScreen() : std::nullopt;
    const bool linkedServer = _forms.services().hasLinkedServer && _forms.services().hasLinkedServer();
    // With a main screen but neither a stored provider nor a linked server, the user stays here
    // and gets the hint. A linked server alone is enough, even while pds is empty.
    if (home && (!_forms.globals().pds.empty() || linkedServer)) {
        home->refresh(true);
        return;
    }
    util::showToastShort(_forms.logger(), QStringLiteral("Add a provider first, then press Back to continue."));
}

}  // namespace korvid::onboarding
