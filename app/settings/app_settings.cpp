/*
 * Edits the app's settings in a working copy, _copy, and mirrors each edit at once into the app
 * state and the global settings. A control's callback writes _copy, then calls edit(), which
 * publishes the change, marks the screen unsaved and shows the values again. Leaving with edits
 * goes through handleExitRequest(), which asks whether to save: saving flushes the preferences
 * store, discarding puts back the values taken when the screen was opened. Up and Down walk
 * _order, the controls in the order they were built.
 */
#include "app/settings/app_settings.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/settings/selection_dialog.h"
#include "app/settings/setting_controls.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/dark_controls.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_symbols.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/small_app_bar_header.h"
#include "glaze/preferences.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace korvid::settings {

namespace {

constexpr int kListMaxWidth = 720;
constexpr int kNoticeMs = 2000;
// The first sixteen controls log their focus changes.
constexpr int kLoggedFocusControls = 16;

// The debounce key of a control whose focus log line waits for the focus to settle; "" for one logged at once.
QString debouncedFocusKey(const QString& control)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("ForceLandscapeSwitch"), QStringLiteral("landscape_switch")},
        {QStringLiteral("ResetLandscapeButton"), QStringLiteral("reset_landscape")},
        {QStringLiteral("PreferHighQualitySwitch"), QStringLiteral("prefer_high_quality_switch")},
        {QStringLiteral("ErrorReportingSwitch"), QStringLiteral("error_reporting_switch")},
    };
    return keys.value(control);
}
const QColor kCardBackground(38, 38, 38);
const QColor kHeaderBackground(48, 48, 48);

// Scrolls only as focus moves: its own arrow keys would take Up and Down from the screen.
class CardScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

// Takes two sets of values before any control exists: _copy, which the edits change, and the
// opening state and settings, which stay untouched for restoreOpeningValues(). The parameter
// services is moved from first, so the later initialisers read the member _services, which must be
// declared ahead of them.
AppSettings::AppSettings(SettingsServices services, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _copy(WorkingCopy::from(_services.globals.appState().values(), _services.globals.settings)),
      _openingState(_services.globals.appState().values()),
      _openingSettings(_services.globals.settings),
      _focusDebouncer(_services.clock)
{
    setObjectName(QStringLiteral("AppSettings"));
    setFocusPolicy(Qt::NoFocus);
    glaze::Theme::of(this).fillOpaque(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new widgets::SmallAppBarHeader(
        widgets::pageSymbolIcon(widgets::PageSymbol::Settings), [this] { _services.start(handleExitRequest()); },
        QStringLiteral("App Settings"), {}, this);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, kHeaderBackground);
    header->setPalette(headerPalette);
    column->addWidget(header);

    auto* scroll = new CardScroll(this);
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    widgets::paintDarkScrollBar(scroll->verticalScrollBar());
    auto* list = new QWidget(scroll);
    list->setMaximumWidth(kListMaxWidth);
    buildCards(list);
    // The list stops growing at its maximum width and this outer widget takes the rest, which
    // centres it: in a view 1000 px wide, 140 px stay free on each side.
    auto* centre = new QWidget(scroll);
    auto* centred = new QHBoxLayout(centre);
    centred->addWidget(list);
    scroll->setWidget(centre);
    column->addWidget(scroll, 1);
    // Needs buildCards() to have run, since showValues() uses the controls without null checks.
    // The connection is made last for the same reason.
    showValues();
    connect(&_services.globals.appState(), &AppState::changed, this, [this] { showValues(); });
}

AppSettings::~AppSettings() = default;

// --- Building ---

QWidget* AppSettings::addControl(QWidget* control)
{
    // The order of calls matters: _order is the Up/Down order, and its size decides what is
    // logged. A row adds two controls, so sixteen covers the first eight rows, down to
    // Picture-in-Picture; a row inserted among them pushes the last one out of the log.
    if (static_cast<int>(_order.size()) < kLoggedFocusControls) {
        const QString key = debouncedFocusKey(control->objectName());
        if (key.isEmpty()) {
            control->installEventFilter(this);
        } else {
            // This callback runs later, so it holds the control weakly and asks for its focus at
            // that moment, not at the event that started the wait. logFocus() ignores a null
            // control.
            _debouncedFocus.addDebouncedFocusListener(
                control,
                [this, widget = QPointer<QWidget>(control)] { logFocus(widget, widget && widget->hasFocus()); }, key);
        }
    }
    _order.emplace_back(control);
    return control;
}

void AppSettings::logFocus(const QObject* control, bool focused) const
{
    if (!control)
        return;
    QString label = control->objectName();
    if (label == u"ForceLandscapeSwitch")
        label = QStringLiteral("LandscapeSwitch");
    _services.logger.logI(QStringLiteral("Focus: %1 hasFocus: %2")
                              .arg(label, focused ? QStringLiteral("true") : QStringLiteral("false")));
}

// Registers the control first and its Reset button second, so Down goes from a control to its own
// Reset and then to the next row. The row becomes the control's parent and owns it from here on.
QWidget* AppSettings::controlRow(QWidget* parent, QWidget* control, const QString& resetLabel,
                                 std::function<void()> reset)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    control->setParent(row);
    line->addWidget(addControl(control), 1);
    line->addWidget(addControl(new ActionButton(resetLabel, QStringLiteral("\u21BA Reset"), std::move(reset), row)));
    return row;
}

