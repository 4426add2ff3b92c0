#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class QTemporaryDir;

namespace korvid::bench {

// Points the XDG folders at `sandbox`, so that a run's caches and preferences stay in a folder of its own.
void useSandbox(const QTemporaryDir& sandbox);

// A stand-in server run as a child process of this program (one of its own subcommands), so that the peak RSS
// measured is the loading side's alone, not the replies held for serving. The child prints "url=<address>" when
// ready and serves until its standard input closes (serveUntilInputCloses).
class ChildStandIn {
public:
    ChildStandIn() = default;
    ~ChildStandIn();
    ChildStandIn(const ChildStandIn&) = delete;
    ChildStandIn& operator=(const ChildStandIn&) = delete;

    // Starts "<this program> <subcommand> <arguments>"; the address it printed, or empty when it did not start.
    QString start(const QString& subcommand, const QStringList& arguments);
    void stop();

private:
    QProcess _process;
};

// The child's side: prints "url=<address>" and returns when standard input closes.
void serveUntilInputCloses(const QString& address);

}  // namespace korvid::bench
