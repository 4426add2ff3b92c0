/*
 * Builds the access panel as a stack of three pages (empty, not running, access) and keeps it in
 * step with the server. The server's signals feed two steps: updateDisplayInfo() rewrites the
 * address, code and QR text, and showCurrentState() picks the page from shown(). Keys arrive
 * through the event filter on the buttons, or through keyPressEvent() when the panel itself has
 * the focus, and end in the same close and focus methods. The ways to close share the _closing
 * flag: the first one sets it and the later ones find it set.
 */
#include "app/web_panel/web_server_display_widget.h"

#include "app/foundation/log/logger.h"
#include "app/web_panel/qr_code_view.h"
#include "app/web_server/web_server.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/prompt_button.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/snack_bars.h"
#include "glaze/ui/theme.h"

#include <QClipboard>
#include <QUrl>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace korvid::web_panel {
namespace {

// One line, so the panel still fits a 720-pixel screen without scrolling.
const QString kExportWarning = QStringLiteral("A signed-in device can export every stored password and token.");

// resizeEvent() chooses between the two by the window's width: 600 pixels gives 30, 599 gives 12.
constexpr int kWideMargin = 30;
constexpr int kNarrowMargin = 12;

// Address and code: selectable with the mouse, in a fixed-width face so look-alike symbols stay apart.
QLabel* valueLabel(int pointSize, QWidget* parent)
{
    auto* label =
        widgets::plainLabel({}, parent, {.element = glaze::ThemeElement::Caption, .alignment = Qt::AlignHCenter});
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    label->setFont(font);
    // Only the text colour differs from the caption style; the palette is copied, changed and set
    // back because a widget's palette cannot be edited in place.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, glaze::Theme::of(parent).colours().onSurface);
    label->setPalette(palette);
    return label;
}

QPushButton* panelButton(const QString& text, const QString& name, QWidget* parent)
{
    // Drawn focused while it holds the focus: the panel is driven by keys.
    auto* button = new widgets::PromptButton(text, glaze::ThemeElement::Button, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool closesPanel(int key)
{
    return glaze::isBackKey(key) || key == Qt::Key_Backspace;
}

}  // namespace

// The order matters. The pages are built before the signals are connected, because
// updateDisplayInfo() writes to their labels, and the signals are connected before the server is
// started, so a change during the start is followed. The two calls at the end fill the panel when
// the server ran already and no signal comes.
WebServerDisplayWidget::WebServerDisplayWidget(web::WebServer& server, const Logger& log, std::function<void()> close,
                                               QWidget* parent)
    : QWidget(parent), _server(server), _log(log), _close(std::move(close))
{
    setObjectName(QStringLiteral("WebServerDialogRoot"));
    setFocusPolicy(Qt::StrongFocus);
    _stack = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    _nothingPage = new QWidget(_stack);
    _stack->addWidget(_nothingPage);
    buildNotRunningPage();
    buildAccessPage();

    // Turned on before instructionsShownChanged is connected, so the panel's own change does not
    // come back to handleInstructionsChange().
    _server.setInstructionsShown(true);
    connect(&_server, &web::WebServer::runningChanged, this, [this] {
        updateDisplayInfo();
        showCurrentState();
    });
    connect(&_server, &web::WebServer::accessCodeChanged, this, &WebServerDisplayWidget::updateDisplayInfo);
    connect(&_server, &web::WebServer::lanAddressChanged, this, &WebServerDisplayWidget::updateDisplayInfo);
    connect(&_server, &web::WebServer::instructionsShownChanged, this,
            &WebServerDisplayWidget::handleInstructionsChange);
    startServerIfNeeded();
    updateDisplayInfo();
    showCurrentState();
}

void WebServerDisplayWidget::buildNotRunningPage()
{
    _notRunningPage = new QWidget(_stack);
    auto* column = new QVBoxLayout(_notRunningPage);
    column->addStretch(1);
    auto* icon = new QLabel(_notRunningPage);
    icon->setObjectName(QStringLiteral("WebServerErrorIcon"));
    icon->setAlignment(Qt::AlignHCenter);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));
    column->addWidget(icon);
    // Created under this widget, the label moves to the page when the page's layout takes it.
    column->addWidget(widgets::plainLabel(QStringLiteral("Web Server Not Running"), this,
                                          {.element = glaze::ThemeElement::Title, .alignment = Qt::AlignHCenter}));
    column->addWidget(widgets::plainLabel(QStringLiteral("The local web server is not available"), this,
                                          {.element = glaze::ThemeElement::Caption, .alignment = Qt::AlignHCenter}));
    // This Close leaves the instructions flag as it is: only the panel's own close turns it off.
    auto* close = panelButton(QStringLiteral("Close"), QStringLiteral("WebServerNotRunningClose"), _notRunningPage);
    // Keys on this button pass through eventFilter() too, so a back key here ends in
    // closeInstructions(), which does turn the flag off.
    close->installEventFilter(this);
    // exchange() sets _closing and returns its old value, so a second click does nothing. An empty
    // _close is skipped, since calling an empty std::function throws.
    connect(close, &QPushButton::clicked, this, [this] {
        if (!std::exchange(_closing, true) && _close)
            _close();
    });
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _stack->addWidget(_notRunningPage);
}

