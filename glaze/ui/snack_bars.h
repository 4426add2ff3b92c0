#pragma once

#include "glaze/ui/overlay_surface.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <memory>

class QLabel;

namespace glaze {

class Clock;
class Timer;

// Short page-action messages at the bottom of a window's UI view, in its overlay layer, one at a time: a new one
// waits until the one showing has had its time (4 s unless given), measured on the window's clock.
// GUI thread only; one per UI view (see UiKit).
class SnackBars : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultMs = 4000;
    static constexpr int kBottomMarginPx = 24;

    SnackBars(QWidget* view, const Clock& clock);
    ~SnackBars() override;

    // The snack bars of the window that widget is in, or null.
    static SnackBars* of(const QWidget* widget);

    void show(const QString& text, int durationMs = kDefaultMs);
    // Hides the one showing and drops the queue.
    void clear();

    // The snack bar showing now, or null.
    [[nodiscard]] QWidget* current() const;
    [[nodiscard]] QString currentText() const;
    [[nodiscard]] int queued() const { return static_cast<int>(_queue.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending {
        QString text;
        int durationMs;
    };
    void showNext();
    void dismiss();
    void place();

    QPointer<QWidget> _view;
    QPointer<OverlaySurface> _surface;
    QPointer<QLabel> _label;
    std::unique_ptr<Timer> _timer;
    std::deque<Pending> _queue;
};

}  // namespace glaze
