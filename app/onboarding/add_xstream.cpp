/*
 * Checks the typed details of an Xtream Codes account, tests them and words the outcome.
 * prepareTestAndGetPD() builds the record for both Test and Save, and registers the user name and
 * password for masking before any check can refuse them. handleTest() shows the result of the
 * account test as a toast, while saveTest() goes through runAccountTest(), which turns a thrown
 * error into failure text that resultToast() can add to its message. An empty result means success
 * throughout. After a save, the categories, the guide and the main screen are set going in that
 * order.
 */
#include "app/onboarding/add_xstream.h"

#include "app/foundation/error_handler.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/form_validators.h"
#include "app/foundation/util/strings.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/form_url.h"
#include "app/widgets/page_symbols.h"

namespace korvid::onboarding {

namespace {
const QString kXStreamKind = QStringLiteral("XStream");
}  // namespace

AddXstream::AddXstream(SourceForms& forms, std::optional<ProviderDetails> record, QWidget* parent)
    : ProviderForm(forms, forms.xstreamAddMap, forms.xstreamEditedName, record.value_or(defaultRecord(true)), parent)
{
    init();
}

QIcon AddXstream::icon() const
{
    return widgets::pageSymbolIcon(widgets::PageSymbol::Cloud);
}

void AddXstream::copyRecordIntoModel(const ProviderDetails& record)
{
    setValue(_model, QStringLiteral("name"), record.name);
    setValue(_model, QStringLiteral("url"), record.url);
    setValue(_model, QStringLiteral("username"), record.username);
    setValue(_model, QStringLiteral("password"), record.password);
    setTicked(_model, QStringLiteral("isM3u8"), record.hls);
    setTicked(_model, QStringLiteral("isVodEnabled"), record.vodEnabled);
    copySwitchesIntoModel(record);
}

std::optional<ProviderDetails> AddXstream::prepareTestAndGetPD()
{
    const Logger& logger = _forms.logger();
    ProviderDetails details;
    details.name = valueOf(_model, QStringLiteral("name"));
    details.url = valueOf(_model, QStringLiteral("url"));
    details.username = valueOf(_model, QStringLiteral("username"));
    details.password = valueOf(_model, QStringLiteral("password"));
    details.hls = isTicked(_model, QStringLiteral("isM3u8"));
    details.vodEnabled = isTicked(_model, QStringLiteral("isVodEnabled"));
    readSwitchesFromModel(details);
    // From here on the typed credentials are masked like those of a stored source.
    _forms.maskSecret(details.username);
    _forms.maskSecret(details.password);

    if (details.name.isEmpty()) {
        util::showToastLong(logger, QStringLiteral("Provide a XStream"));
        return std::nullopt;
    }
    // Both validators run before the loop starts, but the user name's error comes first in the
    // list, so it is the one shown when both are wrong.
    for (const std::optional<QString>& error :
         {util::validateUsername(details.username), util::validatePassword(details.password)}) {
        if (error) {
            util::showToastLong(logger, *error);
            return std::nullopt;
        }
    }
    // Kept in a variable rather than shown at once, because the step below may still make the
    // address acceptable.
    std::optional<QString> error = validateFormUrl(details.url, kXStreamKind);
    if (error && !details.url.endsWith(u'/')) {
        // Panels are usually typed as scheme, host and port: one "/" makes that a base address.
        if (!validateFormUrl(details.url + u'/', kXStreamKind)) {
            details.url += u'/';
            error.reset();
        }
    }
    if (error) {
        util::showToastLong(logger, *error);
        return std::nullopt;
    }
    return details;
}

// The record is taken by value, so the coroutine owns its copy while suspended and can move it
// into the test.
QCoro::Task<QString> AddXstream::runAccountTest(ProviderDetails details)
{
    QPointer<AddXstream> self(this);
    try {
        co_return co_await _forms.testXstream(std::move(details));
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        if (!self || gone())
            co_return text;
        // The error handler gets the masked text, and the caller gets the same text formatted for
        // the user. saveTest() therefore sees a thrown error as an ordinary failure.
        ErrorHandler::handleTestError(_forms.logger(), masked(text));
        co_return ErrorHandler::formatProviderError(masked(text));
    }
}

QCoro::Task<> AddXstream::handleTest()
{
    QPointer<AddXstream> self(this);
    const Logger& logger = _forms.logger();
    logger.logTest(QStringLiteral("Provider test started"));
    const std::optional<ProviderDetails> details = prepareTestAndGetPD();
    if (!details)
        co_return;
    QString result;
    // Calls the test directly instead of through runAccountTest(), so a thrown error goes to the
    // test error handler and ends here without a second message from the toast below.
    try {
        result = co_await _forms.testXstream(*details);
    } catch (const std::exception& error) {
        // The form may have been destroyed during the test, so self is tested before gone() and
        // masked() are used. Without the form the error is dropped.
        if (self && !gone())
            ErrorHandler::handleTestError(logger, masked(QString::fromUtf8(error.what())));
        co_return;
    }
    if (!self || gone())
        co_return;
    if (result.isEmpty())
        util::showToastShort(logger, QStringLiteral("Testing of provider worked!"));
    else
        util::showToastLong(logger, masked(ErrorHandler::formatProviderError(result)));
}

QCoro::Task<QString> AddXstream::saveTest(const ProviderDetails& details)
{
    QPointer<AddXstream> self(this);
    const QString failure = co_await runAccountTest(details);
    if (!self || gone())
        co_return failure;
    const Logger& logger = _forms.logger();
    // The address is logged along with the name, so the whole line is masked, not just the failure
    // text.
    if (failure.isEmpty())
        logger.logTest(masked(QStringLiteral("testProviderWorking passed - ") + details.name + u' ' + details.url));
    else
        logger.logTest(masked(QStringLiteral("testProviderWorking failed: ") + failure));
    co_return masked(failure);
}

QString AddXstream::resultToast(const ProviderDetails& details, const QString& failure) const
{
    QString text = util::formatTemplate(QStringLiteral("XStream provider \"%s\" saved"), {details.name});
    // Being disabled takes precedence over a failed test. A failure does not change the word
    // "saved"; it only adds the reason and a warning.
    if (!details.enabled)
        return text + QStringLiteral(" (disabled).");
    if (!failure.isEmpty())
        return text + QStringLiteral(" Test failed: ") + failure + QStringLiteral(". It may not work correctly.");
    return text + QStringLiteral(" Provider verified. Loading data...");
}

void AddXstream::reloadAfterSave(const SourceForms::MainScreen& main)
{
    // The category load is handed to the services rather than awaited, as this function is not a
    // coroutine.
    _forms.services().start(main.handleCategories());
    // The guide download is an optional hook, so it is tested before it is called; without it the
    // reload goes on to the refresh.
    if (_forms.services().loadEpgInBackground)
        _forms.services().loadEpgInBackground();
    main.refresh(false);
}

void AddXstream::noMainScreenAfterSave(const ProviderDetails&, const QString&)
{
    util::showToastShort(_forms.logger(),
                         QStringLiteral("Error: Could not get main page state to update UI after saving provider."));
}

void AddXstream::noMainScreenAfterDelete()
{
    util::showToastShort(_forms.logger(), QStringLiteral("MyHomePageState not available."));
}

QCoro::Task<> AddXstream::leaveAfterDelete()
{
    // Takes the same way out as Back instead of popping the form directly as the M3U and tuner
    // forms do. Because it is awaited, this task ends only when that navigation has finished.
    co_await handleBackNavigation();
}

}  // namespace korvid::onboarding
