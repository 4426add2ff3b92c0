#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace glaze {

// Keeps the screen awake while enabled, through the desktop's screen-saver inhibit call on the session bus.
// The calls are asynchronous (the GUI thread never waits on the bus). Without a session bus it does nothing
// and enable() says so by returning false. GUI thread only.
class KeepAwake : public QObject {
    Q_OBJECT
public:
    KeepAwake() = default;
    ~KeepAwake() override;  // releases a held inhibition

    // True when the inhibition is held or has been asked for.
    bool enable(const QString& reason);
    void disable();
    // Whether the desktop has granted the inhibition.
    [[nodiscard]] bool isEnabled() const { return _cookie.has_value(); }

private:
    void release(std::uint32_t cookie);

    std::optional<std::uint32_t> _cookie;
    bool _wanted = false;
    bool _pending = false;
};

}  // namespace glaze
