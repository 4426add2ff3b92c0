#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {

// Per-key 100 ms debounce of focus reactions: only the last action of a burst on one key runs. One per window;
// GUI thread only.
class FocusDebouncer : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 100;

    explicit FocusDebouncer(const glaze::Clock& clock, QObject* parent = nullptr);
    ~FocusDebouncer() override;

    void debounce(const QString& key, std::function<void()> action);
    // Drops the key's pending action, if any.
    void cancel(const QString& key);

private:
    const glaze::Clock& _clock;
    std::unordered_map<QString, std::unique_ptr<glaze::Timer>> _timers;
};

}  // namespace korvid
