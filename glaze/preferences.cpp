/*
 * Keeps key-value settings in memory and writes them to one JSON file from a background thread.
 * PreferencesStore holds the shared values under _mutex: each change raises _generation, and the
 * writer saves until _writtenGeneration has caught up. Background changes run on that same writer
 * thread, ahead of the write, while callers needing the same key wait for them. Preferences is a
 * local view over a store: it reads from its own copy, passes writes on, and fetches a key again
 * after changing it in the background.
 */
#include "glaze/preferences.h"

#include "glaze/stdout_sink.h"
#include "glaze/value_json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace glaze {

PreferencesStore::PreferencesStore(QString filePath) : _filePath(std::move(filePath))
{
    // Loading comes before the thread starts, which is why load() can fill _values without the
    // lock.
    load();
    _writer = std::thread([this] { writerLoop(); });
}

PreferencesStore::~PreferencesStore()
{
    {
        // Set under the lock, so the writer can't check its condition, miss the flag and then
        // sleep through the notification. The join waits for queued background changes and a last
        // write.
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    _writer.join();
}

void PreferencesStore::load()
{
    QFile file(_filePath);
    if (!file.exists())
        return;
    QByteArray bytes;
    // When opening fails, bytes stays empty; that is no valid JSON either, so such a file takes
    // the same path as a damaged one.
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const auto json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!file.error() && !json.is_discarded() && json.is_object()) {
        for (const auto& [key, value] : json.items())
            _values.emplace(QString::fromStdString(key), valueFromJson(value));
        return;
    }
    // Keep the unreadable file for the user instead of overwriting it with an empty store.
    const QString aside = _filePath + QStringLiteral(".bad-") + QString::number(QDateTime::currentSecsSinceEpoch());
    file.close();
    QFile::rename(_filePath, aside);
    printLine(QStringLiteral("ERROR [preferences] could not read %1; kept it as %2 and started empty")
                  .arg(QFileInfo(_filePath).fileName(), QFileInfo(aside).fileName()));
}

std::map<QString, Value> PreferencesStore::snapshot() const
{
    const std::lock_guard lock(_mutex);
    return _values;
}

void PreferencesStore::set(const QString& key, Value value)
{
    {
        std::unique_lock lock(_mutex);
        // Waiting first keeps the order of calls: a background change queued earlier for this key
        // can't overwrite the newer value.
        awaitBackgroundChanges(lock, key);
        _values[key] = std::move(value);
        ++_generation;
    }
    _changed.notify_all();
}

Value PreferencesStore::update(const QString& key, const Change& change)
{
    Value result;
    {
        std::unique_lock lock(_mutex);
        awaitBackgroundChanges(lock, key);
        std::optional<Value> stored;
        if (const auto it = _values.find(key); it != _values.end())
            stored = it->second;
        // Runs with the lock held, so no other write slips in between reading and storing, and the
        // change must not call back into this store. If it throws, neither the value nor
        // _generation has been touched.
        result = change(std::move(stored));
        _values[key] = result;
        ++_generation;
    }
    _changed.notify_all();
    return result;
}

void PreferencesStore::updateInBackground(const QString& key, Change change)
{
    {
        const std::lock_guard lock(_mutex);
        _background.push_back(BackgroundChange{key, std::move(change)});
        // Counted as a change now, so that a flush made from here on waits for it to run and be written.
        ++_generation;
    }
    _changed.notify_all();
}

std::optional<Value> PreferencesStore::value(const QString& key) const
{
    std::unique_lock lock(_mutex);
    // Reads wait too, so a caller sees the result of changes already queued for the key. A
    // background change must not read its own key here: it would wait for itself.
    awaitBackgroundChanges(lock, key);
    const auto it = _values.find(key);
    return it == _values.end() ? std::nullopt : std::optional(it->second);
}