// Wraps finished rows in a titled box and records the box for each widget inside them.
// focusControl() uses that map to scroll the whole card into view; a control added to a row after
// this call would be missing from it and be scrolled to on its own.
QWidget* AppSettings::card(QWidget* list, const QString& title, const std::vector<QWidget*>& rows, const QString& note)
{
    auto* box = new QFrame(list);
    box->setAutoFillBackground(true);
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, kCardBackground);
    palette.setColor(QPalette::WindowText, theme.colours().onSurface);
    box->setPalette(palette);
    auto* column = new QVBoxLayout(box);
    QLabel* heading = widgets::plainLabel(title, box);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    for (QWidget* row : rows) {
        row->setParent(box);
        column->addWidget(row);
        for (QWidget* control : row->findChildren<QWidget*>())
            _cardOf.insert(control, box);
        _cardOf.insert(row, box);
    }
    if (!note.isEmpty()) {
        QLabel* noteLabel = widgets::plainLabel(note, box);
        QPalette notePalette = noteLabel->palette();
        notePalette.setColor(QPalette::WindowText, theme.colours().secondaryText);
        noteLabel->setPalette(notePalette);
        column->addWidget(noteLabel);
    }
    return box;
}

// Cards are built from top to bottom, which also sets the key order. The handlers share one
// pattern: store the new value in _copy, then call edit(). Those that outlive this call capture
// this or copies, because its locals are gone when a control is used.
void AppSettings::buildCards(QWidget* list)
{
    auto* cards = new QVBoxLayout(list);
    cards->setSpacing(glaze::Theme::of(this).spacing().medium);
    // A switch flips its value; its "Reset" sets the reset value, even when it is already there.
    auto toggle = [this](bool WorkingCopy::*field, std::optional<bool> AppState::Update::*key,
                         std::optional<bool> value) {
        // Without a value, true becomes false. With one, as from Reset, true stays true but edit()
        // still runs, so the screen counts as unsaved.
        _copy.*field = value.value_or(!(_copy.*field));
        AppState::Update update;
        update.*key = _copy.*field;
        edit(update);
    };
    auto makeSwitch = [&](QPointer<SettingSwitch>& target, const QString& label, const QString& title,
                          const QString& subtitle, bool WorkingCopy::*field, std::optional<bool> AppState::Update::*key,
                          const QString& resetLabel, bool resetValue, const std::function<void()>& after) {
        // after runs once toggle has stored the new value, so the picture-in-picture callback
        // reads the new _copy.allowPiP.
        target = new SettingSwitch(label, title, subtitle, [=] {
            toggle(field, key, std::nullopt);
            if (after)
                after();
        });
        return controlRow(list, target, resetLabel, [=] {
            toggle(field, key, resetValue);
            if (after)
                after();
        });
    };
    const std::function<void()> orientation = [this] {
        _services.logger.logI(QStringLiteral("scheduleOrientationUpdate: settings"));
    };
    const std::function<void()> pip = [this] {
        if (_services.setAllowPiP)
            _services.setAllowPiP(_copy.allowPiP);
    };
    auto notice = [this] {
        util::showToastFor(_services.logger, QStringLiteral("Use left/right arrows to adjust value"), kNoticeMs);
    };

    cards->addWidget(
        card(list, QStringLiteral("Screen Rotation"),
             {makeSwitch(_landscape, QStringLiteral("ForceLandscapeSwitch"), QStringLiteral("Force Landscape Mode"),
                         QStringLiteral("Keep the app in landscape orientation"), &WorkingCopy::forceLandscape,
                         &AppState::Update::forceLandscapeMode, QStringLiteral("ResetLandscapeButton"), true,
                         orientation)}));

    // Shared by the slider and its Reset. Seconds become whole milliseconds, 2.5 giving 2500;
    // rounding keeps a product just under a whole number from losing a millisecond.
    auto cacheChanged = [this](double seconds) {
        _copy.cacheSeconds = seconds;
        edit(oneSetting(&AppState::Update::networkCacheDurationMs, std::llround(seconds * 1000.0)));
    };
    _cache = new SettingSlider(QStringLiteral("NetworkCacheSlider"), kNetworkCacheSeconds, formatSeconds, cacheChanged,
                               notice);
    _cacheLine = widgets::plainLabel({}, list);
    cards->addWidget(card(list, QStringLiteral("Network Cache"),
                          {_cacheLine, controlRow(list, _cache, QStringLiteral("ResetNetworkCacheButton"),
                                                  [cacheChanged] { cacheChanged(kDefaultCacheSeconds); })},
                          QStringLiteral("Lower values may improve real-time updates but increase network usage")));

    cards->addWidget(
        card(list, QStringLiteral("Streaming Quality"),
             {makeSwitch(_quality, QStringLiteral("PreferHighQualitySwitch"), QStringLiteral("Prefer Highest Quality"),
                         QStringLiteral("Start playback using the highest bandwidth stream when available"),
                         &WorkingCopy::preferHighQuality, &AppState::Update::preferHighQualityStreams,
                         QStringLiteral("ResetPreferHighQualityButton"), true, {})}));

    auto guideChanged = [this](double hours) {
        _copy.guideHours = hours;
        // Hours become milliseconds: 1.5 gives 5,400,000.
        edit(oneSetting(&AppState::Update::guideUpdateIntervalMs, std::llround(hours * 3'600'000.0)));
    };
    _guide =
        new SettingSlider(QStringLiteral("GuideUpdateSlider"), kGuideUpdateHours, formatHours, guideChanged, notice);
    _guideLine = widgets::plainLabel({}, list);
    cards->addWidget(card(list, QStringLiteral("Guide Updates"),
                          {_guideLine, controlRow(list, _guide, QStringLiteral("ResetGuideUpdateButton"),
                                                  [guideChanged] { guideChanged(kDefaultGuideHours); })},
                          QStringLiteral("How often to refresh the program guide data")));

    auto setChannel = [this](const QString& channel) {
        _copy.updateChannel = channel;
        edit(oneSetting(&AppState::Update::updateChannel, channel));
    };
    // The current channel is read from _copy when the line is used, not when it is built, so the
    // dialog gets the latest choice.
    _channel = new ChoiceLine(QStringLiteral("UpdateChannelControl"), [this, setChannel] {
        _services.start(choose(QStringLiteral("Select Update Channel"), updateChannels(), _copy.updateChannel, _channel,
                               setChannel));
    });
    cards->addWidget(card(
        list, QStringLiteral("Update Channel"),
        {controlRow(list, _channel, QStringLiteral("ResetUpdateChannelButton"), [setChannel] { setChannel(kStable); })},
        QStringLiteral("Choose between stable releases or beta versions for new features.")));

    cards->addWidget(card(
        list, QStringLiteral("Advanced"),
        {makeSwitch(_experimental, QStringLiteral("ExperimentalSwitch"), QStringLiteral("Enable Experimental Features"),
                    QStringLiteral("Access upcoming features (may be unstable)"), &WorkingCopy::experimental,
                    &AppState::Update::experimental, QStringLiteral("ResetExperimentalButton"), false, {})}));
    cards->addWidget(card(
        list, QStringLiteral("Diagnostics"),
        {makeSwitch(_reporting, QStringLiteral("ErrorReportingSwitch"), QStringLiteral("Enable Error Reporting"),
                    QStringLiteral("Send crash reports to help improve stability"), &WorkingCopy::errorReporting,
                    &AppState::Update::errorReportingEnabled, QStringLiteral("ResetErrorReportingButton"), false, {})},
        QStringLiteral("Disable to keep diagnostic errors on-device only.")));
    cards->addWidget(card(
        list, QStringLiteral("Picture-in-Picture"),
        {makeSwitch(_pip, QStringLiteral("PiPSwitch"), QStringLiteral("Enable Picture-in-Picture"),
                    QStringLiteral("Keep video playing in a small window when leaving the app"), &WorkingCopy::allowPiP,
                    &AppState::Update::allowPiP, QStringLiteral("ResetPiPButton"), true, pip)}));

    const QString languageNote = QStringLiteral(
        "When available, the player will automatically switch to this language. \"No preference\" leaves the current "
        "track unchanged.");
    // _copy keeps the name shown on the line, while the state gets the form storedAudioLanguage()
    // makes of it. The subtitle handler below splits the two in the same way.
    auto setAudio = [this](const QString& language) {
        _copy.audioLanguage = language;
        edit(oneSetting(&AppState::Update::defaultAudioLanguage, storedAudioLanguage(language)));
    };
    _audio = new ChoiceLine(QStringLiteral("DefaultLangDropdown"), [this, setAudio] {
        _services.start(choose(QStringLiteral("Select Preferred Language"), audioLanguages(), _copy.audioLanguage,
                               _audio, setAudio));
    });
    cards->addWidget(card(list, QStringLiteral("Preferred Audio Language"),
                          {controlRow(list, _audio, QStringLiteral("ResetDefaultLangButton"),
                                      [setAudio] { setAudio(QStringLiteral("English")); })},
                          languageNote));
    auto setSubtitle = [this](const QString& language) {
        _copy.subtitleLanguage = language;
        edit(oneSetting(&AppState::Update::defaultSubtitleLanguage, storedSubtitleLanguage(language)));
    };
    _subtitle = new ChoiceLine(QStringLiteral("DefaultSubtitleLangDropdown"), [this, setSubtitle] {
        _services.start(choose(QStringLiteral("Select Preferred Subtitle Language"), subtitleLanguages(),
                               _copy.subtitleLanguage, _subtitle, setSubtitle));
    });
    cards->addWidget(card(list, QStringLiteral("Preferred Subtitle Language"),
                          {controlRow(list, _subtitle, QStringLiteral("ResetDefaultSubtitleLangButton"),
                                      [setSubtitle] { setSubtitle(kNoSubtitles); })},
                          languageNote));
    cards->addWidget(webServerCard(list));
    cards->addStretch(1);
}

