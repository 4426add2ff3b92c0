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
    load();
    _writer = std::thread([this] { writerLoop(); });
}

PreferencesStore::~PreferencesStore()
{
    {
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
        const std::lock_guard lock(_mutex);
        _values[key] = std::move(value);
        ++_generation;
    }
    _changed.notify_all();
}

Value PreferencesStore::update(const QString& key, const std::function<Value(std::optional<Value>)>& change)
{
    Value result;
    {
        const std::lock_guard lock(_mutex);
        std::optional<Value> stored;
        if (const auto it = _values.find(key); it != _values.end())
            stored = it->second;
        result = change(std::move(stored));
        _values[key] = result;
        ++_generation;
    }
    _changed.notify_all();
    return result;
}

void PreferencesStore::remove(const QString& key)
{
    {
        const std::lock_guard lock(_mutex);
        if (_values.erase(key) == 0)
            return;
        ++_generation;
    }
    _changed.notify_all();
}

int PreferencesStore::addClearListener(std::function<void()> listener)
{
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
    for (const auto& [id, listener] : listeners)
        listener();
    {
        const std::lock_guard lock(_mutex);
        _values.clear();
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
    _retryNow = true;
    _changed.notify_all();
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
        const auto due = [&] {
            const bool pending = _generation != _writtenGeneration;
            return _stopping || (pending && (!_failing || _retryNow || std::chrono::steady_clock::now() >= _retryAt));
        };
        if (_failing)
            _changed.wait_until(lock, _retryAt, due);
        else
            _changed.wait(lock, due);
        if (_generation == _writtenGeneration) {
            _retryNow = false;
            _failing = false;
            if (_stopping)
                return;
            continue;
        }
        const std::uint64_t generation = _generation;
        const bool last = _stopping;
        ++_attemptsStarted;
        _retryNow = false;
        auto json = nlohmann::ordered_json::object();
        for (const auto& [key, value] : _values)
            json[key.toStdString()] = valueToJson(value);
        lock.unlock();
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
            pause = std::min(pause * 2, kLongestPause);
        } else {
            _failing = false;
            pause = kFirstPause;
            _writtenGeneration = generation;
        }
        _changed.notify_all();
        if (error && last)
            return;
    }
}

std::optional<QString> PreferencesStore::writeFile(const QByteArray& bytes)
{
    const QString folder = QFileInfo(_filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make the folder ") + folder;
    const QByteArray target = QFile::encodeName(_filePath);
    const QByteArray temporary = target + ".tmp";
    const auto failed = [&](const char* step) {
        const QString reason = QStringLiteral("%1: %2").arg(QLatin1String(step), qt_error_string(errno));
        ::unlink(temporary.constData());
        return reason;
    };
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("cannot create the temporary file: ") + qt_error_string(errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            const QString reason = failed("cannot write");
            ::close(fd);
            return reason;
        }
        written += n;
    }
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

bool Preferences::contains(const QString& key) const
{
    return _values.contains(key);
}

QStringList Preferences::keys() const
{
    QStringList result;
    for (const auto& entry : _values)
        result.append(entry.first);
    return result;
}

std::optional<Value> Preferences::get(const QString& key) const
{
    const auto it = _values.find(key);
    if (it == _values.end())
        return std::nullopt;
    return it->second;
}

QString Preferences::getString(const QString& key, const QString& fallback) const
{
    const auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second.toString(fallback);
}

bool Preferences::getBool(const QString& key, bool fallback) const
{
    const auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second.toBool(fallback);
}

std::int64_t Preferences::getInt(const QString& key, std::int64_t fallback) const
{
    const auto it = _values.find(key);
    return it == _values.end() || !it->second.isInt() ? fallback : it->second.toInt(fallback);
}

double Preferences::getDouble(const QString& key, double fallback) const
{
    const auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second.toDouble(fallback);
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const
{
    const auto it = _values.find(key);
    if (it == _values.end() || !it->second.isList())
        return std::nullopt;
    QStringList result;
    for (const Value& element : it->second.list()) {
        if (!element.isString())
            return std::nullopt;
        result.append(element.string());
    }
    return result;
}

void Preferences::set(const QString& key, Value value)
{
    ++_writeCount;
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

Value Preferences::update(const QString& key, const std::function<Value(std::optional<Value>)>& change)
{
    ++_writeCount;
    Value result = _store.update(key, change);
    _values[key] = result;
    return result;
}

void Preferences::remove(const QString& key)
{
    ++_writeCount;
    _values.erase(key);
    _store.remove(key);
}

void Preferences::clear()
{
    _values.clear();
    _store.clear();
}

}  // namespace glaze
