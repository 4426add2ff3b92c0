#pragma once

#include <QString>

#include <optional>

namespace korvid::util {

// The add-source forms' validators: an error text, or nothing when the value is valid.

// Valid: an http or https address with a host, an optional port and an optional path. Anything else, the empty
// text included, gives "Provide a valid <kind> URL".
std::optional<QString> validateUrl(const QString& value, const QString& kind);
std::optional<QString> validateUsername(const QString& value);  // "Provide a username" when empty
std::optional<QString> validatePassword(const QString& value);  // "Provide a password" when empty

}  // namespace korvid::util
