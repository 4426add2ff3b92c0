#pragma once

#include <QObject>
#include <QString>

namespace korvid::shell {

// The model of the start-up loading screen: the current step's message and whether start-up is over.
// Listeners hear every change through changed(). One per window; GUI thread only.
class StartupLoadingState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QString& message() const { return _message; }
    [[nodiscard]] bool isComplete() const { return _isComplete; }

    void setMessage(const QString& message);
    // Marks start-up over; may run more than once (later calls only notify again).
    void complete();

Q_SIGNALS:
    void changed();

private:
    QString _message = QStringLiteral("Initializing Korvid...");
    bool _isComplete = false;
};

}  // namespace korvid::shell
