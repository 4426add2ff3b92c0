/*
 * Builds labels that take their text literally, then applies the requested look. The theme's look
 * goes on first, so that the font and colour the caller names are set on top of it.
 */
#include "app/widgets/plain_label.h"

#include <QLabel>

namespace korvid::widgets {

QLabel* plainLabel(const QString& text, QWidget* parent, const LabelLook& look)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(look.wrap);
    if (look.alignment)
        label->setAlignment(look.alignment);
    if (!look.objectName.isEmpty())
        label->setObjectName(look.objectName);
    if (look.selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (look.element)
        glaze::Theme::of(label).apply(label, *look.element);
    // Starts from the label's present font, so the family stays. With both sizes given the pixel
    // size wins, being set last; giving only a size also sets bold to the field's value, false by
    // default.
    if (look.pointSize > 0 || look.pixelSize > 0 || look.bold) {
        QFont font = label->font();
        if (look.pointSize > 0)
            font.setPointSize(look.pointSize);
        if (look.pixelSize > 0)
            font.setPixelSize(look.pixelSize);
        font.setBold(look.bold);
        label->setFont(font);
    }
    if (look.colour.isValid())
        setLabelColour(label, look.colour);
    return label;
}

QLabel* plainLabel(const QString& text, QWidget* parent, glaze::ThemeElement element)
{
    return plainLabel(text, parent, LabelLook{.element = element});
}

void setLabelColour(QLabel* label, const QColor& colour)
{
    // Changes a copy of the palette, which leaves its other roles as they were.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
}

}  // namespace korvid::widgets
