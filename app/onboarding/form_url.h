#pragma once

#include <QString>

#include <optional>

namespace korvid::onboarding {

// The forms' address check: an error text ("Provide a valid <kind> URL"), or nothing when the value passes. The
// empty text and exactly "http://" pass (the form decides what they mean); anything else must be an http or https
// address with a host whose path begins with "/", so scheme, host and port alone fail.
std::optional<QString> validateFormUrl(const QString& value, const QString& kind);

}  // namespace korvid::onboarding
