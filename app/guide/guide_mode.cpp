/*
 * Maps the guide's mode to its label, its successor, its help key and its grid type. In each
 * switch Live TV or the last mode breaks out to the return at the end, which also serves as the
 * fallback.
 */
#include "app/guide/guide_mode.h"

namespace korvid::guide {

QString guideModeText(GuideMode mode)
{
    switch (mode) {
        case GuideMode::Movies:
            return QStringLiteral("Movies");
        case GuideMode::Series:
            return QStringLiteral("Series");
        case GuideMode::LiveTv:
            break;
    }
    return QStringLiteral("Live TV");
}

GuideMode nextGuideMode(GuideMode mode)
{
    switch (mode) {
        case GuideMode::LiveTv:
            return GuideMode::Movies;
        case GuideMode::Movies:
            return GuideMode::Series;
        case GuideMode::Series:
            break;
    }
    return GuideMode::LiveTv;
}

QString searchHelpKey(GuideMode mode)
{
    // Built from the mode's label, so changing the text "Movies" or "Series" also changes the help
    // key.
    return mode == GuideMode::LiveTv ? QStringLiteral("Search") : QStringLiteral("Search") + guideModeText(mode);
}

QString streamGridType(GuideMode mode)
{
    switch (mode) {
        case GuideMode::Movies:
            return QStringLiteral("vods");
        case GuideMode::Series:
            return QStringLiteral("series");
        case GuideMode::LiveTv:
            break;
    }
    // Live TV has no grid, hence no type.
    return {};
}

}  // namespace korvid::guide
