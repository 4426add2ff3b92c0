/*
 * Carries an add or edit form from opening to closing. init copies the record into the form's
 * model and builds rows from it; the rows write each change back to that model, and a save takes
 * its record from the subclass's prepare. Saving and deleting change the registry, tell the user
 * and the main screen, and then close the form. These flows are coroutines that can outlast the
 * form and its window, so after a wait they check a QPointer and gone() before going on.
 */
#include "app/onboarding/provider_form.h"

#include "app/catalogue/worker_protocol.h"
#include "app/foundation/globals.h"
#include "app/foundation/provider_removal.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/form_controls.h"
#include "app/onboarding/form_text_row.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/focus_helpers.h"
#include "app/widgets/small_app_bar_header.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::onboarding {

namespace {
constexpr int kListMaxWidth = 640;

// A missing entry reads as an empty string, so callers need no check for a descriptor without a
// title or hint.
QString fieldText(const FieldDescriptor& descriptor, const QString& name)
{
    const QString* value = descriptor.find(name);
    return value ? *value : QString();
}

// Scrolls the rows only as focus moves: its own arrow and page keys would take Up and Down from the form.
class RowScroll final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // An ignored key event goes on to the parent widget, which is how it reaches
    // ProviderForm::keyPressEvent.
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};
}  // namespace

// Builds no rows, because the subclass's virtual methods cannot be reached while this constructor
// runs. The model and the edited name are held by reference, not copied, so changes made here show
// in the caller's objects.
ProviderForm::ProviderForm(SourceForms& forms, FormModel& model, QString& editedName, ProviderDetails record,
                           QWidget* parent)
    : QWidget(parent),
      _forms(forms),
      _model(model),
      _editedName(editedName),
      _formsLifetime(forms.lifetime()),
      _record(std::move(record))
{
    setFocusPolicy(Qt::NoFocus);
    glaze::Theme::of(this).fillOpaque(this);
    widgets::focus_helpers::createShortcutsWidget(this);
}

ProviderForm::~ProviderForm()
{
    // A form outlives its window's context when the window closes with the form open.
    if (gone())
        return;
    // The subclass is gone by now: its name was kept when the form was built.
    _forms.logger().logD(QStringLiteral("deactivate() on ") + _className + QStringLiteral("State Called"), _className);
}

ProviderDetails ProviderForm::defaultRecord(bool vodEnabled)
{
    ProviderDetails record;
    record.hls = false;
    record.vodEnabled = vodEnabled;
    record.enabled = true;
    record.epgEnabled = true;
    record.adultFilter = true;
    return record;
}

void ProviderForm::copySwitchesIntoModel(const ProviderDetails& record)
{
    setTicked(_model, QStringLiteral("epgEnabled"), record.epgEnabled);
    setTicked(_model, QStringLiteral("filterAdult"), record.adultFilter);
    setTicked(_model, QStringLiteral("enabled"), record.enabled);
}

// Overwrites just these three fields; the rest of `details` stays as the caller filled it.
void ProviderForm::readSwitchesFromModel(ProviderDetails& details) const
{
    details.epgEnabled = isTicked(_model, QStringLiteral("epgEnabled"));
    details.adultFilter = isTicked(_model, QStringLiteral("filterAdult"));
    details.enabled = isTicked(_model, QStringLiteral("enabled"));
}

void ProviderForm::init()
{
    // Replaces whatever an earlier opening left in the model. It has to come before buildRows,
    // which reads titles, texts and ticks from there.
    copyRecordIntoModel(_record);
    // Also needed before the rows are built: buildActions offers Delete only when this name is not
    // empty. handleSave later compares against it to tell a rename from a clash.
    _editedName = _record.name;
    _className = className();
    setObjectName(_className);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // An empty name means a new source; a record named "Home" gives "Edit Home".
    const QString title = _record.name.isEmpty() ? addTitle() : QStringLiteral("Edit ") + _record.name;
    auto* header = new widgets::SmallAppBarHeader(
        icon(), [this] { _forms.services().start(handleBackNavigation()); }, title, {}, this);
    column->addWidget(header);

    auto* scroll = new RowScroll(this);
    _scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    list->setMaximumWidth(kListMaxWidth);
    buildRows(list);
    auto* centre = new QWidget(scroll);
    // A layout centres a widget that may not fill its cell, so in a wide window the list stops at
    // 640 and the spare width is split between both sides.
    auto* centred = new QHBoxLayout(centre);
    centred->addWidget(list);
    scroll->setWidget(centre);
    column->addWidget(scroll, 1);
}

