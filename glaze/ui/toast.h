#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

#include <memory>

namespace glaze {

class Clock;
class Timer;

// Short messages at the bottom centre of a window's UI view, in its overlay layer, for a given time measured on
// the window's clock. A new toast replaces the one showing. One per UI view; GUI thread only.
class Toasts : public QObject {
    Q_OBJECT
public:
    static constexpr int kShortMs = 3000;
    static constexpr int kLongMs = 5000;
    static constexpr int kBottomMarginPx = 48;

    Toasts(QWidget* view, const Clock& clock);
    ~Toasts() override;

    void show(const QString& message, int durationMs);
    void showShort(const QString& message) { show(message, kShortMs); }
    void showLong(const QString& message) { show(message, kLongMs); }

    // The toast showing now, or null.
    [[nodiscard]] QLabel* current() const { return _label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void dismiss();

    QPointer<QWidget> _view;
    QPointer<QLabel> _label;
    std::unique_ptr<Timer> _timer;
};

}  // namespace glaze
