#pragma once

#include <QString>

namespace korvid::menu {

// A symbol that stands for a Material icon's glyph name in the menu's rows; empty for unknown names.
QString menuIconSymbol(const QString& glyphName);

}  // namespace korvid::menu
