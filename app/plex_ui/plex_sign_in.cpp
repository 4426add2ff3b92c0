// The wizard's first step: PIN sign-in, the Plex Home user and sign-out.
#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_ui/plex_poc_page.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace korvid::plex_ui {

namespace {

QString withoutScheme(const QString& address)
{
    const QUrl url(address);
    if (url.scheme().isEmpty())
        return address;
    return url.toString(QUrl::RemoveScheme).mid(2);
}

// year-month-day hours:minutes:seconds with milliseconds, in local time.
QString expiryText(const QDateTime& expiresAt)
{
    return expiresAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

}  // namespace

// Reads the page's state once, while building: the enabled buttons, the PIN block and the home
// user card do not follow later changes. Methods that change _pin, _token or _homeUsers therefore
// call render() afterwards.
QWidget* PlexPocPage::buildSignInStep()
{
    auto* content = new QWidget(_body);
    auto* column = new QVBoxLayout(content);
    if (isSignedIn()) {
        const QString linked = _selectedHomeUser
                                   ? QStringLiteral("Plex account linked as ") + _selectedHomeUser->title +
                                         QStringLiteral(". Ready to browse your servers.")
                                   : QStringLiteral("Plex account linked. Ready to browse your servers.");
        auto* banner = widgets::plainLabel(QStringLiteral("✔ ") + linked, content, glaze::ThemeElement::Text);
        banner->setObjectName(QStringLiteral("LinkedBanner"));
        banner->setStyleSheet(QStringLiteral("background: #1b5e20; padding: 8px;"));
        column->addWidget(banner);
    }
    column->addWidget(
        widgets::plainLabel(QStringLiteral("Sign in with Plex PIN"), content, glaze::ThemeElement::Title));
    column->addWidget(widgets::plainLabel(QStringLiteral("Generate a PIN, go to ") + _services.linkPage +
                                              QStringLiteral(", enter the code, and then poll for the token."),
                                          content, glaze::ThemeElement::Text));
    auto* buttons = new QHBoxLayout;
    auto* generate = new QPushButton(QStringLiteral("Generate PIN"), content);
    generate->setObjectName(QStringLiteral("GeneratePin"));
    generate->setEnabled(!_busy && _service);
    connect(generate, &QPushButton::clicked, this, [this] {
        // The service is checked again at the click, because the enabled state above dates from
        // when the step was built.
        if (_service)
            runAction(
                QStringLiteral("Requesting PIN"), [this] { return requestPin(); }, QStringLiteral("GeneratePin"));
    });
    auto* poll = new QPushButton(QStringLiteral("Poll for Token"), content);
    poll->setObjectName(QStringLiteral("PollForToken"));
    // Without a PIN there is nothing to ask for, and pollForToken would return without effect.
    poll->setEnabled(!_busy && _pin.has_value());
    connect(poll, &QPushButton::clicked, this, [this] {
        // A poll by hand passes false: its failure leaves pollForToken and reaches runAction,
        // where the automatic poll only logs it.
        runAction(
            QStringLiteral("Polling for token"), [this] { return pollForToken(false); },
            QStringLiteral("PollForToken"));
    });
    buttons->addWidget(generate);
    buttons->addWidget(poll);
    buttons->addStretch(1);
    column->addLayout(buttons);

    if (_pin) {
        // The PIN's own address comes first and the configured link page stands in when it is
        // empty. openVerificationUrl makes the same choice, so the text, the button and the page
        // opened agree.
        const QString page =
            withoutScheme(_pin->verificationUrl.isEmpty() ? _services.linkPage : _pin->verificationUrl);
        column->addWidget(widgets::plainLabel(QStringLiteral("Go to ") + page + QStringLiteral(" and enter this code:"),
                                              content, glaze::ThemeElement::Text));
        auto* code = widgets::plainLabel(_pin->userCode(), content, glaze::ThemeElement::Title);
        code->setObjectName(QStringLiteral("PinCode"));
        code->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont large = code->font();
        large.setPointSize(40);
        large.setBold(true);
        large.setLetterSpacing(QFont::AbsoluteSpacing, 12);
        code->setFont(large);
        column->addWidget(code);
        auto* pinButtons = new QHBoxLayout;
        auto* open = new QPushButton(QStringLiteral("Open ") + page, content);
        open->setObjectName(QStringLiteral("OpenLinkPage"));
        connect(open, &QPushButton::clicked, this, [this] { openVerificationUrl(); });
        auto* copy = new QPushButton(QStringLiteral("Copy PIN"), content);
        copy->setObjectName(QStringLiteral("CopyPin"));
        connect(copy, &QPushButton::clicked, this, [this] { copyUserCode(); });
        pinButtons->addWidget(open);
        pinButtons->addWidget(copy);
        pinButtons->addStretch(1);
        column->addLayout(pinButtons);
        column->addWidget(widgets::plainLabel(QStringLiteral("Valid until ") + expiryText(_pin->expiresAt), content,
                                              glaze::ThemeElement::Caption));
        // Judged once, at build time. While automatic polling runs, its first tick after the
        // expiry renders the page again, and that makes this notice appear.
        if (_pin->isExpired(_services.clock->now())) {
            auto* expired =
                widgets::plainLabel(QStringLiteral("This PIN has expired. Press \"Generate PIN\" for a new one."),
                                    content, glaze::ThemeElement::Text);
            expired->setObjectName(QStringLiteral("PinExpired"));
            expired->setStyleSheet(QStringLiteral("background: #7f1d1d; padding: 8px;"));
            column->addWidget(expired);
        }
        if (!_pin->candidates.empty()) {
            column->addWidget(
                widgets::plainLabel(QStringLiteral("Debug candidates"), content, glaze::ThemeElement::Caption));
            QStringList chips;
            for (const auto& [name, value] : _pin->candidates)
                chips << name + QStringLiteral(": ") + value;
            column->addWidget(
                widgets::plainLabel(chips.join(QStringLiteral("   ")), content, glaze::ThemeElement::Caption));
        }
    }
    if (isSignedIn())
        column->addWidget(
            widgets::plainLabel(QStringLiteral("Token stored securely ✅"), content, glaze::ThemeElement::Text));
    // With fewer than two users there is nothing to choose, so the card is left out.
    if (isSignedIn() && _homeUsers.size() >= 2)
        column->addWidget(buildHomeUserCard());
    if (isSignedIn()) {
        auto* signOutButton = new QPushButton(QStringLiteral("Sign out"), content);
        signOutButton->setObjectName(QStringLiteral("SignOut"));
        signOutButton->setEnabled(!_busy);
        connect(signOutButton, &QPushButton::clicked, this, [this] {
            // Focus is sent to "GeneratePin" because this button exists only while signed in and
            // is gone after the action.
            if (_service)
                runAction(
                    QStringLiteral("Signing out"), [this] { return signOut(); }, QStringLiteral("GeneratePin"));
        });
        column->addWidget(signOutButton, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    return content;
}

QWidget* PlexPocPage::buildHomeUserCard()
{
    auto* card = new QWidget(_body);
    card->setObjectName(QStringLiteral("HomeUserCard"));
    auto* column = new QVBoxLayout(card);
    column->addWidget(widgets::plainLabel(QStringLiteral("Plex Home user"), card, glaze::ThemeElement::Title));
    column->addWidget(widgets::plainLabel(
        QStringLiteral("Choose which Plex Home user this app should use when browsing servers and collections."), card,
        glaze::ThemeElement::Text));
    for (const plex::PlexHomeUser& user : _homeUsers) {
        QString text = user.title;
        if (user.restricted.value_or(false))
            text += QStringLiteral("\nRestricted user");
        auto* row = new QRadioButton(text, card);
        row->setObjectName(QStringLiteral("HomeUser_") + user.id);
        // Qt would otherwise switch sibling radio buttons by itself. Here the marks come from
        // _selectedHomeUser, which chooseHomeUser sets before it renders again.
        row->setAutoExclusive(false);
        glaze::Theme::of(this).apply(row, glaze::ThemeElement::Text);
        // No row is checked while no user is selected, as right after a fresh PIN sign-in.
        row->setChecked(_selectedHomeUser && _selectedHomeUser->id == user.id);
        // A user without a token of its own cannot be used to sign in.
        row->setEnabled(!user.authToken.isEmpty());
        // The lambda holds a copy of the user: loadHomeUsers can replace _homeUsers while this row
        // still exists, and a reference into the old list would dangle.
        connect(row, &QRadioButton::clicked, this, [this, user] { start(chooseHomeUser(user)); });
        column->addWidget(row);
    }
    return card;
}

// Asks for a new PIN, shows it and starts polling for its token. A failure of createPin leaves
// this task for the caller, with the earlier PIN and token untouched.
QCoro::Task<> PlexPocPage::requestPin()
{
    // The page may be destroyed during the wait. The QPointer then turns null and ends the task
    // before a member is touched, while the shared pointer keeps the service alive for its own
    // request.
    QPointer<PlexPocPage> self(this);
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service)
        co_return;
    plex::PlexPin pin = co_await service->repository().auth().createPin();
    if (!self)
        co_return;
    // The PIN must be in place before the loop starts, since the loop's first poll runs at once
    // and returns early when _pin is empty.
    _pin = std::move(pin);
    _token.reset();
    startAutoPollLoop();
    render();
}

// Polls once immediately and then every kPollIntervalMs. A poll that fails or brings no token
// leaves the timer running, so the next tick tries again; a token, an expired PIN or a sign-out
// ends the loop.
void PlexPocPage::startAutoPollLoop()
{
    // A loop left from an earlier PIN is ended first, so that one timer at most is polling.
    stopAutoPollLoop();
    _pollTimer = _services.clock->createTimer(this);
    connect(_pollTimer.get(), &glaze::Timer::timeout, this, [this] { start(pollForToken(true)); });
    _pollTimer->start(kPollIntervalMs);
    start(pollForToken(true));
}

// Does nothing when no timer is held, so callers need not check. Releasing the pointer also leaves
// _pollTimer null, which makes a second call return early.
void PlexPocPage::stopAutoPollLoop()
{
    if (!_pollTimer)
        return;
    _pollTimer->stop();
    // The poll that stops the loop may run inside this timer's own tick.
    _pollTimer.release()->deleteLater();
}

// Asks once whether the PIN has been turned into a token and, if so, passes it to handOverToken.
// The automatic form also watches the expiry and keeps its failures to the log; the manual form
// asks even for an expired PIN and lets failures out.
QCoro::Task<> PlexPocPage::pollForToken(bool automatic)
{
    QPointer<PlexPocPage> self(this);
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service || !_pin)
        co_return;
    if (automatic && _pin->isExpired(_services.clock->now())) {
        // Said on screen, with "Generate PIN" focused for a new one.
        stopAutoPollLoop();
        _focusStepControl = true;
        render();
        co_return;
    }
    // Copied before the wait, because requestPin can replace _pin and signOut can clear it while
    // the request is under way.
    const QString pinId = _pin->id;
    std::optional<QString> token;
    if (automatic) {
        try {
            token = co_await service->repository().auth().pollForToken(pinId);
        } catch (...) {
            // The logger is reached through the page, so the page must still exist; the failure is
            // otherwise dropped.
            if (self && _services.logger)
                _services.logger->logD(QStringLiteral("Auto poll failed: ") +
                                       glaze::describeException(std::current_exception()));
            co_return;
        }
    } else {
        token = co_await service->repository().auth().pollForToken(pinId);
    }
    // A missing or empty token is the normal answer while the user has not entered the code yet,
    // and ends this poll quietly.
    if (!self || !token || token->isEmpty())
        co_return;
    co_await handOverToken(*token);
}

// Takes the page from PIN to signed in: polling ends, the token is set, the wizard moves on, and
// then the home users and the servers are loaded in that order.
QCoro::Task<> PlexPocPage::handOverToken(QString token)
{
    QPointer<PlexPocPage> self(this);
    // Stopped before the first wait below, or a tick could poll again for a PIN that has already
    // given its token.
    stopAutoPollLoop();
    // A fresh sign-in acts as the account: a home user chosen before must not silently take over.
    if (_service)
        _service->tokenStore().writeHomeUser({});
    // Set before loadHomeUsers, which returns without loading when the page is not signed in.
    _token = token;
    _selectedHomeUser.reset();
    // The wizard moves on only from the sign-in step; a user who is already on another step stays
    // there.
    if (_step == WizardStep::SignIn)
        setStep(WizardStep::SelectServer);
    render();
    // loadHomeUsers catches a failed request itself, so the server discovery below runs even when
    // the users could not be listed.
    co_await loadHomeUsers();
    if (!self)
        co_return;
    // Nobody pressed "Discover Servers" here: focus goes on to "Next", the user's next step.
    std::function<QCoro::Task<>()> discover = [this] {
        return discoverServers();
    };
    co_await runActionTask(QStringLiteral("Discovering servers"), discover, QStringLiteral("WizardNext"));
}

void PlexPocPage::openVerificationUrl()
{
    const QString address = _pin && !_pin->verificationUrl.isEmpty() ? _pin->verificationUrl : _services.linkPage;
    // Strict parsing refuses a malformed address. The scheme is tested as well, because
    // "host/link" is a valid relative URL but nothing a browser could be sent to.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        showSnack(QStringLiteral("Unable to open ") + address);
        return;
    }
    // An unset openUrl is treated like one that opened nothing: both end in the message.
    if (!_services.openUrl || !_services.openUrl(url))
        showSnack(QStringLiteral("Could not open ") + url.host());
}

