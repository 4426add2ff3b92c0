#include "tests/e2e/plex_wizard_keys.h"

#include "tests/e2e/x_keyboard.h"
#include "tests/support/test_environment.h"

namespace korvid::test {

namespace {

// A loaded machine can take long over a step's network and drawing; the waits only bound a hang.
constexpr int kStepMs = 60000;

}  // namespace

QString lastSaid(const QString& out, const QString& prefix)
{
    const qsizetype at = out.lastIndexOf(prefix);
    if (at < 0)
        return {};
    const qsizetype from = at + prefix.size();
    // While the line has no end yet, the length is negative and mid takes all the rest.
    return out.mid(from, out.indexOf(u'\n', from) - from).trimmed();
}

bool PlexWizardKeys::press(const QString& control, const QString& answer)
{
    // Return acts on whatever has the keys, so focus is awaited first.
    return waitUntil([&] { return focused() == control; }, kStepMs) && _korvid.tapUntil(keys::kReturn, answer);
}

bool PlexWizardKeys::askForPin()
{
    return waitUntil([&] { return focused() == u"GeneratePin"; }, kStepMs) &&
           _korvid.tapUntil(keys::kReturn, [&] { return _plex.account.countRequests("/api/v2/pins") >= 1; }) &&
           _korvid.waitForLog(QStringLiteral("pollForToken response"), kStepMs);
}

bool PlexWizardKeys::link(const std::string& accountToken)
{
    // No key is pressed here: the wizard's own polling finds the linked PIN.
    _plex.account.linkPin(accountToken);
    return _korvid.waitForLog(QStringLiteral("[Plex] Setup wizard step: Select Server"), kStepMs) &&
           waitUntil([&] { return _plex.account.countRequests("/api/v2/resources") >= 1; }, kStepMs);
}

bool PlexWizardKeys::linkAndLoadCollections(const std::string& accountToken)
{
    // The log texts omit result and count, so callers check those themselves.
    return link(accountToken) &&
           press(QStringLiteral("WizardNext"), QStringLiteral("[Plex] Setup wizard step: Test Connection")) &&
           _korvid.waitForLog(QStringLiteral("Connection test: "), kStepMs) &&
           press(QStringLiteral("WizardNext"), QStringLiteral("[Plex] Setup wizard step: Choose Collections")) &&
           _korvid.waitForLog(QStringLiteral("collection(s) from Office"), kStepMs);
}

bool PlexWizardKeys::save(int count)
{
    return press(QStringLiteral("WizardNext"), QStringLiteral("[Plex] Setup wizard step: Save")) &&
           press(QStringLiteral("WizardSave"), QStringLiteral("[Plex] Saved %1 collection(s) for Office").arg(count));
}

}  // namespace korvid::test
