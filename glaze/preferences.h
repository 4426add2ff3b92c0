#pragma once

#include "glaze/value.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace glaze {

// The process-wide owner of one preferences file (a JSON object, key to value, mode 0600). Windows never
// rewrite each other's keys: every change is applied to the file's content key by key, and the file is
// replaced atomically (temporary file, fsync, rename) on a writer thread; changes made while a write runs are
// coalesced into the next one. A file that cannot be read is kept aside as "<name>.bad-<time>" and the store
// starts empty. All methods are thread-safe.
class PreferencesStore {
public:
    explicit PreferencesStore(QString filePath);
    ~PreferencesStore();  // writes what is pending
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    [[nodiscard]] std::map<QString, Value> snapshot() const;
    void set(const QString& key, Value value);
    void remove(const QString& key);
    void clear();

    // Listeners told, on the clearing thread and before anything is removed, that every key is about to go: a
    // window drops what it would otherwise write back. GUI thread only (windows register from their GUI thread).
    int addClearListener(std::function<void()> listener);
    void removeClearListener(int id);
    // Blocks until every change made before the call is on disk. For shutdown and tests.
    void flush();
    [[nodiscard]] QString filePath() const { return _filePath; }

private:
    void load();
    void markDirty();
    void writerLoop();
    bool writeFile(const QByteArray& bytes);

    const QString _filePath;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::map<QString, Value> _values;
    std::uint64_t _generation = 0;
    std::uint64_t _writtenGeneration = 0;
    bool _stopping = false;
    std::thread _writer;
    std::map<int, std::function<void()>> _clearListeners;
    int _lastListenerId = 0;
};

// One window's view of the store: an in-memory copy loaded when the window starts. Reads come from the copy;
// a write or removal changes the copy at once and goes through to the store for that key only, so a running
// window does not see another window's later writes and the last write of a key wins.
// GUI thread only.
class Preferences {
public:
    explicit Preferences(PreferencesStore& store);

    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] std::optional<Value> get(const QString& key) const;

    // Typed reads: absent keys and values of another type give the fallback.
    [[nodiscard]] QString getString(const QString& key, const QString& fallback = {}) const;
    [[nodiscard]] bool getBool(const QString& key, bool fallback = false) const;
    [[nodiscard]] std::int64_t getInt(const QString& key, std::int64_t fallback = 0) const;
    [[nodiscard]] double getDouble(const QString& key, double fallback = 0.0) const;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString& key) const;

    void set(const QString& key, Value value);
    void setString(const QString& key, const QString& value) { set(key, value); }
    void setBool(const QString& key, bool value) { set(key, value); }
    void setInt(const QString& key, std::int64_t value) { set(key, value); }
    void setDouble(const QString& key, double value) { set(key, value); }
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);
    // Removes every key, in this copy and in the store.
    void clear();
    // Forgets every key of this copy only (the store was cleared by another window).
    void forgetAll() { _values.clear(); }

    [[nodiscard]] PreferencesStore& store() { return _store; }

private:
    PreferencesStore& _store;
    std::map<QString, Value> _values;
};

}  // namespace glaze
