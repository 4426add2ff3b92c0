/*
 * Stacks a warning sign, the headline and an empty caption in one column, kept at mid-height by
 * equal stretches above and below.
 */
#include "app/onboarding/free_streams_views.h"

#include "app/widgets/plain_label.h"
#include "glaze/ui/navigator.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvid::onboarding {

QWidget* failureView(const QString& headline, QLabel*& detail, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(widgets::plainLabel(QStringLiteral("⚠"), view,
                                          {.element = glaze::ThemeElement::Title, .alignment = Qt::AlignCenter}));
    column->addWidget(
        widgets::plainLabel(headline, view, {.element = glaze::ThemeElement::Text, .alignment = Qt::AlignCenter}));
    // The layout makes it a child of `view`, so the caller's pointer is good only while the view
    // lives.
    detail = widgets::plainLabel({}, view, {.element = glaze::ThemeElement::Caption, .alignment = Qt::AlignCenter});
    column->addWidget(detail);
    column->addStretch(1);
    return view;
}

}  // namespace korvid::onboarding
