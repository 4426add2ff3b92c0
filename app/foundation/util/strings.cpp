/*
 * Small stateless text helpers that read and write a flag as text and fill "%s" placeholders.
 */
#include "app/foundation/util/strings.h"

namespace korvid::util {

bool parseBool(const QString& text)
{
    return text.toLower() == u"true";
}

QString formatTemplate(const QString& templ, const QStringList& arguments)
{
    QString out = templ;
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype at = out.indexOf(u"%s", from);
        // Arguments left over after the last placeholder are dropped; placeholders left without an
        // argument stay in the text.
        if (at < 0)
            break;
        out.replace(at, 2, argument);
        from = at + argument.size();  // an argument holding "%s" is not itself a placeholder
    }
    return out;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace korvid::util
