#pragma once

#include "glaze/value.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace glaze {

// The process-wide owner of one preferences file (a JSON object, key to value, mode 0600). Windows never
// rewrite each other's keys: every change is applied to the file's content key by key, and the file is
// replaced atomically (temporary file, fsync, rename) on a writer thread; changes made while a write runs are
// coalesced into the next one. A write that fails is logged and its changes stay pending: the writer tries again
// after a pause that grows from 1 s to 1 min, at once on flush(), and once more at destruction. A file that
// cannot be read is kept aside as "<name>.bad-<time>" and the store starts empty. All methods are thread-safe.
class PreferencesStore {
public:
    using Change = std::function<Value(std::optional<Value>)>;

    explicit PreferencesStore(QString filePath);
    ~PreferencesStore();  // writes what is pending
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    [[nodiscard]] std::map<QString, Value> snapshot() const;
    void set(const QString& key, Value value);
    // Stores what `change` makes of the key's stored value (none when absent) in one step: no other write of the
    // store comes between the read and the write. For values such as lists that windows change in part; `change`
    // runs under the store's lock, so it must be quick and must not call the store. Returns the stored value.
    Value update(const QString& key, const Change& change);
    // As update, but `change` runs later on the writer thread, outside the store's lock, for values too large to
    // rebuild on the caller's thread (a history of many thousand entries). Changes of a key run one after the other
    // in the order they were asked for, each from what the one before stored. A set, update, remove or read (value)
    // of the key waits for them first, so a key keeps the order of its writes; clear drops them. `change` must not
    // call the store; a change that throws is logged and leaves the stored value.
    void updateInBackground(const QString& key, Change change);
    // The key's stored value (none when absent) once its background changes have run.
    [[nodiscard]] std::optional<Value> value(const QString& key) const;
    void remove(const QString& key);
    void clear();

    // Listeners told, on the clearing thread and before anything is removed, that every key is about to go: a
    // window drops what it would otherwise write back. GUI thread only (windows register from their GUI thread).
    int addClearListener(std::function<void()> listener);
    void removeClearListener(int id);
    // Blocks until every change made before the call is on disk, trying at once when a write is pending. False
    // when that write failed: the changes stay pending. For shutdown and tests.
    bool flush();
    [[nodiscard]] QString filePath() const { return _filePath; }

private:
    void load();
    void writerLoop();
    // Runs the oldest background change; the lock is held on entry and on return, released while it runs.
    void runBackgroundChange(std::unique_lock<std::mutex>& lock);
    // Waits until no background change of the key is queued or running.
    void awaitBackgroundChanges(std::unique_lock<std::mutex>& lock, const QString& key) const;
    // None when the file was replaced, else what went wrong.
    std::optional<QString> writeFile(const QByteArray& bytes);

    const QString _filePath;
    mutable std::mutex _mutex;  // guards everything below but _writer
    mutable std::condition_variable _changed;
    std::map<QString, Value> _values;
    struct BackgroundChange {
        QString key;
        Change change;
    };
    std::deque<BackgroundChange> _background;
    std::optional<QString> _changingKey;   // the key whose background change runs now
    std::uint64_t _clears = 0;             // a background change that ran across a clear is dropped
    std::uint64_t _generation = 0;         // changes made
    std::uint64_t _writtenGeneration = 0;  // changes on disk
    std::uint64_t _attemptsStarted = 0;
    std::uint64_t _attemptsFinished = 0;
    bool _failing = false;   // the last attempt failed; the next waits for _retryAt
    bool _retryNow = false;  // a flush wants the next attempt without that wait
    std::chrono::steady_clock::time_point _retryAt;
    bool _stopping = false;
    std::thread _writer;
    std::map<int, std::function<void()>> _clearListeners;
    int _lastListenerId = 0;
};

// One window's view of the store: an in-memory copy loaded when the window starts. Reads come from the copy;
// a write or removal changes the copy at once and goes through to the store for that key only, so a running
// window does not see another window's later writes and the last write of a key wins. A value that windows
// change in part (one source's entry of a list) goes through update instead, which starts from the stored value.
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
    // Changes the stored value of the key in one step of the store (PreferencesStore::update), so another window's
    // earlier change of the same value stays; this copy takes the result.
    Value update(const QString& key, const PreferencesStore::Change& change);
    // Changes the stored value of the key on the store's writer thread (PreferencesStore::updateInBackground), for
    // values too large to rebuild on the GUI thread. The next read of the key through this copy takes the stored
    // value once the change has run.
    void updateInBackground(const QString& key, PreferencesStore::Change change);
    void remove(const QString& key);
    // Removes every key, in this copy and in the store.
    void clear();
    // Forgets every key of this copy only (the store was cleared by another window).
    void forgetAll()
    {
        _values.clear();
        _changedInBackground.clear();
    }

    [[nodiscard]] PreferencesStore& store() { return _store; }
    // Writes and removals of single keys made through this copy so far (for measurements).
    [[nodiscard]] std::uint64_t writeCount() const { return _writeCount; }

private:
    // Brings the copy's entry of a key changed in the background up to the stored value.
    void takeBackgroundChange(const QString& key) const;
    // The copy's entry of the key, up to date.
    [[nodiscard]] const Value* find(const QString& key) const;
    void forgetBackgroundChange(const QString& key) { _changedInBackground.erase(key); }

    PreferencesStore& _store;
    mutable std::map<QString, Value> _values;
    mutable std::set<QString> _changedInBackground;  // keys whose copy waits for the store's background change
    std::uint64_t _writeCount = 0;
};

}  // namespace glaze
