#pragma once

#include <QString>
#include <QStringList>

namespace korvid::shell {

// The window's error-report outlet (sendErrMsg). Reports are not sent anywhere yet: the outlet keeps what it
// would send, skipping empty texts and a text equal to the last one. Never throws. GUI thread only.
class ErrorReporter {
public:
    void sendErrMsg(const QString& text);
    [[nodiscard]] const QStringList& sent() const { return _sent; }

private:
    QStringList _sent;
};

}  // namespace korvid::shell
