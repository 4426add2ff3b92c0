// korvid-bench <subcommand> [arguments]: measures one hot path of Korvid on the input given.
#include "bench/bench_command.h"
#include "glaze/process_heap.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include <sys/resource.h>

namespace korvid::bench {

namespace {
// The usage text is kept as a pointer and not copied, so it must outlive the table, as a string
// literal does.
struct Entry {
    const char* usage;
    Command command;
};
// The bench tool's own table of subcommands, filled by static registration before main.
std::map<std::string, Entry>& commands()
{
    // Built on the first call, so a registration in another source file can run before this file's
    // own static objects are set up. A plain global here could be used before its construction.
    static std::map<std::string, Entry> table;
    return table;
}
}  // namespace

CommandRegistration::CommandRegistration(const char* name, const char* usage, Command command)
{
    // emplace keeps the entry already there, so a second registration under the same name has no
    // effect.
    commands().emplace(name, Entry{usage, std::move(command)});
}

QString optionValue(const QStringList& arguments, const QString& name, const QString& fallback)
{
    // The word after the first occurrence is the value, whatever it is. A name given last has no
    // value and yields the fallback, as a missing name does.
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

std::optional<int> countOption(const QStringList& arguments, const QString& name, int fallback, int minimum,
                               const char* usage)
{
    bool ok = false;
    // The fallback takes the same path as a typed value, through text and back, so it must also
    // reach the minimum to be returned.
    const int value = optionValue(arguments, name, QString::number(fallback)).toInt(&ok);
    if (ok && value >= minimum)
        return value;
    std::fprintf(stderr, "usage: %s\n", usage);
    return std::nullopt;
}

double peakRssMb()
{
    // Linux only: elsewhere the file does not open and the figure is 0. A line "VmHWM:   51200 kB"
    // loses its six-character label, is trimmed to "51200 kB", and its first word divided by 1024
    // gives 50.0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    // User and system time summed over all threads of the process, so with several busy threads it
    // can exceed the elapsed time.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void printResult(const Result& result)
{
    QString line;
    auto add = [&line](const QString& field) {
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + field;
    };
    if (result.items)
        add(QStringLiteral("items=%1").arg(*result.items));
    if (result.seconds)
        add(QStringLiteral("seconds=%1").arg(*result.seconds, 0, 'f', 3));
    if (result.mbPerSecond)
        add(QStringLiteral("mb_per_s=%1").arg(*result.mbPerSecond, 0, 'f', 1));
    if (result.warmMbPerSecond)
        add(QStringLiteral("warm_mb_per_s=%1").arg(*result.warmMbPerSecond, 0, 'f', 1));
    if (result.withPeakRss)
        add(QStringLiteral("peak_rss_mb=%1").arg(peakRssMb(), 0, 'f', 1));
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace korvid::bench

int main(int argc, char** argv)
{
    using namespace korvid::bench;
    // As the korvid program does, so memory figures are the program's.
    glaze::limitHeapArenas();
    // Must come before QApplication, which picks its platform plugin while it is constructed. A
    // value set by the caller is kept, so a run can still be shown on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The empty case is tested first, because first() needs a non-empty list; both it and an
    // unknown name end in the usage list below.
    const auto found = arguments.isEmpty() ? commands().end() : commands().find(arguments.first().toStdString());
    if (found == commands().end()) {
        std::fprintf(stderr, "usage: korvid-bench <subcommand> [arguments]\n");
        for (const auto& [name, entry] : commands())
            std::fprintf(stderr, "  %s %s\n", name.c_str(), entry.usage);
        return 2;
    }
    // The command gets the arguments without its own name, and what it returns becomes the exit
    // code.
    return found->second.command(arguments.mid(1));
}
