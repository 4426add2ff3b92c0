/*
 * Builds the starting rows of three kinds of source form and reads and writes their values. Rows
 * show in the order they are inserted, so each builder adds its fields first, then the switches,
 * then the actions. All values are text, ticks included, and the accessors below hide that from
 * callers. What a row displays is derived separately, so masking never touches the stored value.
 */
#include "app/onboarding/form_model.h"

#include "app/foundation/util/strings.h"

#include <initializer_list>
#include <utility>

namespace korvid::onboarding {

namespace {

FieldDescriptor textField(const QString& title, const QString& hint, const QString& value,
                          std::initializer_list<QString> flags = {})
{
    FieldDescriptor field;
    field.insertOrAssign(field::kTitle, title);
    field.insertOrAssign(field::kHint, hint);
    field.insertOrAssign(field::kValue, value);
    // A flag is an entry with empty text; readers test only whether the key is there, so even a
    // flag stored as "false" would count as set.
    for (const QString& flag : flags)
        field.insertOrAssign(flag, QString());
    return field;
}

FieldDescriptor checkboxField(const QString& title, const QString& value)
{
    FieldDescriptor field;
    field.insertOrAssign(field::kTitle, title);
    field.insertOrAssign(field::kValue, value);
    field.insertOrAssign(field::kCheckbox, QString());
    return field;
}

// The rows every source's form ends with: its switches, then the actions.
void addSwitchesAndActions(FormModel& model)
{
    // The adult filter is the one switch that starts ticked; the others start with an empty value,
    // which counts as unticked.
    model.insertOrAssign(QStringLiteral("epgEnabled"), checkboxField(QStringLiteral("Enable EPG"), {}));
    model.insertOrAssign(QStringLiteral("filterAdult"),
                         checkboxField(QStringLiteral("Filter Adult Channels"), QStringLiteral("true")));
    model.insertOrAssign(QStringLiteral("enabled"), checkboxField(QStringLiteral("Enable provider"), {}));
    // Action rows carry no title or value; their key alone tells them apart. They come last
    // because insertion order is display order.
    model.insertOrAssign(kSaveRow, {});
    model.insertOrAssign(kTestRow, {});
    model.insertOrAssign(kDeleteRow, {});
}

}  // namespace

FormModel newXstreamAddMap()
{
    FormModel model;
    model.insertOrAssign(QStringLiteral("name"), textField(QStringLiteral("Xstream Provider Name"),
                                                           QStringLiteral("Name"), {}, {field::kAutofocus}));
    model.insertOrAssign(QStringLiteral("url"),
                         textField(QStringLiteral("Xstream URL"), QStringLiteral("URL"), QStringLiteral("http://")));
    model.insertOrAssign(QStringLiteral("username"),
                         textField(QStringLiteral("Xstream username"), QStringLiteral("Username"), {}));
    // `kHideText` makes shownValue replace the whole value with stars, while the model keeps the
    // real password.
    model.insertOrAssign(QStringLiteral("password"),
                         textField(QStringLiteral("Xstream password"), QStringLiteral("password"), {},
                                   {field::kAutofocus, field::kHideText}));
    model.insertOrAssign(QStringLiteral("isM3u8"), checkboxField(QStringLiteral("HLS/M3U8"), {}));
    model.insertOrAssign(QStringLiteral("isVodEnabled"),
                         checkboxField(QStringLiteral("Enable VOD (Video On Demand)"), {}));
    addSwitchesAndActions(model);
    return model;
}

FormModel newM3uAddMap()
{
    FormModel model;
    model.insertOrAssign(QStringLiteral("name"),
                         textField(QStringLiteral("Playlist Name"), QStringLiteral("Name"), {}, {field::kAutofocus}));
    // Playlist addresses can carry a password in their query, so this field and the guide address
    // are flagged to have that part masked on display.
    model.insertOrAssign(QStringLiteral("m3uUrl"), textField(QStringLiteral("M3u URL"), QStringLiteral("URL"),
                                                             QStringLiteral("http://"), {field::kHidePassword}));
    model.insertOrAssign(QStringLiteral("xmltvUrl"),
                         textField(QStringLiteral("XMLTV URL (optional)"), QStringLiteral("URL (optional)"),
                                   QStringLiteral("http://"), {field::kHidePassword}));
    addSwitchesAndActions(model);
    return model;
}

FormModel newHomerunAddMap()
{
    // This form lists its own ending instead of calling addSwitchesAndActions, because a device
    // has no guide switch, adult filter or test row.
    FormModel model;
    model.insertOrAssign(QStringLiteral("name"),
                         textField(QStringLiteral("Device Name"), QStringLiteral("Name"), {}, {field::kAutofocus}));
    model.insertOrAssign(QStringLiteral("ipaddress"),
                         textField(QStringLiteral("IP address"), QStringLiteral("192.168.1.222"), {}));
    model.insertOrAssign(QStringLiteral("enabled"), checkboxField(QStringLiteral("Enable device"), {}));
    model.insertOrAssign(kSaveRow, {});
    model.insertOrAssign(kDeleteRow, {});
    return model;
}

QString valueOf(const FormModel& model, const QString& key)
{
    // A missing row and a row without a value both give an empty string, so callers can ask for
    // any key but cannot tell these cases from an empty input.
    const FieldDescriptor* descriptor = model.find(key);
    const QString* value = descriptor ? descriptor->find(field::kValue) : nullptr;
    return value ? *value : QString();
}

void setValue(FormModel& model, const QString& key, const QString& value)
{
    // Replaces only the value entry; the row's title, hint and flags stay.
    model[key].insertOrAssign(field::kValue, value);
}

bool isTicked(const FormModel& model, const QString& key)
{
    return util::parseBool(valueOf(model, key));
}

void setTicked(FormModel& model, const QString& key, bool ticked)
{
    // Writes the words that isTicked reads back, so a tick survives the round trip through text.
    setValue(model, key, ticked ? QStringLiteral("true") : QStringLiteral("false"));
}

QString shownValue(const FieldDescriptor& descriptor)
{
    const QString* stored = descriptor.find(field::kValue);
    const QString value = stored ? *stored : QString();
    // Checked first, so full masking wins if a row has both flags. The mask has a fixed length and
    // does not reveal how long the secret is; an empty value stays empty, which lets the row show
    // its hint.
    if (descriptor.contains(field::kHideText))
        return value.isEmpty() ? value : QStringLiteral("********");
    if (descriptor.contains(field::kHidePassword)) {
        // Cuts at the first match and drops everything after it: "get?user=a&password=b&type=c"
        // shows as "get?user=a&password=****". Text without the match is shown whole.
        const qsizetype at = value.indexOf(QStringLiteral("password="));
        if (at >= 0)
            return value.left(at) + QStringLiteral("password=****");
    }
    return value;
}

}  // namespace korvid::onboarding
