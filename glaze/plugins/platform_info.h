#pragma once

#include <QString>
#include <QStringList>

namespace glaze {

// What the app may learn about the machine, its network and itself. Plain snapshots, read when asked.
struct DeviceInfo {
    QString systemName;     // e.g. "debian"
    QString systemVersion;  // e.g. "12"
    QString kernelVersion;
    QString architecture;  // e.g. "x86_64"
    QString hostName;
    bool operator==(const DeviceInfo&) const = default;

    [[nodiscard]] static DeviceInfo current();
};

struct NetworkInfo {
    QStringList ipv4Addresses;  // of the interfaces that are up, loopback left out
    bool operator==(const NetworkInfo&) const = default;

    [[nodiscard]] static NetworkInfo current();
};

struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    bool operator==(const PackageInfo&) const = default;

    // From the application object's name, organisation domain and version.
    [[nodiscard]] static PackageInfo current();
};

}  // namespace glaze
