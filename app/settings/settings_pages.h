#pragma once

#include "app/settings/settings_services.h"

#include <QString>

class QWidget;

namespace korvid::settings {

// The page of this room that a route name opens ("AppSettings", ...), built for the window's services; null for a
// name that is not one of its pages. `argument` is the page's argument where it takes one.
QWidget* makeSettingsPage(const QString& name, const QString& argument, const SettingsServices& services);

}  // namespace korvid::settings