void PreferencesStore::awaitBackgroundChanges(std::unique_lock<std::mutex>& lock, const QString& key) const
{
    // A key is busy while it is queued or is the one being run. With "a" queued and "b" running,
    // callers for "a" and "b" wait and a caller for "c" goes on at once.
    _changed.wait(lock, [&] {
        return _changingKey != key && std::none_of(_background.begin(), _background.end(),
                                                   [&](const BackgroundChange& queued) { return queued.key == key; });
    });
}

// Runs the oldest queued change. Enters and leaves with the lock held, but releases it while the
// change runs, so slow work doesn't block users of other keys.
void PreferencesStore::runBackgroundChange(std::unique_lock<std::mutex>& lock)
{
    BackgroundChange next = std::move(_background.front());
    _background.pop_front();
    // The change has left the queue, so this is what still marks its key as busy once the lock is
    // released.
    _changingKey = next.key;
    // Remembered to notice a clear during the run: if it is 3 here and 4 afterwards, the result is
    // dropped and the key stays cleared.
    const std::uint64_t clears = _clears;
    std::optional<Value> stored;
    if (const auto it = _values.find(next.key); it != _values.end())
        stored = it->second;
    lock.unlock();
    std::optional<Value> result;
    try {
        result = next.change(std::move(stored));
    } catch (const std::exception& error) {
        printLine(QStringLiteral("ERROR [preferences] could not change %1: %2; it keeps its stored value")
                      .arg(next.key, QString::fromUtf8(error.what())));
    }
    lock.lock();
    _changingKey.reset();
    // No other write of the key came between: set, update and remove wait for it, and a clear is seen here.
    if (result && clears == _clears)
        _values[next.key] = std::move(*result);
    // Wakes callers waiting for this key. _generation isn't raised here because queueing the
    // change already did so.
    _changed.notify_all();
}

void PreferencesStore::remove(const QString& key)
{
    {
        std::unique_lock lock(_mutex);
        awaitBackgroundChanges(lock, key);
        // Removing a key that isn't there changes nothing, so it causes no write.
        if (_values.erase(key) == 0)
            return;
        ++_generation;
    }
    _changed.notify_all();
}

int PreferencesStore::addClearListener(std::function<void()> listener)
{
    // The listener list isn't guarded by _mutex, so adding, removing and clearing must not overlap
    // between threads.
    _clearListeners.emplace(++_lastListenerId, std::move(listener));
    return _lastListenerId;
}

void PreferencesStore::removeClearListener(int id)
{
    _clearListeners.erase(id);
}

void PreferencesStore::clear()
{
    const auto listeners = _clearListeners;  // a listener may unregister
    // Listeners run before the emptying and without the lock, so they may use the store; what they
    // write to it is cleared with the rest.
    for (const auto& [id, listener] : listeners)
        listener();
    {
        const std::lock_guard lock(_mutex);
        _values.clear();
        // Queued changes are dropped here; one already running is caught by _clears.
        _background.clear();
        ++_clears;
        ++_generation;
    }
    _changed.notify_all();
}

bool PreferencesStore::flush()
{
    std::unique_lock lock(_mutex);
    const std::uint64_t wanted = _generation;
    // The answer comes from an attempt that starts after this call, so it carries every change made before it.
    const std::uint64_t attempt = _attemptsStarted + 1;
    // Cuts short the pause after a failed write, so the caller needn't sit it out.
    _retryNow = true;
    _changed.notify_all();
    // If attempt 4 is still running, this waits for attempt 5, unless attempt 4 already covers the
    // wanted generation. A failed attempt 5 also ends the wait, and the result is then false.
    _changed.wait(lock, [&] { return _writtenGeneration >= wanted || _attemptsFinished >= attempt || _stopping; });
    return _writtenGeneration >= wanted;
}