// Makes one row per model entry, in the model's order, and records each in _rows under its key.
// The handlers keep a copy of the key and look the entry up again when they run.
void ProviderForm::buildRows(QWidget* list)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    auto* rows = new QVBoxLayout(list);
    rows->setSpacing(theme.spacing().medium);
    for (const auto& [key, descriptor] : _model) {
        // These three become buttons on one line, which buildActions adds below the other rows.
        if (key == kSaveRow || key == kTestRow || key == kDeleteRow)
            continue;
        QWidget* widget = nullptr;
        const QString title = fieldText(descriptor, field::kTitle);
        // The presence of the checkbox entry picks the kind of row; whether it is ticked is read
        // separately.
        if (descriptor.contains(field::kCheckbox)) {
            widget = new FormCheckRow(
                title, isTicked(_model, key), [this, key](bool ticked) { setTicked(_model, key, ticked); }, list);
        } else {
            auto* text = new FormTextRow(
                title, fieldText(descriptor, field::kHint), [this, key] { _forms.services().start(editText(key)); },
                list);
            text->setShownValue(shownValue(descriptor));
            widget = text;
        }
        widget->setObjectName(key);
        // The first entry marked for autofocus wins; later ones are passed over.
        if (!_initialFocus && descriptor.contains(field::kAutofocus))
            _initialFocus = widget;
        _rows.insert(key, widget);
        rows->addWidget(widget);
    }
    rows->addWidget(buildActions(list));
    rows->addStretch(1);
}

QWidget* ProviderForm::buildActions(QWidget* list)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    auto* actions = new QWidget(list);
    auto* line = new QHBoxLayout(actions);
    line->setContentsMargins(0, theme.spacing().large, 0, 0);
    auto add = [&](const QString& key, const QString& label, auto handler) {
        // The call through the member pointer is virtual, so handleTest, which has no body in this
        // class, runs the subclass's version.
        auto* button = new FormButton(
            label, [this, handler] { _forms.services().start((this->*handler)()); }, actions);
        button->setObjectName(key);
        _rows.insert(key, button);
        line->addWidget(button);
    };
    for (const auto& [key, descriptor] : _model) {
        if (key == kSaveRow)
            add(key, QStringLiteral("Save"), &ProviderForm::handleSave);
        else if (key == kTestRow)
            add(key, QStringLiteral("Test"), &ProviderForm::handleTest);
        else if (key == kDeleteRow && !_editedName.isEmpty())
            add(key, QStringLiteral("Delete"), &ProviderForm::handleDelete);
    }
    line->addStretch(1);
    return actions;
}

QWidget* ProviderForm::row(const QString& key) const
{
    // Null for an unknown key, and also once the widget has been deleted, because the hash holds
    // QPointers.
    return _rows.value(key);
}

// Takes the key by value so that the coroutine still owns it after the dialog's wait.
QCoro::Task<> ProviderForm::editText(QString key)
{
    QPointer<ProviderForm> self(this);
    // A copy, so the dialog's texts do not depend on the model entry staying unchanged.
    const FieldDescriptor descriptor = _model[key];
    auto text = [&](const QString& name) {
        return fieldText(descriptor, name);
    };
    const QString value =
        co_await widgets::openTextDialog(this, _forms.logger(), text(field::kTitle), text(field::kHint),
                                         text(field::kValue), descriptor.contains(field::kHideText));
    if (!self || gone())
        co_return;
    // Whatever text the dialog returned is stored; there is no separate case for a cancelled one.
    setValue(_model, key, value);
    if (auto* row = qobject_cast<FormTextRow*>(_rows.value(key)))
        row->setShownValue(shownValue(_model[key]));
}

