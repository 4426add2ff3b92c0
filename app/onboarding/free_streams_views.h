#pragma once

#include "glaze/ui/theme.h"

#include <QString>

class QLabel;
class QWidget;

namespace korvid::onboarding {

// A centred, word-wrapped label that shows its text as plain text.
QLabel* plainLabel(const QString& text, glaze::ThemeElement element, QWidget* parent);

// A centred warning with `headline` and, under it, `detail` (set later) smaller and dimmer.
QWidget* failureView(const QString& headline, QLabel*& detail, QWidget* parent);

}  // namespace korvid::onboarding