// Unlike the switches, the text fields are applied on editingFinished, which comes with Return or
// the loss of focus. Setting a field's text from code doesn't emit it, so filling the fields here
// and in the apply methods starts no edit.
QWidget* AppSettings::webServerCard(QWidget* list)
{
    auto field = [this](const QString& label, const QString& hint) {
        auto* edit = new QLineEdit;
        edit->setObjectName(label);
        edit->setPlaceholderText(hint);
        edit->setMaxLength(kMaxPasswordLength);
        return edit;
    };
    _port = field(QStringLiteral("WebServerPort"), QStringLiteral("6969"));
    _port->setInputMethodHints(Qt::ImhDigitsOnly);
    _port->setText(QString::number(_copy.port));
    connect(_port, &QLineEdit::editingFinished, this, &AppSettings::applyPortField);
    _password = field(QStringLiteral("WebServerPassword"), QStringLiteral("auto-generate"));
    _password->setText(_copy.password);
    connect(_password, &QLineEdit::editingFinished, this, &AppSettings::applyPasswordField);

    auto labelled = [list](const QString& label, QWidget* row) {
        auto* box = new QWidget(list);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(widgets::plainLabel(label, box));
        row->setParent(box);
        column->addWidget(row);
        return box;
    };
    // The field has to change along with _copy. If an old 8080 stayed in it, applyPortField()
    // would find it different from the default on leaving and put 8080 back. The password's Reset
    // clears both for the same reason.
    QWidget* portRow = controlRow(list, _port, QStringLiteral("ResetWebServerPortButton"), [this] {
        _port->setText(QString::number(kDefaultWebServerPort));
        _copy.port = kDefaultWebServerPort;
        edit(oneSetting(&AppState::Update::webServerPort, kDefaultWebServerPort));
    });
    QWidget* passwordRow = controlRow(list, _password, QStringLiteral("ResetWebServerPasswordButton"), [this] {
        _password->clear();
        _copy.password.clear();
        edit(oneSetting(&AppState::Update::webServerPassword, QString()));
    });
    return card(list, QStringLiteral("Web Server"),
                {labelled(QStringLiteral("Port"), portRow),
                 labelled(QStringLiteral("Password (8 or more characters)"), passwordRow)},
                QStringLiteral("Settings take effect when the server restarts. A password set here also starts the "
                               "server when the app starts."));
}

