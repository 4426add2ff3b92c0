/*
 * Reads the process's resident memory and formats it for display, carrying a failed read through
 * as an empty optional that becomes "N/A".
 */
#include "app/settings/process_memory.h"

#include <QFile>

#include <unistd.h>

namespace korvid::settings {

std::optional<qint64> residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The resident page count is the second field; `ok` stays false when it is missing or not a
    // number, so both cases give none. For example, 2560 pages of 4096 bytes give 10,485,760,
    // shown as "10.0 MB".
    const QList<QByteArray> fields = statm.readLine().simplified().split(' ');
    bool ok = false;
    const qint64 pages = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return std::nullopt;
    return pages * pageSize;
}

QString formatMemory(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("N/A");
    return QString::number(static_cast<double>(*bytes) / 1'048'576.0, 'f', 1) + QStringLiteral(" MB");
}

}  // namespace korvid::settings
