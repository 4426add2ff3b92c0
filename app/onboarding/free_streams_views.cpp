#include "app/onboarding/free_streams_views.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvid::onboarding {

QLabel* plainLabel(const QString& text, glaze::ThemeElement element, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    glaze::Theme::of(parent).apply(label, element);
    return label;
}

QWidget* failureView(const QString& headline, QLabel*& detail, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(plainLabel(QStringLiteral("⚠"), glaze::ThemeElement::Title, view));
    column->addWidget(plainLabel(headline, glaze::ThemeElement::Text, view));
    detail = plainLabel({}, glaze::ThemeElement::Caption, view);
    column->addWidget(detail);
    column->addStretch(1);
    return view;
}

}  // namespace korvid::onboarding
