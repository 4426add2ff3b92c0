/*
 * Runs the frame of a five-step setup wizard: which step is current, when the user may move on,
 * and how a step is drawn. What is on screen comes from member state, so code changes the state
 * first and then calls render(), which throws the old view away and builds a new one. Asynchronous
 * work goes through start(), and the coroutines here check a QPointer to the page after waiting,
 * before they touch members again. Because widgets are replaced on each redraw, focus is carried
 * over by object name, so those names are part of the logic. The wizard starts in a loading view,
 * which ends in the steps or in an error view with a retry.
 */
#include "app/plex_ui/plex_poc_page.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_ui/time_limit.h"
#include "app/widgets/dark_controls.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/snack_bars.h"
#include "glaze/ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace korvid::plex_ui {

namespace {

// Indexed by the numeric value of WizardStep, so the order must match the enum: ChooseCollections
// is 3 and gives "Choose Collections". setStep() and buildProgress() both rely on this.
const std::array<QString, 5> kStepTitles{QStringLiteral("Sign In"), QStringLiteral("Select Server"),
                                         QStringLiteral("Test Connection"), QStringLiteral("Choose Collections"),
                                         QStringLiteral("Save")};

}  // namespace

// Rethrows the stored exception to find out its type. The pointer must not be null, as
// std::rethrow_exception requires. A transport error of another kind and an exception of another
// type both give false.
bool isTimeout(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const plex::PlexTransportError& transport) {
        return transport.kind == plex::PlexTransportError::Kind::timeout;
    } catch (...) {
        return false;
    }
}

PlexPocPage::PlexPocPage(PlexUiServices services, PlexPocPageOptions options, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _options(std::move(options))
{
    setObjectName(QStringLiteral("PlexPocPage"));
    setFocusPolicy(Qt::StrongFocus);
    glaze::focus_scope::mark(this);
    widgets::paintDarkControls(this);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(24, 16, 24, 16);
    // Read from the member, because the options parameter has already been moved from.
    _requestedSectionType = _options.requestedSectionType;
    // Which control has the keys: the steps redraw often, and a key pressed before its control was ready shows up.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now) && !now->objectName().isEmpty() && _services.logger)
            _services.logger->logD(QStringLiteral("[Plex] Setup wizard focus: ") + now->objectName());
    });
    // _initializing starts as true, so this first draw shows the loading view. It must come before
    // the bootstrap, which redraws once the service exists.
    render();
    start(bootstrapService());
}

PlexPocPage::~PlexPocPage()
{
    stopAutoPollLoop();
    // Gives up this page's share of the service only; another holder of the shared pointer would
    // keep it alive.
    _service.reset();
}

QString PlexPocPage::providerLabel() const
{
    return _options.displayName.value_or(QStringLiteral("Plex Setup"));
}

// An id that is set but empty counts as not locked.
bool PlexPocPage::isServerLocked() const
{
    return _options.lockedServerId && !_options.lockedServerId->isEmpty();
}

// The gate for "Next", used both to enable the button and again in goToNextStep(). Save answers
// false because it is the last step: advancing from it would turn 4 + 1 into a value outside the
// enum.
bool PlexPocPage::canProgressToNextStep() const
{
    switch (_step) {
        case WizardStep::SignIn:
            return isSignedIn();
        case WizardStep::SelectServer:
            return _selectedServer.has_value();
        case WizardStep::TestConnection:
            return _testedConnection.has_value();
        case WizardStep::ChooseCollections:
            return !_enabledSectionKeys.isEmpty();
        case WizardStep::Save:
            return false;
    }
    return false;
}

// Asks for a server and at least one collection, whichever step is current. A tested connection is
// not part of this rule.
bool PlexPocPage::canSave() const
{
    return _selectedServer.has_value() && !_enabledSectionKeys.isEmpty();
}

// The error handler captures the logger and not the page, so a task that fails after the page is
// gone can still be reported without touching it.
void PlexPocPage::start(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task), [logger = _services.logger](const QString& text, std::exception_ptr) {
        if (logger)
            logger->logE(QStringLiteral("[Plex] ") + text);
    });
}

