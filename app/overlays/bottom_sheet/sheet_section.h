#pragma once

namespace korvid::overlays {

// The row of the live sheet that holds the highlight: none remembered yet, no card (the upper controls have the
// keys), the recent channels or the action cards.
enum class SheetSection { Unset, NoCard, History, Actions };

}  // namespace korvid::overlays
