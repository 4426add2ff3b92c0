#pragma once

#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "glaze/directories.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace korvid::test {

// Virtual time, a logger and a network manager on the test thread, and an empty app temporary folder.
class CacheTest : public ::testing::Test {
protected:
    CacheTest() { QDir(glaze::StandardDirectories().temporary()).removeRecursively(); }

    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }

    glaze::VirtualClock clock;
    Logger logger{clock};
    QNetworkAccessManager network;
};

}  // namespace korvid::test