// Text passes through the logger's mask before it is shown, when there is a logger. If no snack
// bar host is found for this page, nothing is shown.
void PlexPocPage::showSnack(const QString& text, int durationMs)
{
    if (glaze::SnackBars* snacks = glaze::SnackBars::of(this))
        snacks->show(_services.logger ? _services.logger->mask(text) : text, durationMs);
}

// Leaves by removing the page's own route, so a page that is not inside a navigator stays as it
// is.
void PlexPocPage::close()
{
    if (glaze::Navigator* navigator = glaze::Navigator::of(this)) {
        if (glaze::Route* route = navigator->routeOf(this))
            navigator->removeRoute(route);
    }
}

QCoro::Task<> PlexPocPage::bootstrapService()
{
    // The page can be destroyed during either wait below. This pointer then turns null, and the
    // coroutine returns without using a member.
    QPointer<PlexPocPage> self(this);
    try {
        if (_services.registry)
            co_await _services.registry->ensureInitialized();
        if (!self)
            co_return;
        QString device = _services.hostName ? _services.hostName() : QString();
        // Used when there is no host name callback and also when the callback returns an empty
        // name.
        if (device.isEmpty())
            device = QStringLiteral("linux");
        std::shared_ptr<plex::PlexService> service = _services.bootstrap(plex::PlexIdentity{
            QStringLiteral("Korvid"), QStringLiteral("1.0.0+2501"), device, QStringLiteral("linux")});
        // The service is stored and the steps are drawn before the token is loaded, so the sign-in
        // step is already visible during that wait.
        _service = std::move(service);
        _initializing = false;
        _error.clear();
        render();
        co_await loadExistingToken();
        if (!self || !_service)
            co_return;
        _lastServerId = _service->getLastServerId();
        _lastSectionId = _service->getLastSectionId();
        // An id that is present but empty counts as nothing saved, the same reading as in
        // isServerLocked().
        _hasSavedServer = _lastServerId && !_lastServerId->isEmpty();
        _hasSavedSection = _lastSectionId && !_lastSectionId->isEmpty();
    } catch (...) {
        if (!self)
            co_return;
        // A failure from any call in the try block lands here, including one from loading the
        // token after the steps were drawn; the error view then replaces them.
        _error = QStringLiteral("Failed to initialize Plex: ") + glaze::describeException(std::current_exception());
        _initializing = false;
        render();
    }
}

void PlexPocPage::runAction(const QString& label, std::function<QCoro::Task<>()> action, const QString& focusAfter)
{
    start(runActionTask(label, std::move(action), focusAfter));
}

// The parameters are taken by value because they must live in the coroutine's own frame: the
// caller's references may be gone after the first suspension. This also keeps the action and its
// captures alive until its task has ended.
QCoro::Task<> PlexPocPage::runActionTask(QString label, std::function<QCoro::Task<>()> action, QString focusAfter)
{
    QPointer<PlexPocPage> self(this);
    _busy = true;
    render();
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = action();
        co_await std::move(running);
    } catch (...) {
        // The exception is kept instead of handled here, so that success and failure share one
        // path below and both clear _busy. Without that, "Back" and "Next" would stay disabled.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString text = glaze::describeException(failure);
        // A timeout gets its own wording and a debug log line; other failures are only shown to
        // the user.
        if (isTimeout(failure)) {
            const QString message = label + QStringLiteral(" timed out: ") + text;
            if (_services.logger)
                _services.logger->logD(message);
            showSnack(message);
        } else {
            showSnack(label + QStringLiteral(" failed: ") + text);
        }
    }
    _busy = false;
    render();
    // The control is looked up by name after the redraw, since render() has replaced the button
    // that started the action.
    if (auto* target = findChild<QWidget*>(focusAfter); target && target->isEnabled() && !target->isHidden())
        target->setFocus(Qt::OtherFocusReason);
}

// Does not redraw; callers follow it with render(). The focus flag makes that redraw, and later
// ones if needed, try to put focus on the new step's main control.
void PlexPocPage::setStep(WizardStep step)
{
    _step = step;
    _focusStepControl = true;
    if (_services.logger)
        _services.logger->logI(QStringLiteral("[Plex] Setup wizard step: ") +
                               kStepTitles.at(static_cast<std::size_t>(step)));
}

