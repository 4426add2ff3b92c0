#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace korvid::test {

// Captures what the code under test prints on standard output (the log's only destination).
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    ~StdoutCapture()
    {
        if (!_taken)
            testing::internal::GetCapturedStdout();
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    QString take()
    {
        _taken = true;
        return QString::fromStdString(testing::internal::GetCapturedStdout());
    }
    QStringList takeLines() { return take().split(u'\n', Qt::SkipEmptyParts); }

private:
    bool _taken = false;
};

}  // namespace korvid::test