// --- Keys and focus ---

std::vector<QWidget*> ProviderForm::focusOrder() const
{
    // Hidden and disabled controls are left out. isVisible is false for a child until its parents
    // are shown, so before the form's first show this list is empty.
    std::vector<QWidget*> order;
    for (const auto& [key, descriptor] : _model) {
        QWidget* widget = _rows.value(key);
        if (widget && widget->isVisible() && widget->isEnabled())
            order.push_back(widget);
    }
    return order;
}

void ProviderForm::keyPressEvent(QKeyEvent* event)
{
    const bool handled = widgets::focus_helpers::handleStandardKeyEvents(
        *event, *this, [this] { _forms.services().start(handleBackNavigation()); });
    if (handled) {
        // The scroll area ignores keys itself, so bringing the newly focused row into view has to
        // happen here.
        if (_scroll && focusWidget())
            _scroll->ensureWidgetVisible(focusWidget());
        return;
    }
    switch (event->key()) {
        case Qt::Key_Select:
            // The cast gives null when nothing is focused or the control cannot be activated; the
            // key is then used up without effect.
            if (auto* activatable = dynamic_cast<glaze::Activatable*>(focusWidget()))
                activatable->activate();
            return;
        default:
            event->ignore();
    }
}

void ProviderForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show sets the focus, so a form that is hidden and shown again keeps the
    // control the user was on.
    if (_focusedOnce)
        return;
    _focusedOnce = true;
    // Without an autofocus row the first usable control in model order is taken. This cannot be
    // done in init, where nothing is visible yet.
    if (QWidget* first = _initialFocus ? _initialFocus.data() : (focusOrder().empty() ? nullptr : focusOrder().front()))
        first->setFocus(Qt::OtherFocusReason);
}

// --- Shared flows ---

QString ProviderForm::masked(const QString& text) const
{
    return _forms.logger().mask(text);
}

bool ProviderForm::acceptName(const QString& name) const
{
    if (!catalogue_protocol::isReservedSourceName(name))
        return true;
    // The catalogue worker keeps these keys for itself: a source of that name would be stored and never load.
    util::showToastLong(_forms.logger(),
                        QStringLiteral("The name \"%1\" is reserved. Please choose another name.").arg(name));
    return false;
}

// False without a navigator, without a route for this form, or when that route has already
// finished; callers ask this before they leave, so a form is not closed twice.
bool ProviderForm::onScreen() const
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr;
    return route && !route->isFinished();
}

void ProviderForm::popSelf(const QVariant& result)
{
    // Looks up the form's own route instead of taking the top one.
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr)
        navigator->removeRoute(route, result);
}

QCoro::Task<> ProviderForm::handleBackNavigation(QVariant popResult)
{
    QPointer<ProviderForm> self(this);
    const Logger& logger = _forms.logger();
    logger.logNav(className() + QStringLiteral(" back pressed"));
    const bool leave = co_await widgets::onWillPopConfirm(
        this, logger, QStringLiteral("Are you sure?"), QStringLiteral("Are you sure you want to exit without saving?"));
    // `self` is tested before gone() and onScreen(), since both read members of the form.
    if (!leave || !self || gone() || !onScreen())
        co_return;
    // With a main screen the window returns to it and popResult goes unused; otherwise the form's
    // own route is removed with that result.
    if (const std::optional<SourceForms::MainScreen> main = _forms.services().mainScreen())
        main->returnToMain();
    else
        popSelf(popResult);
}