void PlexPocPage::goToNextStep()
{
    if (!canProgressToNextStep() || _busy)
        return;
    // The new step is drawn first and its work is started afterwards, so the user sees the step
    // while the connection test runs. Entering the collections step below follows the same order.
    if (_step == WizardStep::SelectServer && _selectedServer) {
        setStep(WizardStep::TestConnection);
        render();
        start(testServerConnections());
        return;
    }
    if (_step == WizardStep::TestConnection && _testedConnection) {
        setStep(WizardStep::ChooseCollections);
        render();
        start(loadSectionsForWizard());
        return;
    }
    // Reached from SignIn and ChooseCollections, for example 3 + 1 = 4, which is Save. The gate at
    // the top has already ruled out Save itself.
    setStep(static_cast<WizardStep>(static_cast<int>(_step) + 1));
    render();
}

// The first step closes the page even while an action runs. Later steps refuse to go back during
// an action or a connection test, which matches the disabled "Back" button, because the Back key
// gets here without the button.
void PlexPocPage::goBack()
{
    if (_step == WizardStep::SignIn) {
        close();
        return;
    }
    if (_busy || _testingConnections)
        return;
    setStep(static_cast<WizardStep>(static_cast<int>(_step) - 1));
    render();
}

void PlexPocPage::saveAndClose()
{
    // The order matters: nothing is saved unless canSave() agrees, and the page stays open when
    // saving returns false.
    if (canSave() && saveEnabledSectionsForMain())
        close();
}

void PlexPocPage::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, focusWidget())) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlexPocPage::paintEvent(QPaintEvent*)
{
    // The page darkens what it opened over, as a dialog's barrier would.
    QPainter painter(this);
    // An alpha of 230 out of 255 is about 90 percent opaque, so the view underneath still shows
    // faintly.
    painter.fillRect(rect(), QColor(0, 0, 0, 230));
}

// Rebuilds the view from the current state. Loading wins over an error, and an error wins over the
// steps. Focus then goes to "Retry" if it is shown, else to a new step's main control, else to the
// control with the same name as before.
void PlexPocPage::render()
{
    QWidget* had = focusWidget();
    const QString focusedName = had && isAncestorOf(had) ? had->objectName() : QString();
    // The old view goes later: the click that asked for this redraw may still be running in one of its buttons.
    if (QWidget* old = _body.data()) {
        old->hide();
        // Detaching takes the old buttons out of the page's child tree at once. Until the delayed
        // deletion they would otherwise still be found by name next to their replacements.
        old->setParent(nullptr);
        old->deleteLater();
    }
    auto* body = new QWidget(this);
    // Must be set before the build functions run, since they use _body as the parent of what they
    // create.
    _body = body;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildHeader());
    QWidget* focusTarget = nullptr;
    if (_initializing) {
        column->addWidget(widgets::plainLabel(QStringLiteral("Loading…"), body, glaze::ThemeElement::Text), 1,
                          Qt::AlignCenter);
    } else if (!_error.isEmpty()) {
        column->addStretch(1);
        auto* error = widgets::plainLabel(_error, body, glaze::ThemeElement::Text);
        error->setObjectName(QStringLiteral("PlexError"));
        column->addWidget(error, 0, Qt::AlignCenter);
        auto* retry = new QPushButton(QStringLiteral("Retry"), body);
        retry->setObjectName(QStringLiteral("PlexRetry"));
        connect(retry, &QPushButton::clicked, this, [this] {
            // Enough to leave the error view although _error still holds its text, because
            // render() checks this flag first. The bootstrap clears the text once it has a
            // service.
            _initializing = true;
            render();
            start(bootstrapService());
        });
        column->addWidget(retry, 0, Qt::AlignCenter);
        column->addStretch(1);
        focusTarget = retry;
    } else {
        column->addWidget(buildProgress());
        auto* scroll = new QScrollArea(body);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Keeps the scroll area from taking focus itself, where it would use the arrow keys for
        // scrolling.
        scroll->setFocusPolicy(Qt::NoFocus);
        // The page's own dark background shows through the scrolling step. Not by a style sheet: it would give the
        // step's buttons the desktop's light palette back.
        scroll->viewport()->setAutoFillBackground(false);
        QWidget* step = buildStepContent();
        scroll->setWidget(step);
        step->setAutoFillBackground(false);  // after setWidget, which turns it on
        column->addWidget(scroll, 1);
        column->addWidget(buildNavigation());
    }
    _column->addWidget(body);
    if (!focusTarget && _focusStepControl) {
        // The flag stays set until the main control really takes focus. On SelectServer with no
        // server chosen, "Next" is disabled and focus falls back to another button; the first
        // redraw with "Next" enabled then moves focus there.
        _focusStepControl = !focusPreferred();
        return;
    }
    if (!focusTarget && !focusedName.isEmpty())
        focusTarget = body->findChild<QWidget*>(focusedName);
    if (focusTarget && focusTarget->isEnabled())
        focusTarget->setFocus(Qt::OtherFocusReason);
    else
        focusPreferred();
}

