#pragma once

#include <QString>

namespace korvid::host {

// The host's masking of credentials in addresses and log text (the host never links the app's masker): values
// of the query parameters username, password, token and X-Plex-Token; the user information of an address; the
// user and password segments of stream addresses (/live|movie|series|timeshift/<user>/<password>/). Each
// secret becomes "****". Pure; any thread.
QString maskHostCredentials(const QString& text);

}  // namespace korvid::host
