#pragma once

// The plex room holds the linked Plex servers: the registry that the menu and the browser read.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <vector>

namespace korvid {

// One linked Plex server as the menu lists it.
struct PlexProviderEntry {
    QString serverId;
    QString displayName;

    bool operator==(const PlexProviderEntry&) const = default;
};

// The window's linked Plex servers, in display-name order (case-insensitive), with listeners told of every change.
// Nothing links a server yet, so the registry stays empty in the program. GUI thread only.
class PlexProviderRegistry : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void()>;

    using QObject::QObject;

    // Loads the stored links once; later calls complete at once.
    QCoro::Task<> ensureInitialized();
    [[nodiscard]] bool isInitialized() const { return _initialized; }

    [[nodiscard]] const std::vector<PlexProviderEntry>& entries() const { return _entries; }
    // Replaces the entries (sorted here) and tells the listeners.
    void setEntries(std::vector<PlexProviderEntry> entries);

    int addListener(Listener listener);
    void removeListener(int id);

private:
    std::vector<PlexProviderEntry> _entries;
    std::vector<std::pair<int, Listener>> _listeners;
    int _lastListenerId = 0;
    bool _initialized = false;
};

}  // namespace korvid