bool PlexPocPage::focusPreferred()
{
    if (!_body)
        return false;
    const QString preferred = _step == WizardStep::SignIn ? QStringLiteral("GeneratePin")
                              : _step == WizardStep::Save ? QStringLiteral("WizardSave")
                                                          : QStringLiteral("WizardNext");
    if (QWidget* main = _body->findChild<QWidget*>(preferred); main && main->isEnabled()) {
        main->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Fallback for a disabled main control. It returns false even when a button takes focus, so
    // that render() tries again later. With no usable button the page itself takes focus and can
    // still receive the Back key.
    for (QPushButton* button : _body->findChildren<QPushButton*>()) {
        if (button->isEnabled() && button->focusPolicy() != Qt::NoFocus) {
            button->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    setFocus(Qt::OtherFocusReason);
    return false;
}

void PlexPocPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The wizard may have been drawn before it was placed in the window, where focus could not be given.
    QWidget* focused = QApplication::focusWidget();
    // Waits for the next turn of the event loop, after the show event has been handled. With the
    // page as context object, the call is dropped if the page is destroyed first. Focus already
    // inside the page is left alone.
    if (!focused || !isAncestorOf(focused))
        QTimer::singleShot(0, this, [this] { focusPreferred(); });
}

QWidget* PlexPocPage::buildHeader()
{
    auto* header = new QWidget(_body);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 8);
    // The provider's name is used only with the steps; the loading and error views have a fixed
    // title and no busy mark.
    const bool wizard = !_initializing && _error.isEmpty();
    auto* title = widgets::plainLabel(wizard ? providerLabel() : QStringLiteral("Plex Setup"), header,
                                      glaze::ThemeElement::Title);
    title->setObjectName(QStringLiteral("PlexTitle"));
    row->addWidget(title, 1);
    if (wizard && (_busy || _testingConnections)) {
        auto* busy = widgets::plainLabel(QStringLiteral("⏳"), header, glaze::ThemeElement::Text);
        busy->setObjectName(QStringLiteral("PlexBusy"));
        row->addWidget(busy);
    }
    auto* closeButton = new QPushButton(QStringLiteral("×"), header);
    closeButton->setObjectName(QStringLiteral("PlexClose"));
    closeButton->setToolTip(QStringLiteral("Close"));
    // Mouse only: this also makes focusPreferred() skip it, so a fallback never lands on the close
    // button.
    closeButton->setFocusPolicy(Qt::NoFocus);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    row->addWidget(closeButton);
    return header;
}

QWidget* PlexPocPage::buildProgress()
{
    auto* progress = new QWidget(_body);
    auto* row = new QHBoxLayout(progress);
    row->setContentsMargins(0, 0, 0, 8);
    const int current = static_cast<int>(_step);
    for (int index = 0; index < static_cast<int>(kStepTitles.size()); ++index) {
        // Steps before the current one are done. On TestConnection, index 2, the row reads "(✓)
        // Sign In", "(✓) Select Server", "(3) Test Connection", "(4) Choose Collections", "(5)
        // Save", with the third in the title style.
        const bool done = index < current;
        const QString marker = done ? QStringLiteral("✓") : QString::number(index + 1);
        auto* label =
            widgets::plainLabel(QStringLiteral("(%1) %2").arg(marker, kStepTitles.at(static_cast<std::size_t>(index))),
                                progress, index == current ? glaze::ThemeElement::Title : glaze::ThemeElement::Caption);
        label->setWordWrap(false);
        label->setObjectName(QStringLiteral("WizardProgress%1").arg(index));
        if (done)
            label->setStyleSheet(QStringLiteral("color: #4caf50;"));
        row->addWidget(label);
        if (index + 1 < static_cast<int>(kStepTitles.size()))
            row->addWidget(widgets::plainLabel(QStringLiteral("—"), progress, glaze::ThemeElement::Caption));
    }
    row->addStretch(1);
    return progress;
}

QWidget* PlexPocPage::buildNavigation()
{
    auto* bar = new QWidget(_body);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 8, 0, 0);
    // The first step has no "Back" button, though the Back key still works there and closes the
    // page.
    if (_step != WizardStep::SignIn) {
        auto* back = new QPushButton(QStringLiteral("← Back"), bar);
        back->setObjectName(QStringLiteral("WizardBack"));
        back->setEnabled(!_busy && !_testingConnections);
        connect(back, &QPushButton::clicked, this, [this] { goBack(); });
        row->addWidget(back);
    }
    row->addStretch(1);
    if (_step == WizardStep::Save) {
        auto* save = new QPushButton(QStringLiteral("✓ Save & Finish"), bar);
        save->setObjectName(QStringLiteral("WizardSave"));
        save->setEnabled(canSave());
        connect(save, &QPushButton::clicked, this, [this] { saveAndClose(); });
        row->addWidget(save);
    } else {
        const QString label =
            _step == WizardStep::ChooseCollections ? QStringLiteral("Continue →") : QStringLiteral("Next →");
        auto* next = new QPushButton(label, bar);
        next->setObjectName(QStringLiteral("WizardNext"));
        // The same two conditions that goToNextStep() checks. They are evaluated only while
        // building, so a change of state needs a render() to update the button.
        next->setEnabled(canProgressToNextStep() && !_busy);
        connect(next, &QPushButton::clicked, this, [this] { goToNextStep(); });
        row->addWidget(next);
    }
    return bar;
}

