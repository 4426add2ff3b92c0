#pragma once

#include "bench/bench_command.h"

namespace korvid::bench {

// "korvid-bench plex-grid" holds Down through one of the Plex grids; each grid is a mode chosen by its option
// (--items: the library grid; --live-channels: the live-TV panel) and lives in its own file.
struct PlexGridMode {
    PlexGridMode(const char* option, const char* usage, Command command);
};

}  // namespace korvid::bench

// Registers a mode of plex-grid, run when its option is among the arguments.
#define KORVID_PLEX_GRID_MODE(option, usage, function) \
    static const ::korvid::bench::PlexGridMode korvidPlexGridMode_##function(option, usage, function)