void PreferencesStore::writerLoop()
{
    constexpr std::chrono::milliseconds kFirstPause{1000};
    constexpr std::chrono::milliseconds kLongestPause{60000};
    std::chrono::milliseconds pause = kFirstPause;
    std::unique_lock lock(_mutex);
    for (;;) {
        // After a failure, pending changes alone don't wake the writer: it takes the retry time, a
        // flush, a background change or the stop.
        const auto due = [&] {
            const bool pending = _generation != _writtenGeneration;
            return _stopping || !_background.empty() ||
                   (pending && (!_failing || _retryNow || std::chrono::steady_clock::now() >= _retryAt));
        };
        // Nobody notifies when the retry time comes, so a failing writer needs a timed wait.
        if (_failing)
            _changed.wait_until(lock, _retryAt, due);
        else
            _changed.wait(lock, due);
        // Every change asked for goes into the write: background changes run before it.
        if (!_background.empty()) {
            runBackgroundChange(lock);
            // Back to the top until the queue is empty, also when stopping, so the generation
            // taken below covers only changes that have run.
            continue;
        }
        if (_generation == _writtenGeneration) {
            _retryNow = false;
            _failing = false;
            // Stopping ends the loop here only when nothing is left to write.
            if (_stopping)
                return;
            continue;
        }
        // Taken under the same lock as the copy of the values. If 12 is being written and a set()
        // makes it 13, _writtenGeneration becomes 12 and the loop writes again.
        const std::uint64_t generation = _generation;
        const bool last = _stopping;
        ++_attemptsStarted;
        _retryNow = false;
        // A copy shares the texts: the conversion of large values runs after the lock is released.
        const std::map<QString, Value> values = _values;
        lock.unlock();
        auto json = nlohmann::ordered_json::object();
        for (const auto& [key, value] : values)
            json[key.toStdString()] = valueToJson(value);
        const std::string text = json.dump();
        const std::optional<QString> error = writeFile(QByteArray::fromStdString(text));
        if (error)
            printLine(QStringLiteral("ERROR [preferences] could not write %1: %2; %3")
                          .arg(QFileInfo(_filePath).fileName(), *error,
                               last ? QStringLiteral("the last changes are lost")
                                    : QStringLiteral("the changes are kept and written later")));
        lock.lock();
        ++_attemptsFinished;
        if (error) {
            _failing = true;
            _retryAt = std::chrono::steady_clock::now() + pause;
            // The pauses run 1, 2, 4, 8, 16, 32 and then 60 seconds; a success starts over at 1.
            pause = std::min(pause * 2, kLongestPause);
        } else {
            _failing = false;
            pause = kFirstPause;
            _writtenGeneration = generation;
        }
        _changed.notify_all();
        // A stop that came during the attempt leaves last false, so one more attempt is made
        // before giving up.
        if (error && last)
            return;
    }
}

// Writes a temporary file, syncs it and renames it over the target, so a failure before the rename
// leaves the old file as it was. Returns the reason on failure, nothing on success.
std::optional<QString> PreferencesStore::writeFile(const QByteArray& bytes)
{
    const QString folder = QFileInfo(_filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make the folder ") + folder;
    const QByteArray target = QFile::encodeName(_filePath);
    // In the same folder as the target, because rename() can't move a file across file systems.
    const QByteArray temporary = target + ".tmp";
    const auto failed = [&](const char* step) {
        // errno is read first, since unlink() and close() may change it.
        const QString reason = QStringLiteral("%1: %2").arg(QLatin1String(step), qt_error_string(errno));
        ::unlink(temporary.constData());
        return reason;
    };
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot create the temporary file: ") + qt_error_string(errno);
    qsizetype written = 0;
    // write() may take only part: of 10000 bytes it may accept 4096, and the next round goes on
    // from there.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so one is supplied for the message.
            if (n == 0)
                errno = EIO;
            const QString reason = failed("cannot write");
            ::close(fd);
            return reason;
        }
        written += n;
    }
    // Without the sync before the rename, a power cut could leave the new name on incomplete
    // contents.
    if (::fsync(fd) != 0) {
        const QString reason = failed("cannot sync");
        ::close(fd);
        return reason;
    }
    if (::close(fd) != 0)
        return failed("cannot close");
    if (::rename(temporary.constData(), target.constData()) != 0)
        return failed("cannot rename");
    return std::nullopt;
}

