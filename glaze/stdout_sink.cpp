#include "glaze/stdout_sink.h"

#include <cstdio>
#include <mutex>

namespace glaze {

namespace {
// Process-wide: standard output is one per process, whatever the number of windows.
std::mutex& stdoutMutex()
{
    static std::mutex mutex;
    return mutex;
}
}  // namespace

void printLine(const QString& line)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    const std::lock_guard lock(stdoutMutex());
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace glaze
