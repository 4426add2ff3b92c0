/*
 * Keeps a folder within a byte limit using an in-memory index of its files, filled by one walk of
 * the disk and then updated by reports. A request for room weighs the indexed total, the
 * outstanding reservations and the incoming bytes against the limit, and deletes from the oldest
 * file on until they fit. One mutex guards the index, reservations and protected sets; it is
 * released around disk work, so decisions are checked again afterwards.
 */
#include "glaze/folder_budget.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <vector>

namespace glaze {
namespace {

std::optional<QDateTime> modifiedOf(const QFileInfo& info)
{
    // isFile() follows links, hence the separate link test. A missing file also gives nullopt,
    // which makes noteFile drop its entry.
    if (!info.isFile() || info.isSymLink())
        return std::nullopt;
    return info.lastModified();
}

}  // namespace

FolderBudget::Reservation& FolderBudget::Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        // The old promise moves into a local whose destructor returns its bytes; merely
        // overwriting the members would leave them counted in _reserved.
        Reservation old(std::move(*this));
        _budget = std::exchange(other._budget, nullptr);
        _bytes = other._bytes;
    }
    return *this;
}

FolderBudget::Reservation::~Reservation()
{
    if (_budget) {
        // Takes _mutex, so a reservation that still holds a budget must not be destroyed under
        // that lock.
        const std::lock_guard lock(_budget->_mutex);
        _budget->_reserved -= _bytes;
    }
}

bool FolderBudget::fits(qint64 incomingBytes) const
{
    // With a limit of 100, 70 on disk and 20 reserved, 10 more fits exactly and 11 does not.
    return _total + _reserved + incomingBytes <= _maxBytes;
}

FolderBudget::FolderBudget(const QString& root, qint64 maxBytes)
    : _root(QDir::cleanPath(QFileInfo(root).absoluteFilePath())), _maxBytes(maxBytes)
{
}

QString FolderBudget::key(const QString& path) const
{
    // Gives different spellings of a path one map key; symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool FolderBudget::isUnder(const QString& path) const
{
    // The added slash keeps siblings out: for root /a/c, /a/c2/x is not under it, nor is the root
    // itself.
    return path.startsWith(_root + u'/');
}

void FolderBudget::setEntry(const QString& path, std::optional<Entry> entry)
{
    // Taking the old size off first keeps _total equal to the sum of the entries: a file reported
    // at 10 and then 15 adds only 5.
    if (const auto found = _files.find(path); found != _files.end()) {
        _total -= found->second.size;
        _files.erase(found);
    }
    if (entry) {
        _total += entry->size;
        _files[path] = std::move(*entry);
    }
}

void FolderBudget::ensureListed()
{
    {
        const std::lock_guard lock(_mutex);
        if (_listed)
            return;
    }
    std::map<QString, Entry> found;
    QDirIterator it(_root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (const auto modified = modifiedOf(info))
            found[key(info.filePath())] = Entry{info.size(), *modified};
    }
    const std::lock_guard lock(_mutex);
    if (std::exchange(_listed, true))
        return;  // another caller listed meanwhile
    for (auto& [path, entry] : found) {
        if (!_files.contains(path))  // a report is newer than the listing
            setEntry(path, std::move(entry));
    }
}

void FolderBudget::noteFile(const QString& path)
{
    const QString file = key(path);
    if (!isUnder(file))
        return;
    const QFileInfo info(file);
    const std::optional<QDateTime> modified = modifiedOf(info);
    const std::lock_guard lock(_mutex);
    setEntry(file, modified ? std::optional<Entry>(Entry{info.size(), *modified}) : std::nullopt);
}

void FolderBudget::renew(const QString& path)
{
    const QString file = key(path);
    if (!isUnder(file))
        return;
    QFile handle(file);
    // ReadWrite leaves the content in place, where WriteOnly alone would truncate it; setFileTime
    // needs an open file.
    if (!handle.open(QIODevice::ReadWrite) ||
        !handle.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime))
        return;  // a file that cannot be renewed is simply older
    handle.close();
    noteFile(file);
}