Preferences::Preferences(PreferencesStore& store) : _store(store), _values(store.snapshot()) {}

void Preferences::takeBackgroundChange(const QString& key) const
{
    // Unmarked keys cost no store access. For a marked one, _store.value() waits until the queued
    // change has run.
    if (_changedInBackground.erase(key) == 0)
        return;
    if (std::optional<Value> stored = _store.value(key))
        _values[key] = std::move(*stored);
    else
        _values.erase(key);
}

// The pointer leads into _values, so it is good only until the key is removed or the view is
// cleared.
const Value* Preferences::find(const QString& key) const
{
    takeBackgroundChange(key);
    const auto it = _values.find(key);
    return it == _values.end() ? nullptr : &it->second;
}

bool Preferences::contains(const QString& key) const
{
    return find(key) != nullptr;
}

QStringList Preferences::keys() const
{
    // Loops over a copy, as takeBackgroundChange() erases from the set itself.
    for (const QString& key : std::set<QString>(_changedInBackground))
        takeBackgroundChange(key);
    QStringList result;
    for (const auto& entry : _values)
        result.append(entry.first);
    return result;
}

std::optional<Value> Preferences::get(const QString& key) const
{
    const Value* found = find(key);
    return found ? std::optional(*found) : std::nullopt;
}

QString Preferences::getString(const QString& key, const QString& fallback) const
{
    const Value* found = find(key);
    return found ? found->toString(fallback) : fallback;
}

bool Preferences::getBool(const QString& key, bool fallback) const
{
    const Value* found = find(key);
    return found ? found->toBool(fallback) : fallback;
}

std::int64_t Preferences::getInt(const QString& key, std::int64_t fallback) const
{
    const Value* found = find(key);
    // A value not stored as an integer gives the fallback instead of being converted.
    return found && found->isInt() ? found->toInt(fallback) : fallback;
}

double Preferences::getDouble(const QString& key, double fallback) const
{
    const Value* found = find(key);
    return found ? found->toDouble(fallback) : fallback;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    const Value* found = find(key);
    if (!found || !found->isList())
        return std::nullopt;
    QStringList result;
    for (const Value& element : found->list()) {
        // One element that isn't a string rejects the whole list; an empty list is returned as an
        // empty list, not as missing.
        if (!element.isString())
            return std::nullopt;
        result.append(element.string());
    }
    return result;
}

void Preferences::set(const QString& key, Value value)
{
    ++_writeCount;
    forgetBackgroundChange(key);
    _values[key] = value;
    _store.set(key, std::move(value));
}

void Preferences::setStringList(const QString& key, const QStringList& value)
{
    ValueList list;
    list.reserve(static_cast<std::size_t>(value.size()));
    for (const QString& element : value)
        list.emplace_back(element);
    set(key, std::move(list));
}

Value Preferences::update(const QString& key, const PreferencesStore::Change& change)
{
    ++_writeCount;
    forgetBackgroundChange(key);
    // The change gets the store's value, not this view's copy, so it builds on writes made
    // elsewhere. If it throws, _values keeps its old entry.
    Value result = _store.update(key, change);
    _values[key] = result;
    return result;
}

void Preferences::updateInBackground(const QString& key, PreferencesStore::Change change)
{
    ++_writeCount;
    // Only marks the key: the view keeps its old value until the next read of the key fetches the
    // result.
    _changedInBackground.insert(key);
    _store.updateInBackground(key, std::move(change));
}

void Preferences::remove(const QString& key)
{
    ++_writeCount;
    forgetBackgroundChange(key);
    _values.erase(key);
    _store.remove(key);
}

void Preferences::clear()
{
    // The view is emptied first, so listeners called from _store.clear() already find it empty.
    _values.clear();
    _changedInBackground.clear();
    _store.clear();
}

}  // namespace glaze
