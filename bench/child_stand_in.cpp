/*
 * Runs a subcommand of this same executable as a child process whose life hangs on its standard
 * input. start waits for the child's "url=" line, stop closes the pipe, and the child, sitting in
 * serveUntilInputCloses, sees the end of input and returns.
 */
#include "bench/child_stand_in.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace korvid::bench {

// Changes the environment of the whole process; a child inherits it only if started afterwards.
void useSandbox(const QTemporaryDir& sandbox)
{
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, QFile::encodeName(sandbox.path() + u'/' + QString::fromLatin1(variable)));
}

ChildStandIn::~ChildStandIn()
{
    stop();
}

QString ChildStandIn::start(const QString& subcommand, const QStringList& arguments)
{
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(QCoreApplication::applicationFilePath(), QStringList{subcommand} + arguments);
    // Generating a large catalogue takes a while.
    while (_process.waitForReadyRead(300'000) || _process.canReadLine()) {
        // Output can arrive in pieces, so wait on until a whole line is there.
        if (!_process.canReadLine())
            continue;
        const QString line = QString::fromUtf8(_process.readLine()).trimmed();
        if (line.startsWith(QStringLiteral("url=")))
            return line.mid(4);
    }
    std::fprintf(stderr, "the stand-in did not start\n");
    stop();
    return {};
}

void ChildStandIn::stop()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.closeWriteChannel();
    if (!_process.waitForFinished(10'000))
        _process.kill();
}

void serveUntilInputCloses(const QString& address)
{
    std::printf("url=%s\n", address.toUtf8().constData());
    // Into a pipe, stdout is buffered in blocks; unflushed, the line would stay here while the
    // parent waits for it.
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}

}  // namespace korvid::bench
