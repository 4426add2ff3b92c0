/*
 * Takes snapshots of the system, the network and the application from Qt at the moment of the
 * call; nothing is cached.
 */
#include "glaze/plugins/platform_info.h"

#include <QCoreApplication>
#include <QNetworkInterface>
#include <QSysInfo>

namespace glaze {

DeviceInfo DeviceInfo::current()
{
    // Filled by position: the order must follow the fields of DeviceInfo, and as all are strings
    // the compiler won't notice a swap.
    return {QSysInfo::productType(), QSysInfo::productVersion(), QSysInfo::kernelVersion(),
            QSysInfo::currentCpuArchitecture(), QSysInfo::machineHostName()};
}

NetworkInfo NetworkInfo::current()
{
    NetworkInfo info;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                info.ipv4Addresses << entry.ip().toString();
        }
    }
    return info;
}

PackageInfo PackageInfo::current()
{
    // The build number is the text after the last dot: 1.4.27 gives 27, and a version without a
    // dot, such as 7, gives 7.
    const QString version = QCoreApplication::applicationVersion();
    return {QCoreApplication::applicationName(), QCoreApplication::organizationDomain(), version,
            version.section(u'.', -1)};
}

}  // namespace glaze