// --- Edits ---

void AppSettings::edit(const AppState::Update& update)
{
    // Callers store the new value in _copy first, because the values are shown again from there.
    // Nothing is compared with the opening values, so a setting changed and then changed back
    // still leads to the question on leaving.
    Globals& globals = _services.globals;
    _unsaved = true;
    globals.appState().updateAppSettings(update);
    applyToSettings(update, globals.settings);
    showValues();
}

// Shows what _copy holds, not what AppState holds. The port and password fields are left out: this
// also runs when AppState changes, and writing them here would wipe half-typed text.
void AppSettings::showValues()
{
    _landscape->setOn(_copy.forceLandscape);
    _quality->setOn(_copy.preferHighQuality);
    _experimental->setOn(_copy.experimental);
    _reporting->setOn(_copy.errorReporting);
    _pip->setOn(_copy.allowPiP);
    _cache->setValue(_copy.cacheSeconds);
    _guide->setValue(_copy.guideHours);
    _cacheLine->setText(cacheLine());
    _guideLine->setText(guideLine());
    _channel->setText(QStringLiteral("Channel: ") + _copy.updateChannel);
    _audio->setText(QStringLiteral("Language: ") + _copy.audioLanguage);
    _subtitle->setText(QStringLiteral("Language: ") + _copy.subtitleLanguage);
}

