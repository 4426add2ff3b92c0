// korvid-bench plex-grid <mode option> ...: runs the Plex grid mode whose option is given.
#include "bench/plex_grid_modes.h"

#include <cstdio>
#include <map>
#include <string>

namespace korvid::bench {

namespace {

struct Mode {
    const char* usage;
    Command command;
};

// Filled by static registration before main, like the subcommands.
std::map<std::string, Mode>& modes()
{
    static std::map<std::string, Mode> table;
    return table;
}

int runPlexGrid(const QStringList& arguments)
{
    for (const auto& [option, mode] : modes()) {
        if (arguments.contains(QString::fromStdString(option)))
            return mode.command(arguments);
    }
    std::fprintf(stderr, "usage:\n");
    for (const auto& [option, mode] : modes())
        std::fprintf(stderr, "  korvid-bench plex-grid %s\n", mode.usage);
    return 2;
}

}  // namespace

PlexGridMode::PlexGridMode(const char* option, const char* usage, Command command)
{
    modes().emplace(option, Mode{usage, std::move(command)});
}

KORVID_BENCH_COMMAND("plex-grid", "plex-grid (--items N | --live-channels N)", runPlexGrid);

}  // namespace korvid::bench
