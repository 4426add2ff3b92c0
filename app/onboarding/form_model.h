#pragma once

#include "app/foundation/ordered_map.h"

#include <QString>

namespace korvid::onboarding {

// One row of a form: "title", "hint", "value" and the flags "autofocus", "hidetext", "hidePassword" and
// "checkbox", which count by their presence only. The action rows "save", "test" and "delete" are empty.
using FieldDescriptor = OrderedMap<QString, QString>;
// Row key -> descriptor, in the order the rows show. The form writes the user's input into the values, so they
// stay after the form closes.
using FormModel = OrderedMap<QString, FieldDescriptor>;

namespace field {
inline const QString kTitle = QStringLiteral("title");
inline const QString kHint = QStringLiteral("hint");
inline const QString kValue = QStringLiteral("value");
inline const QString kAutofocus = QStringLiteral("autofocus");
inline const QString kHideText = QStringLiteral("hidetext");
inline const QString kHidePassword = QStringLiteral("hidePassword");
inline const QString kCheckbox = QStringLiteral("checkbox");
}  // namespace field

// The action rows.
inline const QString kSaveRow = QStringLiteral("save");
inline const QString kTestRow = QStringLiteral("test");
inline const QString kDeleteRow = QStringLiteral("delete");

// The Xtream form's model as first created: name, url, username, password, five checkboxes and the actions.
FormModel newXstreamAddMap();
// The M3U form's model as first created: name, playlist and guide addresses, three checkboxes and the actions.
FormModel newM3uAddMap();

// The HDHomeRun form's model as first created: device name, IP address, the enabled tick and the actions.
FormModel newHomerunAddMap();

[[nodiscard]] QString valueOf(const FormModel& model, const QString& key);
void setValue(FormModel& model, const QString& key, const QString& value);
// A checkbox value counts as ticked when it is "true" in any case.
[[nodiscard]] bool isTicked(const FormModel& model, const QString& key);
void setTicked(FormModel& model, const QString& key, bool ticked);

// What a text row shows of its value: "********" for a non-empty secret, an address with everything from
// "password=" on shown as "password=****", else the value.
[[nodiscard]] QString shownValue(const FieldDescriptor& descriptor);

}  // namespace korvid::onboarding
