#pragma once

#include "app/foundation/records/epg_records.h"

#include <vector>

namespace korvid {

// Adds to a guide channel's programmes those of incoming it does not hold yet, keeping the first of repeats (two
// programmes are the same when their start, end and title are), and leaves the list sorted by start, stably: what
// it held first, then what was added, each in its own order. Returns whether anything was added. It makes no texts
// and no sets: a guide's merges run on the GUI thread once per streamed programme, and each allocation there waits
// on the heap while the pool threads building the guide allocate.
bool addNewProgrammes(std::vector<EpgProg>& list, std::vector<EpgProg> incoming);

}  // namespace korvid
