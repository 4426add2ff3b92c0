/*
 * Turns what the user typed about a network tuner into a provider record and starts the discovery
 * that looks for the device. prepare() reads the form model, refuses an empty name or an unusable
 * address, and fills in a device identifier when one can be found. The address does not go into
 * the record: it waits in _typedAddress until afterStored() hands it to the discovery, so
 * afterStored() relies on prepare() having run for the same save. The connection test steps do
 * nothing, and the other overrides choose what the user sees once a record is saved or deleted.
 */
#include "app/onboarding/add_homerun.h"

#include "app/foundation/error_handler.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/strings.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/tuner_discovery.h"
#include "app/widgets/page_symbols.h"

namespace korvid::onboarding {

namespace {
const QString kHomeRun = QStringLiteral("HomeRun");
const QString kName = QStringLiteral("name");
const QString kAddress = QStringLiteral("ipaddress");
const QString kEnabled = QStringLiteral("enabled");
}  // namespace

AddHomerun::AddHomerun(SourceForms& forms, std::optional<ProviderDetails> record, QWidget* parent)
    : ProviderForm(forms, forms.homerunMap, forms.homerunEditedName, record.value_or(defaultRecord(false)), parent)
{
    // Runs in this constructor's body, where virtual calls already reach this class's overrides;
    // from the base constructor they would not.
    init();
}

QIcon AddHomerun::icon() const
{
    return widgets::pageSymbolIcon(widgets::PageSymbol::Television);
}

void AddHomerun::copyRecordIntoModel(const ProviderDetails& record)
{
    // The address row keeps what was typed last in this window.
    setValue(_model, kName, record.name);
    setTicked(_model, kEnabled, record.enabled);
}

QString AddHomerun::findMatchingDeviceId(const QString& name) const
{
    const Logger& logger = _forms.logger();
    logger.logI(QStringLiteral("AddHomerun Save: Trying to find DeviceID for name '%1'...").arg(name), kHomeRun);
    const Json& devices = _forms.globals().hdhomerunMap;
    if (devices.is_object()) {
        for (const auto& [key, value] : devices.items()) {
            // The checks stop at the first one that is false, so get<std::string>() is reached
            // only for a string and cannot throw on another type. An entry without a usable
            // FriendlyName can still match by its key below.
            const bool named = value.is_object() && value.contains("FriendlyName") &&
                               value["FriendlyName"].is_string() &&
                               qs(value["FriendlyName"].get<std::string>()) == name;
            // With a map of {"10A1": {"FriendlyName": "Den"}}, both "Den" and "10A1" give "10A1".
            // The comparison is exact, including upper and lower case.
            if (named || qs(key) == name) {
                logger.logI(QStringLiteral("AddHomerun Save: Found matching DeviceID: ") + qs(key), kHomeRun);
                return qs(key);
            }
        }
    }
    logger.logW(
        QStringLiteral("AddHomerun Save: WARNING - Could not find matching DeviceID for '%1'. Saving with empty ID.")
            .arg(name),
        kHomeRun);
    return {};
}

std::optional<ProviderDetails> AddHomerun::prepare()
{
    const Logger& logger = _forms.logger();
    Globals& globals = _forms.globals();
    ProviderDetails details = defaultRecord(false);
    details.name = valueOf(_model, kName).trimmed();
    details.enabled = isTicked(_model, kEnabled);
    if (details.name.isEmpty()) {
        util::showToastLong(logger, QStringLiteral("Provide a HDHomeRun"));
        return std::nullopt;
    }
    // Cleared before the field is read, so an address from an earlier attempt is not used again
    // when the field is now empty.
    _typedAddress.reset();
    // The address is optional, and blanks alone count as none, but one that is typed must pass the
    // check or the save stops here.
    if (const QString typed = valueOf(_model, kAddress).trimmed(); !typed.isEmpty()) {
        QString reason;
        _typedAddress = homerun::checkTunerAddress(typed, _forms.tunerDiscovery().config().endpoints, &reason);
        if (!_typedAddress) {
            util::showToastLong(logger, QStringLiteral("The IP address cannot be used: %1.").arg(reason));
            return std::nullopt;
        }
    }
    // Looks up the name the record was stored under, not the one now typed, so a rename keeps the
    // identifier: changing "Den" to "Attic" still finds the record of "Den".
    if (const Provider* edited = _editedName.isEmpty() ? nullptr : globals.pds.find(_editedName))
        details.hdhomerunId = edited->details.hdhomerunId;
    // The device map is asked only when the edited record gave no identifier. If that finds
    // nothing either, the identifier stays empty and the record is still returned.
    if (details.hdhomerunId.isEmpty())
        details.hdhomerunId = findMatchingDeviceId(details.name);
    return details;
}

QCoro::Task<> AddHomerun::handleTest()
{
    // The tuner form has no test: discovery after the save finds the device.
    co_return;
}

QCoro::Task<QString> AddHomerun::saveTest(const ProviderDetails&)
{
    // Empty text stands for success, as it does in the saveTest() of the other source forms.
    co_return QString();
}

void AddHomerun::afterStored(const ProviderDetails& details)
{
    _forms.logger().logSave(QStringLiteral("AddHomerun Save: Saving ProviderDetails: ") + qs(details.toJson().dump()));
    _forms.startTunerDiscovery(details.name, _typedAddress);
}

QString AddHomerun::resultToast(const ProviderDetails& details, const QString&) const
{
    const QString text = util::formatTemplate(QStringLiteral("HDHomeRun provider \"%s\" saved"), {details.name});
    // The first case that applies decides the ending, so a disabled source is reported as disabled
    // even when its identifier is missing too.
    if (!details.enabled)
        return text + QStringLiteral(" (disabled).");
    if (details.hdhomerunId.isEmpty())
        return text + QStringLiteral(" Device discovery pending.");
    return text + QStringLiteral(" Device ID: ") + details.hdhomerunId + u'.';
}

void AddHomerun::reloadAfterSave(const SourceForms::MainScreen& main)
{
    // The channels come with discovery; the catalogue is not loaded again.
    main.refresh(false);
}

void AddHomerun::noMainScreenAfterSave(const ProviderDetails& details, const QString& failure)
{
    // Shows the same text a normal save would give, so the user still learns whether the device is
    // known or discovery is pending.
    util::showToastLong(_forms.logger(), masked(resultToast(details, failure)));
}

void AddHomerun::noMainScreenAfterDelete()
{
    ErrorHandler::handleError(_forms.logger(), QStringLiteral("Could not refresh UI after delete."),
                              QStringLiteral("HDHomeRun Delete"));
}

QCoro::Task<> AddHomerun::leaveAfterDelete()
{
    popSelf();
    co_return;
}

}  // namespace korvid::onboarding
