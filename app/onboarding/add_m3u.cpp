/*
 * Checks and tests an M3U playlist source and words the outcome. prepareProviderDetails() turns
 * the form model into a record and serves both handleTest() and the save, so the two accept
 * exactly the same input. Both tests suspend while the playlist is being asked for, and the form
 * may be closed in that time. An empty result means that the test passed; other text is the reason
 * it failed.
 */
#include "app/onboarding/add_m3u.h"

#include "app/foundation/error_handler.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/strings.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/form_url.h"
#include "app/widgets/page_symbols.h"

namespace korvid::onboarding {

namespace {
const QString kM3uKind = QStringLiteral("M3U");
// A scheme with nothing behind it counts as an empty field, for the playlist and for the guide.
const QString kNoAddress = QStringLiteral("http://");
}  // namespace

AddM3U::AddM3U(SourceForms& forms, std::optional<ProviderDetails> record, QWidget* parent)
    : ProviderForm(forms, forms.m3uAddMap, forms.m3uEditedName, record.value_or(defaultRecord(false)), parent)
{
    init();
}

QIcon AddM3U::icon() const
{
    return widgets::pageSymbolIcon(widgets::PageSymbol::Playlist);
}

void AddM3U::copyRecordIntoModel(const ProviderDetails& record)
{
    setValue(_model, QStringLiteral("name"), record.name);
    setValue(_model, QStringLiteral("m3uUrl"), record.m3uUrl);
    setValue(_model, QStringLiteral("xmltvUrl"), record.epgUrl);
    copySwitchesIntoModel(record);
}

// The checks run in the order name, playlist address, guide address. The first that fails shows
// its toast and ends the step, so the user sees one message at a time.
std::optional<ProviderDetails> AddM3U::prepareProviderDetails()
{
    const Logger& logger = _forms.logger();
    ProviderDetails details;
    details.name = valueOf(_model, QStringLiteral("name")).trimmed();
    details.m3uUrl = valueOf(_model, QStringLiteral("m3uUrl")).trimmed();
    const QString guide = valueOf(_model, QStringLiteral("xmltvUrl")).trimmed();
    readSwitchesFromModel(details);
    // Set after readSwitchesFromModel(), so both are off in an M3U record whatever that call
    // wrote.
    details.hls = false;
    details.vodEnabled = false;

    if (details.name.isEmpty()) {
        util::showToastLong(logger, QStringLiteral("You must name the m3u playlist!"));
        return std::nullopt;
    }
    if (details.m3uUrl.isEmpty() || details.m3uUrl == kNoAddress) {
        util::showToastLong(logger, QStringLiteral("You must provide a valid URL."));
        return std::nullopt;
    }
    // validateFormUrl() gives back the text of the problem, or no value when the address is
    // acceptable.
    if (const std::optional<QString> error = validateFormUrl(details.m3uUrl, kM3uKind)) {
        util::showToastLong(logger, *error);
        return std::nullopt;
    }
    details.epgUrl = guide == kNoAddress ? QString() : guide;
    // The validator's own text is dropped here in favour of a message that names the XMLTV row,
    // since the form has two address rows.
    if (!details.epgUrl.isEmpty() && validateFormUrl(details.epgUrl, kM3uKind)) {
        util::showToastLong(logger, QStringLiteral("XMLTV Url has been provided but is invalid!"));
        return std::nullopt;
    }
    return details;
}

QCoro::Task<> AddM3U::handleTest()
{
    // Becomes null if the form is destroyed while the test is suspended. After the co_await it has
    // to be tested before gone(), which is itself a call on the form.
    QPointer<AddM3U> self(this);
    const std::optional<ProviderDetails> details = prepareProviderDetails();
    if (!details)
        co_return;
    const QString result = co_await _forms.testM3u(details->m3uUrl);
    if (!self || gone())
        co_return;
    const Logger& logger = _forms.logger();
    if (result.isEmpty())
        util::showToastShort(logger, QStringLiteral("Test on %1 worked!").arg(details->name));
    else
        util::showToastLong(logger, masked(hideAddress(ErrorHandler::formatProviderError(result), details->m3uUrl)));
}

QCoro::Task<QString> AddM3U::saveTest(const ProviderDetails& details)
{
    QPointer<AddM3U> self(this);
    QString failure = co_await _forms.testM3u(details.m3uUrl);
    failure = masked(hideAddress(failure, details.m3uUrl));
    if (!self || gone())
        co_return failure;
    // The logger is reached through the form, so this comes after the check that the form is still
    // there.
    if (failure.isEmpty())
        _forms.logger().logTest(QStringLiteral("testM3U worked - ") + details.name);
    else
        _forms.logger().logTest(QStringLiteral("testM3U failed: ") + failure);
    co_return failure;
}

QString AddM3U::resultToast(const ProviderDetails& details, const QString& failure) const
{
    QString text = util::formatTemplate(QStringLiteral("M3U provider \"%s\" saved"), {details.name});
    // A disabled source gets no word about its test. Otherwise a failed test still reads as saved,
    // with the reason and a warning added, and only an empty failure text claims a verified
    // address.
    if (!details.enabled)
        return text + QStringLiteral(" (disabled).");
    if (!failure.isEmpty())
        return text + QStringLiteral(" Test M3U failed: ") + ErrorHandler::formatProviderError(failure) +
               QStringLiteral(". It may not work correctly.");
    return text + QStringLiteral(" URL verified. Loading data...");
}

void AddM3U::noMainScreenAfterSave(const ProviderDetails&, const QString&)
{
    ErrorHandler::handleError(_forms.logger(),
                              QStringLiteral("Could not get main page state to update UI after saving provider."),
                              QStringLiteral("M3U Save"));
}

void AddM3U::noMainScreenAfterDelete()
{
    ErrorHandler::handleError(_forms.logger(), QStringLiteral("Could not refresh UI after delete."),
                              QStringLiteral("M3U Delete"));
}

QCoro::Task<> AddM3U::leaveAfterDelete()
{
    popSelf();
    // Nothing is awaited here; the co_return is what makes the function a coroutine and gives the
    // caller its finished task.
    co_return;
}

}  // namespace korvid::onboarding
