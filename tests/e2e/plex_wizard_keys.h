#pragma once

#include "tests/e2e/korvid_session.h"
#include "tests/e2e/plex_stand_ins.h"

#include <QString>

#include <string>

namespace korvid::test {

// What korvid said last after `prefix` in `out`, to the end of that line (the control that has the keys, say);
// "" when it never said it.
[[nodiscard]] QString lastSaid(const QString& out, const QString& prefix);

// The Plex set-up wizard of the real korvid driven by keys, as a new user goes through it, and followed by
// korvid's own lines on it ("[Plex] Setup wizard focus: <control>", "[Plex] Setup wizard step: <step>"). Each step
// waits for the wizard's answer, never for a fixed time.
class PlexWizardKeys {
public:
    static inline const QString kFocus = QStringLiteral("[Plex] Setup wizard focus: ");

    PlexWizardKeys(KorvidSession& korvid, PlexStandIns& plex) : _korvid(korvid), _plex(plex) {}

    // The wizard's control that has the keys, as korvid said last.
    [[nodiscard]] QString focused() const { return lastSaid(_korvid.out(), kFocus); }
    // Waits until the control `control` has the keys, then taps Return until korvid says `answer`.
    [[nodiscard]] bool press(const QString& control, const QString& answer);
    // From the wizard's first step, whose "Generate PIN" has the keys: the PIN is asked for, shown and polled.
    [[nodiscard]] bool askForPin();
    // The shown PIN linked with `accountToken` at the account stand-in, as on the service's link page; true once
    // the wizard asked for the account's servers on its server step.
    [[nodiscard]] bool link(const std::string& accountToken);
    // link, then the server is chosen, its address tested, and its collections loaded.
    [[nodiscard]] bool linkAndLoadCollections(const std::string& accountToken);
    // From the collections, whose "Next" has the keys: the save step, and Save; true once korvid saved `count`
    // collections of "Office".
    [[nodiscard]] bool save(int count);

private:
    KorvidSession& _korvid;
    PlexStandIns& _plex;
};

}  // namespace korvid::test