QString AppSettings::cacheLine() const
{
    return QStringLiteral("Cache Duration: ") + formatSeconds(_copy.cacheSeconds);
}

QString AppSettings::guideLine() const
{
    return QStringLiteral("Update Interval: ") + formatHours(_copy.guideHours);
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references to the caller's temporaries would dangle once the dialog is awaited. Without a choice
// nothing is applied, but the focus still returns to the line.
QCoro::Task<> AppSettings::choose(QString title, QStringList entries, QString current, ChoiceLine* line,
                                  std::function<void(const QString&)> apply)
{
    // Set before the dialog is awaited: a second request in the same key press finds it set.
    if (_selectionOpen)
        co_return;
    // While this is set, keyPressEvent() also swallows back keys, so they can't start the exit
    // question during a selection.
    _selectionOpen = true;
    QPointer<AppSettings> self(this);
    QPointer<ChoiceLine> opener(line);
    const std::optional<QString> choice = co_await showSelectionDialog(this, title, entries, current);
    // The screen may have been destroyed during the wait. Its members, and apply, which uses them,
    // may be touched only after this test.
    if (!self)
        co_return;
    _selectionOpen = false;
    if (choice)
        apply(*choice);
    if (opener)
        opener->setFocus(Qt::OtherFocusReason);
}

// Runs when editing ends and again before leaving, so it does nothing once text and _copy agree.
// Text that parsePort() turns down is replaced by the last good port. With 8080 in _copy, " 8080 "
// is trimmed to "8080" and makes no edit.
void AppSettings::applyPortField()
{
    if (!_port)
        return;
    const std::optional<qint64> port = parsePort(_port->text().trimmed());
    if (!port) {
        _port->setText(QString::number(_copy.port));
        return;
    }
    _port->setText(QString::number(*port));
    if (*port == _copy.port)
        return;
    _copy.port = *port;
    edit(oneSetting(&AppState::Update::webServerPort, *port));
}

// The text is taken as typed, spaces included. It is compared before it is checked, so an
// unchanged password raises no message. After a refusal the field holds the old password again,
// and the next call returns at the comparison instead of repeating the message.
void AppSettings::applyPasswordField()
{
    if (!_password)
        return;
    const QString password = _password->text();
    if (password == _copy.password)
        return;
    if (const QString problem = passwordProblem(password); !problem.isEmpty()) {
        _password->setText(_copy.password);
        util::showToastLong(_services.logger, problem);
        return;
    }
    _copy.password = password;
    edit(oneSetting(&AppState::Update::webServerPassword, password));
}

// --- Leaving ---

QCoro::Task<> AppSettings::handleExitRequest()
{
    // A field that still has the focus may hold text that was never applied. Both are applied
    // before _unsaved is read; otherwise a port typed just before leaving would be lost without a
    // question.
    applyPortField();
    applyPasswordField();
    if (!_unsaved) {
        close();
        co_return;
    }
    // A second request while the question is open ends here, so only one box is shown.
    if (_exitAsked)
        co_return;
    _exitAsked = true;
    QPointer<AppSettings> self(this);
    auto* box = new widgets::AlertBox(QStringLiteral("Unsaved Changes"),
                                      QStringLiteral("Do you want to save your changes?"), nullptr,
                                      {widgets::AlertBox::Button{QStringLiteral("Discard"), false},
                                       widgets::AlertBox::Button{QStringLiteral("Save"), true}},
                                      1);
    box->setObjectName(QStringLiteral("UnsavedChangesDialog"));
    const QVariant answer = co_await widgets::showAlertBox(this, box, true);
    if (!self)
        co_return;
    _exitAsked = false;
    // Neither button was chosen: the screen stays open with its edits, and a later request asks
    // again.
    if (!answer.isValid())
        co_return;
    if (answer.toBool()) {
        const bool saved = co_await saveSettings();
        // A failed save keeps the screen open with _unsaved still set, so the user can try again
        // or discard.
        if (!self || !saved)
            co_return;
    } else {
        restoreOpeningValues();
        _unsaved = false;
    }
    close();
}

// Publishes the whole working copy, hands it to the preferences and waits for the flush. The
// result is false when the write failed and also when the screen was destroyed meanwhile, so the
// caller has to test its own weak pointer before it touches a member.
QCoro::Task<bool> AppSettings::saveSettings()
{
    QPointer<AppSettings> self(this);
    Globals& globals = _services.globals;
    const AppState::Update update = _copy.toUpdate();
    globals.appState().updateAppSettings(update);
    applyToSettings(update, globals.settings);
    globals.saveAppSettings();
    glaze::PreferencesStore& store = globals.prefs().store();
    // The flush runs on a pool thread, so the GUI thread isn't held up by the disk. The task
    // refers to the store, which must outlive it; the screen need not.
    const bool written = co_await QtConcurrent::run([&store] { return store.flush(); });
    if (!self)
        co_return false;
    if (!written) {
        util::showToastLong(_services.logger,
                            QStringLiteral("Could not save settings: %1 could not be written").arg(store.filePath()));
        co_return false;
    }
    _unsaved = false;
    co_return true;
}

// Puts back the app state and the global settings but leaves _copy as edited, so the screen has to
// be closed afterwards.
void AppSettings::restoreOpeningValues()
{
    Globals& globals = _services.globals;
    // Compared before the settings are overwritten, since the difference can't be seen afterwards.
    const bool pipChanged = globals.settings.allowPiP != _openingSettings.allowPiP;
    globals.appState().updateAppSettings(updateFrom(_openingState));
    // The twelve values this screen edits go back; the processing intervals it does not show stay as they are.
    korvid::AppSettings restored = _openingSettings;
    // A reference to the live settings: the intervals must be read through it before the
    // assignment below replaces them.
    const korvid::AppSettings& now = globals.settings;
    restored.channelsProcessingIntervalMs = now.channelsProcessingIntervalMs;
    restored.vodProcessingIntervalMs = now.vodProcessingIntervalMs;
    restored.seriesProcessingIntervalMs = now.seriesProcessingIntervalMs;
    restored.epgProcessingIntervalMs = now.epgProcessingIntervalMs;
    globals.settings = restored;
    if (pipChanged && _services.setAllowPiP)
        _services.setAllowPiP(restored.allowPiP);
}

// Removes the route that holds this screen, and does nothing when there is no navigator or no such
// route.
void AppSettings::close()
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr)
        navigator->removeRoute(route);
}

