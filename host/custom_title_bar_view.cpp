#include "host/custom_title_bar_view.h"

namespace korvid::host {

CustomTitleBarView::CustomTitleBarView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CustomTitleBarView"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
    setPalette(colours);
}

}  // namespace korvid::host