void WebServerDisplayWidget::buildAccessPage()
{
    _accessPage = new QScrollArea(_stack);
    // The column takes the width of the viewport and scrolls only when it is too tall.
    _accessPage->setWidgetResizable(true);
    _accessPage->setFrameShape(QFrame::NoFrame);
    // A scroll area accepts the focus by default and would then use the arrow keys for scrolling.
    _accessPage->setFocusPolicy(Qt::NoFocus);
    _column = new QWidget(_accessPage);
    auto* column = new QVBoxLayout(_column);
    column->setSpacing(12);
    column->addWidget(widgets::plainLabel(QStringLiteral("Web Access"), _column,
                                          {.element = glaze::ThemeElement::Title, .alignment = Qt::AlignHCenter}));
    column->addWidget(widgets::plainLabel(QStringLiteral("Server Address"), _column,
                                          {.element = glaze::ThemeElement::Caption, .alignment = Qt::AlignHCenter}));
    _address = valueLabel(14, _column);
    _address->setObjectName(QStringLiteral("WebServerAddress"));
    column->addWidget(_address);
    column->addWidget(widgets::plainLabel(QStringLiteral("Authentication Code"), _column,
                                          {.element = glaze::ThemeElement::Caption, .alignment = Qt::AlignHCenter}));
    _codeLabel = valueLabel(28, _column);
    _codeLabel->setObjectName(QStringLiteral("WebServerCode"));
    column->addWidget(_codeLabel);
    _qr = new QrCodeView(_log, _column);
    column->addWidget(_qr, 0, Qt::AlignHCenter);
    QLabel* exportWarning = widgets::plainLabel(
        kExportWarning, _column, {.element = glaze::ThemeElement::Caption, .alignment = Qt::AlignHCenter});
    exportWarning->setObjectName(QStringLiteral("WebServerExportWarning"));
    column->addWidget(exportWarning);

    // The array is indexed by the Button enum, and eventFilter() turns a position back into a
    // Button, so the two must stay in step.
    _buttons[CopyUrl] = panelButton(QStringLiteral("Copy URL"), QStringLiteral("WebServerCopyUrlButton"), _column);
    _buttons[CopyCode] = panelButton(QStringLiteral("Copy Code"), QStringLiteral("WebServerCopyCodeButton"), _column);
    _buttons[Close] = panelButton(QStringLiteral("Close"), QStringLiteral("WebServerCloseButton"), _column);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(_buttons[CopyUrl]);
    row->addWidget(_buttons[CopyCode]);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(_buttons[Close], 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Needs every slot of _buttons filled, so it comes after the three assignments.
    for (QPushButton* button : _buttons)
        button->installEventFilter(this);
    // The address and the code are read at the click, so a code renewed in the meantime is the one
    // copied.
    connect(_buttons[CopyUrl], &QPushButton::clicked, this, [this] { copyToClipboard(baseUrl()); });
    connect(_buttons[CopyCode], &QPushButton::clicked, this, [this] { copyToClipboard(_code); });
    connect(_buttons[Close], &QPushButton::clicked, this, &WebServerDisplayWidget::closeInstructions);
    _accessPage->setWidget(_column);
    // The panel's own dark box shows through the scrolled column.
    _accessPage->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches the background filling of its widget on.
    _column->setAutoFillBackground(false);
    _stack->addWidget(_accessPage);
}

// Computed from the server on each call and not stored, so painting, focus and page choice follow
// the same state. The flag is tested first: with it off, even a running server gives Nothing.
WebServerDisplayWidget::Shown WebServerDisplayWidget::shown() const
{
    if (!_server.instructionsShown())
        return Shown::Nothing;
    return _server.isRunning() ? Shown::Access : Shown::NotRunning;
}

// Cuts _qrText at its first "?", which stands before the code, so the result can be shown and
// logged without it. Before the first updateDisplayInfo() on a running server there is no text to
// cut, hence "N/A".
QString WebServerDisplayWidget::baseUrl() const
{
    if (_qrText.isEmpty())
        return QStringLiteral("N/A");
    const qsizetype query = _qrText.indexOf(u'?');
    return query < 0 ? _qrText : _qrText.left(query);
}

// A running server first looks for a network joined since it started, so the panel shows an address a phone reaches.
void WebServerDisplayWidget::startServerIfNeeded()
{
    if (_server.isRunning()) {
        _server.takeUpNewAddresses();
        return;
    }
    _log.logI(QStringLiteral("WebServerDisplayWidget: Starting web server on demand..."));
    _server.start();
    // Whether the start worked is read back from the server; if it did not, shown() gives
    // NotRunning and the panel shows that page.
    if (_server.isRunning()) {
        _log.logI(QStringLiteral("WebServerDisplayWidget: Web server started - %1").arg(baseUrl()));
    }
}

// Reads the server each time it starts or renews its code, so the screen never shows a code that no longer opens it.
void WebServerDisplayWidget::updateDisplayInfo()
{
    // A stopped server leaves the old texts in place; the access page that holds them is then not
    // the one shown.
    if (!_server.isRunning())
        return;
    const QString address = _server.lanAddress().isEmpty() ? QStringLiteral("localhost") : _server.lanAddress();
    _code = _server.accessCode();
    // The page reads the code back from the query: a password's "&", "#", "+", "%" or blank must reach it as typed.
    _qrText = QStringLiteral("http://%1:%2?code=%3")
                  .arg(address)
                  .arg(_server.port())
                  .arg(QString::fromLatin1(QUrl::toPercentEncoding(_code)));
    // baseUrl() reads _qrText, so that has to be set first.
    _address->setText(baseUrl());
    _codeLabel->setText(_code.isEmpty() ? QStringLiteral("N/A") : _code);
    _qr->setText(_qrText);
    // Logs the address through baseUrl(), which keeps the code out of the log.
    _log.logI(QStringLiteral("WebServerDisplayWidget: Display updated - %1").arg(baseUrl()));
}

void WebServerDisplayWidget::showCurrentState()
{
    const Shown now = shown();
    const QWidget* before = _stack->currentWidget();
    _stack->setCurrentWidget(now == Shown::Nothing      ? _nothingPage
                             : now == Shown::NotRunning ? static_cast<QWidget*>(_notRunningPage)
                                                        : _accessPage);
    // The focus moves only when the page really changed, so a repeated call leaves the user on the
    // button they had reached. While the panel is hidden, showEvent() does this later.
    if (_stack->currentWidget() != before && isVisible())
        focusFirstButton();
    // paintEvent() draws by shown(), so the dark box has to be redrawn along with the page.
    update();
}

// Runs for changes made elsewhere and for the panel's own. When closeInstructions() or routeLeft()
// turned the flag off, _closing is already set, so the page is emptied here but the close action
// is not called from here.
void WebServerDisplayWidget::handleInstructionsChange(bool shown)
{
    if (shown) {
        showCurrentState();
        return;
    }
    showCurrentState();
    if (!std::exchange(_closing, true) && _close)
        _close();
}

// Sets _closing before it touches the flag: the resulting change signal reaches
// handleInstructionsChange(), which would otherwise call the close action as well.
void WebServerDisplayWidget::closeInstructions()
{
    if (std::exchange(_closing, true))
        return;
    _log.logI(QStringLiteral("WebServerDisplayWidget: Closing"));
    _server.setInstructionsShown(false);
    if (_close)
        _close();
}

// Marks the panel as closing and turns the flag off, but leaves _close alone because the route is
// already gone. After an earlier close it does nothing.
void WebServerDisplayWidget::routeLeft()
{
    if (!std::exchange(_closing, true))
        _server.setInstructionsShown(false);
}

void WebServerDisplayWidget::focusFirstButton()
{
    switch (shown()) {
        case Shown::Access:
            _buttons[CopyUrl]->setFocus(Qt::OtherFocusReason);
            break;
        case Shown::NotRunning:
            // The page has a single button, its Close, so the first one found is the right one.
            _notRunningPage->findChild<QPushButton*>()->setFocus(Qt::OtherFocusReason);
            break;
        case Shown::Nothing:
            // The empty page has no button; with the focus on the panel itself, a back key still
            // reaches keyPressEvent().
            setFocus(Qt::OtherFocusReason);
            break;
    }
}

// Copy URL and Copy Code share a row above Close.
bool WebServerDisplayWidget::moveFocus(Button from, int key)
{
    // Stays equal to `from` when the key has no neighbour in that direction, as with Right on Copy
    // Code. Up from Close goes to Copy URL, whichever button the focus came from.
    Button to = from;
    if (from == CopyUrl && key == Qt::Key_Right)
        to = CopyCode;
    else if (from == CopyCode && key == Qt::Key_Left)
        to = CopyUrl;
    else if (from != Close && key == Qt::Key_Down)
        to = Close;
    else if (from == Close && key == Qt::Key_Up)
        to = CopyUrl;
    if (to == from)
        return false;
    _buttons[to]->setFocus(Qt::TabFocusReason);
    return true;
}

// An empty text leaves the clipboard as it was. The copy comes before the message, so it also
// works where no snack bar is found.
void WebServerDisplayWidget::copyToClipboard(const QString& text)
{
    if (text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(text);
    if (glaze::SnackBars* snackBars = glaze::SnackBars::of(this))
        snackBars->show(QStringLiteral("Copied: ") + text, kCopiedMessageMs);
}

// Sees the events of the panel's buttons before the buttons do. Returning true ends the event
// there; focus events are only noted and still reach the button.
bool WebServerDisplayWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* button = dynamic_cast<widgets::PromptButton*>(watched))
            button->setChosen(event->type() == QEvent::FocusIn);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // Used below without a null test, so this filter may be installed on QPushButtons only.
    auto* button = qobject_cast<QPushButton*>(watched);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (closesPanel(key)) {
        closeInstructions();
        return true;
    }
    // The key press is consumed, so the button does not also start its own Space handling, which
    // clicks on release.
    if (glaze::isActivateKey(key, glaze::SpaceKey::Activates)) {
        button->click();
        return true;
    }
    if (isArrow(key)) {
        // The not-running page's Close is not in the array: its arrows move nothing but are
        // consumed all the same. A button found at offset 1 is CopyCode.
        const auto found = std::find(_buttons.begin(), _buttons.end(), button);
        if (found != _buttons.end())
            moveFocus(static_cast<Button>(found - _buttons.begin()), key);
        return true;  // arrows stay inside the panel
    }
    return QWidget::eventFilter(watched, event);
}

