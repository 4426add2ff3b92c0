#pragma once

#include <QString>
#include <QStringList>

namespace korvid::util {

// True exactly when the lower-cased text is "true".
bool parseBool(const QString& text);

// "true" or "false", as logs and stored texts spell a flag.
QString boolText(bool value);

// Replaces each "%s" of `templ`, from the left, by the next argument ("XStream provider \"%s\" saved").
QString formatTemplate(const QString& templ, const QStringList& arguments);

}  // namespace korvid::util