void FolderBudget::protect(const void* owner, const QStringList& paths)
{
    QSet<QString> files;
    for (const QString& path : paths)
        files.insert(key(path));
    const std::lock_guard lock(_mutex);
    if (files.isEmpty())
        _protected.erase(owner);
    else
        _protected[owner] = std::move(files);
}

bool FolderBudget::isProtected(const QString& path) const
{
    // One owner's release does not expose a file that another still lists.
    return std::any_of(_protected.begin(), _protected.end(),
                       [&path](const auto& owned) { return owned.second.contains(path); });
}

qint64 FolderBudget::usedBytes()
{
    ensureListed();
    const std::lock_guard lock(_mutex);
    return _total;
}

FolderBudget::Trim FolderBudget::makeRoom(qint64 incomingBytes)
{
    ensureListed();
    std::vector<std::pair<QDateTime, QString>> oldestFirst;
    {
        const std::lock_guard lock(_mutex);
        if (fits(incomingBytes)) {
            // Reserved under the same lock as the check, so two requests cannot both claim the
            // same free bytes.
            _reserved += incomingBytes;
            return Trim{true, 0, _total, Reservation(this, incomingBytes)};
        }
        for (const auto& [path, entry] : _files) {
            if (!isProtected(path))
                oldestFirst.emplace_back(entry.modified, path);
        }
    }
    // Pairs compare by time and then by path, so files of equal age go in path order.
    std::sort(oldestFirst.begin(), oldestFirst.end());
    const QDateTime youngSince = QDateTime::currentDateTime().addMSecs(-kRunningDownloadMs);
    QStringList deleted;
    for (const auto& [modified, path] : oldestFirst) {
        if (path.endsWith(QStringLiteral(".tmp"))) {
            // Read from disk because the indexed time is only as recent as the last report, and a
            // download may have written since.
            const std::optional<QDateTime> now = modifiedOf(QFileInfo(path));
            if (now && *now > youngSince)
                continue;
        }
        std::optional<Entry> taken;
        {
            // Checked again: an owner may have protected it, or another request deleted it, since the sort.
            const std::lock_guard lock(_mutex);
            if (fits(incomingBytes))
                break;
            const auto found = _files.find(path);
            if (found == _files.end() || isProtected(path))
                continue;
            // The entry leaves the index before the file leaves the disk, so a concurrent request
            // neither counts nor picks it. The copy allows it to be restored.
            taken = found->second;
            setEntry(path, std::nullopt);
        }
        // A file that something else has already removed counts as deleted too.
        if (QFile::remove(path) || !QFileInfo::exists(path)) {
            deleted << path;
            continue;
        }
        const std::lock_guard lock(_mutex);
        // An entry present now came from a report made during the attempt and is newer than the
        // copy.
        if (!_files.contains(path))
            setEntry(path, taken);  // it could not be deleted, so it still counts
    }
    if (!deleted.isEmpty()) {
        const std::lock_guard lock(_listenersMutex);
        for (const auto& [owner, listener] : _listeners)
            listener(deleted);
    }
    const std::lock_guard lock(_mutex);
    // Computed before the reservation is added, or the incoming bytes would count twice. They are
    // reserved even when they do not fit: with a limit of 100, 90 protected and 20 incoming, fits
    // is false and later requests start from 110 until the reservation goes.
    const bool fitsNow = fits(incomingBytes);
    _reserved += incomingBytes;
    return Trim{fitsNow, static_cast<int>(deleted.size()), _total, Reservation(this, incomingBytes)};
}

void FolderBudget::watchRemovals(const void* owner, RemovalListener listener)
{
    const std::lock_guard lock(_listenersMutex);
    if (listener)
        _listeners[owner] = std::move(listener);
    else
        _listeners.erase(owner);
}

}  // namespace glaze
