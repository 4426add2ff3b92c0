#pragma once

#include "glaze/ui/theme.h"

#include <QColor>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace korvid::widgets {

// How a plain label looks; each field left at its default keeps what the label would have without it.
struct LabelLook {
    std::optional<glaze::ThemeElement> element = {};  // the theme's look of this element
    bool wrap = true;
    Qt::Alignment alignment = {};
    int pointSize = 0;  // or
    int pixelSize = 0;
    bool bold = false;
    QColor colour = {};
    QString objectName = {};
    bool selectable = false;  // by the mouse
};

// The label of every screen for text that may come from outside (servers, playlists, media, errors, the user):
// shown as plain text whatever it holds, so a name that looks like markup is neither run nor cut. GUI thread only.
QLabel* plainLabel(const QString& text, QWidget* parent, const LabelLook& look = {});
// The same, wrapped, in the theme's look of element.
QLabel* plainLabel(const QString& text, QWidget* parent, glaze::ThemeElement element);
// The label's text colour.
void setLabelColour(QLabel* label, const QColor& colour);

}  // namespace korvid::widgets