QWidget* PlexPocPage::buildStepContent()
{
    switch (_step) {
        case WizardStep::SignIn:
            return buildSignInStep();
        case WizardStep::SelectServer:
            return buildSelectServerStep();
        case WizardStep::TestConnection:
            return buildTestConnectionStep();
        case WizardStep::ChooseCollections:
            return buildChooseCollectionsStep();
        case WizardStep::Save:
            return buildSaveStep();
    }
    // Reached only for a value outside the enum; the caller still gets a widget it can put into
    // the scroll area.
    return new QWidget(_body);
}

// Built anew on each redraw, so the count and the button's state reflect the enabled collections
// at that moment.
QWidget* PlexPocPage::buildSaveStep()
{
    auto* content = new QWidget(_body);
    auto* column = new QVBoxLayout(content);
    column->addStretch(1);
    column->addWidget(widgets::plainLabel(QStringLiteral("✅"), content, glaze::ThemeElement::Title), 0,
                      Qt::AlignCenter);
    column->addWidget(widgets::plainLabel(QStringLiteral("Ready to Save!"), content, glaze::ThemeElement::Title), 0,
                      Qt::AlignCenter);
    auto* count = widgets::plainLabel(QStringLiteral("%1 collection(s) selected").arg(_enabledSectionKeys.size()),
                                      content, glaze::ThemeElement::Text);
    count->setObjectName(QStringLiteral("SelectedCount"));
    column->addWidget(count, 0, Qt::AlignCenter);
    // The body's button follows the same rule as the bar's, so it never closes without saving.
    auto* save = new QPushButton(QStringLiteral("✓ Save & Finish"), content);
    save->setObjectName(QStringLiteral("BodySave"));
    save->setEnabled(canSave());
    connect(save, &QPushButton::clicked, this, [this] { saveAndClose(); });
    column->addWidget(save, 0, Qt::AlignCenter);
    column->addStretch(1);
    return content;
}

}  // namespace korvid::plex_ui