// --- Keys and focus ---

QWidget* AppSettings::control(const QString& focusLabel) const
{
    for (const QPointer<QWidget>& widget : _order) {
        if (widget && widget->objectName() == focusLabel)
            return widget;
    }
    return nullptr;
}

void AppSettings::focusControl(QWidget* control)
{
    control->setFocus(Qt::OtherFocusReason);
    // Scrolls to the whole card, so that its title and note show along with the control, or to the
    // control itself if it has no card. The margin is a quarter of the visible height: 200 px in a
    // view 800 px high.
    if (_scroll)
        _scroll->ensureWidgetVisible(_cardOf.value(control, control), 0, _scroll->viewport()->height() / 4);
}

// Moves by step through _order and wraps at both ends. With 24 controls, Up from index 0 gives (-1
// % 24 + 24) % 24 = 23, and Down from 23 gives 0. The count is signed so that -1 stays negative in
// this sum. When the focus is on none of them, Down starts at the first and Up at the last. _order
// must not be empty.
void AppSettings::moveFocus(int step)
{
    const auto count = static_cast<std::ptrdiff_t>(_order.size());
    const auto at = std::find(_order.begin(), _order.end(), focusWidget());
    std::ptrdiff_t index = 0;
    if (at == _order.end())
        index = step > 0 ? 0 : count - 1;
    else
        index = ((std::distance(_order.begin(), at) + step) % count + count) % count;
    // Just after the key: a line edit that loses focus here applies its text first.
    QPointer<QWidget> target = _order[static_cast<std::size_t>(index)];
    QPointer<AppSettings> self(this);
    // Both pointers are weak, because the screen or the control may be gone when the queued call
    // runs.
    QMetaObject::invokeMethod(
        this,
        [self, target] {
            if (self && target)
                self->focusControl(target);
        },
        Qt::QueuedConnection);
}

