#pragma once

#include <QString>

namespace korvid::web {

// The code a browser signs in with. A generated code is 8 symbols of an alphabet without look-alikes (capitals
// without I and O, digits 2 to 9), drawn from the system's secure random source; a password the user stored counts only
// from 8 to 64 characters, the same rule as the settings field.
inline constexpr int kGeneratedCodeLength = 8;
inline constexpr int kMinPasswordLength = 8;
inline constexpr int kMaxPasswordLength = 64;

QString generateAccessCode();
bool isUsablePassword(const QString& password);
// Equal texts, compared in time that depends on the lengths only, so a wrong guess tells nothing of how close it was.
bool sameCode(const QString& given, const QString& expected);

}  // namespace korvid::web
