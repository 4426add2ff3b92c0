/*
 * Builds a title with flat buttons below it and hands each click on to one of the callbacks the
 * owner passed in.
 */
#include "app/shell/right_drawer_view_stand_in.h"

#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::shell {

RightDrawerView::RightDrawerView(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("RightDrawerView"));
    const glaze::Theme& theme = glaze::Theme::of(this);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Menu"), this);
    theme.apply(title, glaze::ThemeElement::Title);
    column->addWidget(title);
    auto addEntry = [&](const QString& text, const std::function<void()>& action) {
        auto* entry = new QPushButton(text, this);
        entry->setFlat(true);
        theme.apply(entry, glaze::ThemeElement::ListRow);
        // The lambda captures a copy of the function, so a click does not depend on the parameter,
        // which ends with this call. An empty function makes the click do nothing.
        connect(entry, &QPushButton::clicked, this, [action] {
            if (action)
                action();
        });
        column->addWidget(entry);
        return entry;
    };
    addEntry(QStringLiteral("Add Provider"), _callbacks.addProvider)->setObjectName(QStringLiteral("MenuAddProvider"));
    addEntry(QStringLiteral("Reset App"), _callbacks.resetApp)->setObjectName(QStringLiteral("MenuResetApp"));
    // The stretch takes the spare height, which keeps the entries together at the top.
    column->addStretch(1);
}

}  // namespace korvid::shell