void PlexPocPage::copyUserCode()
{
    if (!_pin || _pin->userCode().isEmpty()) {
        showSnack(QStringLiteral("No PIN available yet"));
        return;
    }
    QApplication::clipboard()->setText(_pin->userCode());
    showSnack(QStringLiteral("PIN copied to clipboard"));
}

// Resumes a sign-in from the token the service has stored. Without one the page stays as it is;
// with one it is rendered first, so the signed-in state shows before the home users have arrived.
QCoro::Task<> PlexPocPage::loadExistingToken()
{
    QPointer<PlexPocPage> self(this);
    if (!_service)
        co_return;
    const std::optional<QString> token = _service->readToken();
    if (!token || token->isEmpty())
        co_return;
    _token = token;
    render();
    co_await loadHomeUsers();
    if (self)
        maybeAutoDiscoverServers();
}

void PlexPocPage::maybeAutoDiscoverServers()
{
    // Discovery starts by itself once, and only when signed in with a locked server or a mode
    // above 0. With mode 0 and no locked server the user has to start it; chooseHomeUser clears
    // the flag to allow another automatic run.
    if (_autoDiscoveryStarted || !isSignedIn() || (!isServerLocked() && _options.mode <= 0))
        return;
    _autoDiscoveryStarted = true;
    runAction(
        QStringLiteral("Discovering servers"), [this] { return discoverServers(); }, QStringLiteral("DiscoverServers"));
}

