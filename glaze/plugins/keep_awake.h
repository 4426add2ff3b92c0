#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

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
    // Holders share one inhibition: it is asked for when the first holder comes and released when the last one
    // goes (several windows may play at once). A holder held twice counts once.
    bool hold(const void* holder, const QString& reason);
    void release(const void* holder);
    [[nodiscard]] int holderCount() const { return static_cast<int>(_holders.size()); }

    // Whether the desktop has granted the inhibition.
    [[nodiscard]] bool isEnabled() const { return _cookie.has_value(); }

private:
    void releaseCookie(std::uint32_t cookie);

    std::set<const void*> _holders;
    std::optional<std::uint32_t> _cookie;
    bool _wanted = false;
    bool _pending = false;
};

}  // namespace glaze
