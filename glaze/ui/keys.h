#pragma once

class QKeyEvent;
class QWidget;

namespace glaze {

// Whether a key means "back": Escape and the Back key of remotes and browsers always; Backspace only where it does
// not edit text (outside a text field).
bool isBackKey(int key, bool inTextField = false);
// The same for an event about to reach `target` (the focused widget).
bool isBackKey(const QKeyEvent& event, const QWidget* target);
// Whether Space presses an element as OK does: yes on buttons and toggles; where Space means something else (play or
// pause) it is not an OK key.
enum class SpaceKey { NotActivate, Activates };
// Whether a key means "OK": Return, Enter and the Select key of remotes, and Space where the element says so.
bool isActivateKey(int key, SpaceKey space = SpaceKey::NotActivate);
// Whether the widget takes typed text (line edits, text editors, spin boxes and editable combo boxes).
bool isTextField(const QWidget* widget);

}  // namespace glaze