QCoro::Task<> PlexPocPage::loadHomeUsers()
{
    QPointer<PlexPocPage> self(this);
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service || !isSignedIn())
        co_return;
    std::vector<plex::PlexHomeUser> users;
    // The list of home users is optional: on failure the reason is logged, and the earlier list
    // and selection stay as they were.
    try {
        users = co_await service->listHomeUsers();
    } catch (...) {
        if (self && _services.logger)
            _services.logger->logD(QStringLiteral("Failed to load Plex home users: ") +
                                   glaze::describeException(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // The token in use stays: a user counts as chosen only when it holds that token.
    _selectedHomeUser.reset();
    for (const plex::PlexHomeUser& user : users) {
        // Users without a token are passed over, so an empty token cannot count as a match. When
        // no user holds the token in use, none is selected.
        if (!user.authToken.isEmpty() && user.authToken == _token) {
            _selectedHomeUser = user;
            break;
        }
    }
    _homeUsers = std::move(users);
    render();
}

// Switches the page to one home user's token and discovers the servers again. A user without a
// token is refused here too, not only by the disabled row.
QCoro::Task<> PlexPocPage::chooseHomeUser(plex::PlexHomeUser user)
{
    QPointer<PlexPocPage> self(this);
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service || user.authToken.isEmpty())
        co_return;
    _selectedHomeUser = user;
    service->applyHomeUser(user);
    // loadHomeUsers later recognises the chosen user by this very token.
    _token = user.authToken;
    _autoDiscoveryStarted = false;
    render();
    std::function<QCoro::Task<>()> discover = [this] {
        return discoverServers();
    };
    co_await runActionTask(QStringLiteral("Discovering servers"), discover, QStringLiteral("DiscoverServers"));
}

// Clears the stored sign-in, the remembered server and section and the linked servers, then the
// page's own fields. It never waits, so the page cannot vanish halfway and needs no QPointer.
QCoro::Task<> PlexPocPage::signOut()
{
    std::shared_ptr<plex::PlexService> service = _service;
    if (!service)
        co_return;
    service->repository().auth().signOut();
    service->saveLastServerId({});
    service->saveLastSectionId();
    // The registry is held weakly and may be gone; when present, all linked servers are removed
    // with the account.
    if (_services.registry)
        _services.registry->clear();
    // The timer goes before the fields, so no later tick polls for a PIN that has been cleared.
    stopAutoPollLoop();
    _pin.reset();
    _token.reset();
    _selectedServer.reset();
    _selectedSection.reset();
    _selectedConnectionUri.clear();
    _testedConnection.reset();
    _selectedHomeUser.reset();
    _servers.clear();
    _sections.clear();
    _probeTitles.clear();
    _homeUsers.clear();
    _enabledSectionKeys.clear();
    _probeCount = 0;
    _sectionsLoading = false;
    // The step changes last, when nothing of the old account is left in the fields it shows.
    setStep(WizardStep::SignIn);
    co_return;
}

}  // namespace korvid::plex_ui
