#pragma once

#include <QString>

#include <array>

namespace korvid::overlays::multiview {

// The multi-view panel's actions, in the order Left and Right walk them.
enum class PanelActionType { Add, Replace, Remove, Rearrange, Fullscreen, Info };

inline constexpr int kPanelActionCount = 6;

struct PanelAction {
    const char* label;
    PanelActionType type;
};

// Select on the panel runs the action at the chosen position of this list.
inline constexpr std::array<PanelAction, kPanelActionCount> kPanelActions{{
    {"Add", PanelActionType::Add},
    {"Replace", PanelActionType::Replace},
    {"Remove", PanelActionType::Remove},
    {"Rearrange", PanelActionType::Rearrange},
    {"Full Screen", PanelActionType::Fullscreen},
    {"Info", PanelActionType::Info},
}};

// Whether the panel draws an action's button as usable: Add below four tiles, Remove with two tiles or more when
// the active tile is not the primary one, Rearrange with two tiles or more, the others always. The keyboard still
// reaches a dimmed button.
[[nodiscard]] constexpr bool isActionEnabled(PanelActionType type, int tileCount, bool activeIsPrimary)
{
    switch (type) {
        case PanelActionType::Add:
            return tileCount < 4;
        case PanelActionType::Remove:
            return tileCount >= 2 && !activeIsPrimary;
        case PanelActionType::Rearrange:
            return tileCount >= 2;
        default:
            return true;
    }
}

}  // namespace korvid::overlays::multiview