// Works in a fixed order: validate, test, change the registry in memory, write it, then tell the
// window and the main screen. Each refusal before the end returns with the form still open.
QCoro::Task<> ProviderForm::handleSave()
{
    QPointer<ProviderForm> self(this);
    Globals& globals = _forms.globals();
    const Logger& logger = _forms.logger();
    logger.logSave(QStringLiteral("Time to save and shutdown"));
    const std::optional<ProviderDetails> details = prepare();
    // prepare and acceptName have already shown their own toast, so this return is silent.
    if (!details || !acceptName(details->name))
        co_return;
    // Editing "Home" and keeping the name passes, because it equals _editedName. Adding a second
    // "Home" is refused, since a new source's _editedName is empty.
    if (globals.pds.contains(details->name) && details->name != _editedName) {
        util::showToastLong(
            logger,
            QStringLiteral("Provider name \"%1\" already exists. Please choose a different name.").arg(details->name));
        co_return;
    }
    QString failure;
    // A disabled source is saved untested, and `failure` stays empty as if the test had passed. A
    // failed test does not stop the save; its text only goes into the report.
    if (details->enabled) {
        failure = co_await saveTest(*details);
        if (!self || gone())
            co_return;
    }
    // Copied after the test's wait, so that a failed write does not undo registry changes made
    // meanwhile.
    const ProviderRegistry before = globals.pds;
    // Empty for a new source, and also when the edited one has left the registry; no rename is
    // announced then.
    const QString previousName = globals.pds.contains(_editedName) ? _editedName : QString();
    putProvider(globals.pds, *details, previousName);
    const bool saved = co_await _forms.persistRegistry(before);
    if (!self || gone())
        co_return;
    if (!saved) {
        // The registry is back as it was; the form keeps what the user typed so that nothing is lost.
        util::showToastLong(logger, QStringLiteral("Could not save \"%1\": the settings could not be written. "
                                                   "Check that the configuration folder is writable and try again.")
                                        .arg(details->name));
        co_return;
    }
    if (!previousName.isEmpty() && previousName != details->name && _forms.services().renamed)
        _forms.services().renamed(previousName, details->name);
    afterStored(*details);
    if (const std::optional<SourceForms::MainScreen> main = _forms.services().mainScreen()) {
        util::showToastLong(logger, masked(resultToast(*details, failure)));
        reloadAfterSave(*main);
    } else {
        noMainScreenAfterSave(*details, failure);
    }
    // The calls above run subclass and window code that may have closed the form, so its route is
    // checked again.
    if (onScreen())
        popSelf();
}

void ProviderForm::afterStored(const ProviderDetails&) {}

// The categories work is started but not awaited, so the refresh can run before it ends.
void ProviderForm::reloadAfterSave(const SourceForms::MainScreen& main)
{
    _forms.services().start(main.handleCategories());
    main.refresh(false);
}

QCoro::Task<> ProviderForm::handleDelete()
{
    if (_editedName.isEmpty())
        co_return;
    QPointer<ProviderForm> self(this);
    const std::optional<QString> answer = co_await widgets::showAlertDialog(this);
    // Only the exact answer "OK" deletes; a dialog closed without an answer gives an empty
    // optional, which compares unequal.
    if (!self || gone() || answer != QStringLiteral("OK"))
        co_return;
    const Logger& logger = _forms.logger();
    // _editedName refers to a string outside the form; the copy keeps the same name for the
    // deletion and the toasts.
    const QString name = _editedName;
    logger.logDelete(QStringLiteral("Provider deleted: ") + name);
    const bool saved = co_await deleteProvider(_forms.globals(), name, _forms.services().removal);
    if (!self || gone())
        co_return;
    if (!saved) {
        util::showToastLong(logger, QStringLiteral("Could not delete \"%1\": the settings could not be written. "
                                                   "Check that the configuration folder is writable and try again.")
                                        .arg(name));
        co_return;
    }
    util::showToastShort(logger, QStringLiteral("Deleted %1, now refreshing data.").arg(name));
    if (const std::optional<SourceForms::MainScreen> main = _forms.services().mainScreen())
        main->refresh(false);
    else
        noMainScreenAfterDelete();
    if (onScreen())
        co_await leaveAfterDelete();
}

}  // namespace korvid::onboarding
