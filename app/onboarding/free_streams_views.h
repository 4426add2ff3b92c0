#pragma once

#include "glaze/ui/theme.h"

#include <QString>

class QLabel;
class QWidget;

namespace korvid::onboarding {

// A centred warning with `headline` and, under it, `detail` (set later) smaller and dimmer.
QWidget* failureView(const QString& headline, QLabel*& detail, QWidget* parent);

}  // namespace korvid::onboarding