void WebServerDisplayWidget::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (closesPanel(key)) {
        closeInstructions();
        return;
    }
    // An activate key here only brings the focus to the first button; it takes a second press to
    // click it.
    if (isArrow(key) || glaze::isActivateKey(key)) {
        focusFirstButton();
        return;
    }
    // Lets the parent widget have the keys the panel has no use for.
    event->ignore();
}

void WebServerDisplayWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Measured on the window, not on this widget, whose own width may be capped by its host. A
    // window 1280 wide gives margin 30 and a QR side of 300; one 500 wide gives 12 and 150.
    const bool wide = window()->width() >= kWideFrom;
    const int margin = wide ? kWideMargin : kNarrowMargin;
    _column->layout()->setContentsMargins(margin, margin, margin, margin);
    _qr->setSide(wide ? kWideQrSide : kNarrowQrSide);
}

void WebServerDisplayWidget::paintEvent(QPaintEvent*)
{
    // With nothing to show, not even the box is drawn and what lies behind the panel stays
    // visible.
    if (shown() == Shown::Nothing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const glaze::Theme& theme = glaze::Theme::of(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.colours().darkPage);
    painter.drawRoundedRect(QRectF(rect()), theme.radii().large, theme.radii().large);
}

// The navigator gives the page focus when it pushes it; the keys start on the first button.
void WebServerDisplayWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (shown() != Shown::Nothing)
        focusFirstButton();
}

// Sets the focus that showCurrentState() left out while the panel was still hidden, as during
// construction.
void WebServerDisplayWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    focusFirstButton();
}

}  // namespace korvid::web_panel
