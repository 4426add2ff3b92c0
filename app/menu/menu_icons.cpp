/*
 * Maps a glyph name to a text symbol that a row can draw with its ordinary title font. The lookup
 * is exact and case sensitive.
 */
#include "app/menu/menu_icons.h"

#include <QHash>

namespace korvid::menu {

QString menuIconSymbol(const QString& glyphName)
{
    // Built once, on the first call, and shared by later ones; the table is const, so a lookup
    // leaves it unchanged. A second entry with the same key would replace the first one.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("settings_input_component"), QStringLiteral("▣")},
        {QStringLiteral("add"), QStringLiteral("+")},
        {QStringLiteral("cloud"), QStringLiteral("☁")},
        {QStringLiteral("settings_applications"), QStringLiteral("⚙")},
        {QStringLiteral("settings_remote"), QStringLiteral("◎")},
        {QStringLiteral("refresh"), QStringLiteral("⟳")},
        {QStringLiteral("delete_sweep"), QStringLiteral("✗")},
        {QStringLiteral("broken_image"), QStringLiteral("▨")},
        {QStringLiteral("cleaning_services"), QStringLiteral("✧")},
        {QStringLiteral("delete_forever"), QStringLiteral("✖")},
        {QStringLiteral("sync"), QStringLiteral("⇅")},
        {QStringLiteral("system_update"), QStringLiteral("⬇")},
        {QStringLiteral("info_outline"), QStringLiteral("★")},
        {QStringLiteral("info"), QStringLiteral("ℹ")},
        {QStringLiteral("dangerous"), QStringLiteral("⚠")},
        {QStringLiteral("assessment"), QStringLiteral("▥")},
        {QStringLiteral("bug_report"), QStringLiteral("⚑")},
        {QStringLiteral("exit_to_app"), QStringLiteral("⎋")},
        {QStringLiteral("edit"), QStringLiteral("✎")},
        {QStringLiteral("filter_list"), QStringLiteral("☰")},
        {QStringLiteral("bar_chart"), QStringLiteral("▤")},
        {QStringLiteral("visibility"), QStringLiteral("◉")},
        {QStringLiteral("visibility_off"), QStringLiteral("○")},
        {QStringLiteral("remove_red_eye"), QStringLiteral("◐")},
        {QStringLiteral("chevron_right"), QStringLiteral("›")},
    };
    // A missing key gives a null QString. MenuRow::paintEvent then draws no symbol but still
    // starts the title after the icon column, so titles stay aligned.
    return symbols.value(glyphName);
}

}  // namespace korvid::menu