void AppSettings::keyPressEvent(QKeyEvent* event)
{
    // Held arrows are passed on unhandled, so each press moves the focus by one control.
    if (event->isAutoRepeat() && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        event->ignore();
        return;
    }
    if (glaze::isBackKey(*event, focusWidget())) {
        // A held back key, or one pressed during a selection, is accepted without effect, so it
        // doesn't travel on to a parent.
        if (!event->isAutoRepeat() && !_selectionOpen)
            _services.start(handleExitRequest());
        return;
    }
    switch (event->key()) {
        case Qt::Key_Down:
            moveFocus(1);
            return;
        case Qt::Key_Up:
            moveFocus(-1);
            return;
        default:
            event->ignore();
    }
}

// Sees only the controls that addControl() gave no debounce key. It logs and then leaves the event
// to the base class, so the control still receives it.
bool AppSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        logFocus(watched, event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void AppSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Showing the screen again neither moves the focus back to the top nor registers a second
    // guard.
    if (_focusedOnce)
        return;
    _focusedOnce = true;
    if (glaze::Navigator* navigator = glaze::Navigator::of(this)) {
        // Leaving by any other way (the window's back handling) asks the same question.
        navigator->registerPopGuard(this, this, [this] {
            applyPortField();
            applyPasswordField();
            // False lets the screen go, as nothing would be lost. True holds it while
            // handleExitRequest() asks; that coroutine then closes the screen itself. The fields
            // are applied first so that text still being typed counts as an edit.
            if (!_unsaved)
                return false;
            _services.start(handleExitRequest());
            return true;
        });
    }
    if (_landscape)
        _landscape->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvid::settings
