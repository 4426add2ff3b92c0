#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace korvid::test {

// The process's local time zone for the life of one object (a POSIX TZ text such as "KVT-2" for UTC+2); the
// previous zone comes back afterwards. Tests run in UTC otherwise.
class LocalZone {
public:
    explicit LocalZone(const char* zone) : _previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        qputenv("TZ", _previous);
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray _previous;
};

}  // namespace korvid::test
