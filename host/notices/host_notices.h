#pragma once

#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>

namespace glaze {
class Clock;
}

namespace korvid::host {

// The window's short notices (showToast): a box with the message and an "OK" button over the UI view, for 2.0 s
// of the window's clock or until OK is pressed. Non-modal: it takes no keyboard focus, so input goes on while it
// shows. A new notice replaces the one showing; each notice's time is its own. GUI thread only.
class HostNotices : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 2000;

    // The notices lie over `over` (the window's UI view), as its sibling.
    HostNotices(QWidget* over, const glaze::Clock& clock, QObject* parent = nullptr);

    void showToast(const QString& message);
    // The notice showing now, or null.
    [[nodiscard]] QFrame* current() const { return _current && _current->isVisible() ? _current.data() : nullptr; }

private:
    QPointer<QWidget> _over;
    const glaze::Clock& _clock;
    QPointer<QFrame> _current;
};

}  // namespace korvid::host
