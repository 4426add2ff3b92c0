#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace glaze {

// A folder kept under a byte budget, shared by every user of that folder in the process (one per window, say).
// It lists the folder once, then follows its users' reports; asked for room, it deletes the oldest files that no
// user protects. A temporary file (".tmp") younger than a minute is a download still being written and is spared
// too. Thread-safe; no lock is held while the disk is read or written.
class FolderBudget {
public:
    // Bytes promised to a download until it ends (its file is then reported with noteFile). Move-only; gives the
    // bytes back when destroyed. The budget must outlive it.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(FolderBudget* budget, qint64 bytes) : _budget(budget), _bytes(bytes) {}
        Reservation(Reservation&& other) noexcept : _budget(std::exchange(other._budget, nullptr)), _bytes(other._bytes)
        {
        }
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

    private:
        FolderBudget* _budget = nullptr;
        qint64 _bytes = 0;
    };

    // How a request for room ended.
    struct Trim {
        bool fits = true;      // the folder, the running downloads and the incoming bytes are within the budget
        int deletedFiles = 0;  // by this request
        qint64 usedBytes = 0;  // below the root after the request
        Reservation reservation;
    };

    FolderBudget(const QString& root, qint64 maxBytes);
    FolderBudget(const FolderBudget&) = delete;
    FolderBudget& operator=(const FolderBudget&) = delete;

    [[nodiscard]] const QString& root() const { return _root; }
    [[nodiscard]] qint64 maxBytes() const { return _maxBytes; }

    // Deletes the oldest unprotected files, oldest first, until incomingBytes more fit under the budget beside the
    // downloads still running, and reserves them for the download that asked.
    Trim makeRoom(qint64 incomingBytes);
    // A file below the root was written, grew or went away: its size and time are read again.
    void noteFile(const QString& path);
    // The file was used again: its modification time becomes now; nothing is copied.
    void renew(const QString& path);
    // The files owner needs now, replacing what it protected before; an empty list releases them all.
    void protect(const void* owner, const QStringList& paths);
    [[nodiscard]] qint64 usedBytes();

    // Files the budget deleted, told to whoever keeps a view of them (a window's cache map). Called on the thread
    // that asked for room, with no lock of the budget held; it must be quick and must not call the budget.
    using RemovalListener = std::function<void(const QStringList& deletedPaths)>;
    // Sets owner's listener; an empty one removes it. Once that returns, the old listener is no longer running
    // and is never called again.
    void watchRemovals(const void* owner, RemovalListener listener);

    // A temporary file this young is a running download.
    static constexpr qint64 kRunningDownloadMs = 60'000;

private:
    struct Entry {
        qint64 size = 0;
        QDateTime modified;
    };

    void ensureListed();
    [[nodiscard]] bool fits(qint64 incomingBytes) const;        // under _mutex
    [[nodiscard]] bool isProtected(const QString& path) const;  // under _mutex
    [[nodiscard]] bool isUnder(const QString& path) const;
    [[nodiscard]] QString key(const QString& path) const;
    void setEntry(const QString& path, std::optional<Entry> entry);  // under _mutex

    const QString _root;
    const qint64 _maxBytes;
    std::mutex _mutex;
    bool _listed = false;
    std::map<QString, Entry> _files;  // absolute path -> what the budget knows of it
    qint64 _total = 0;
    qint64 _reserved = 0;  // by downloads still running
    std::map<const void*, QSet<QString>> _protected;
    // Held while listeners run, so that removing one waits for a call in progress; never taken under _mutex.
    std::mutex _listenersMutex;
    std::map<const void*, RemovalListener> _listeners;
};

}  // namespace glaze
