#include "app/epg/programme_merge.h"

#include <algorithm>
#include <iterator>

namespace korvid {

namespace {

bool startsEarlier(const EpgProg& a, const EpgProg& b)
{
    return a.start < b.start;
}

bool sameProgramme(const EpgProg& a, const EpgProg& b)
{
    return a.start == b.start && a.end == b.end && a.title == b.title;
}

void sortByStart(std::vector<EpgProg>& list)
{
    if (!std::is_sorted(list.begin(), list.end(), startsEarlier))
        std::stable_sort(list.begin(), list.end(), startsEarlier);
}

}  // namespace

bool addNewProgrammes(std::vector<EpgProg>& list, std::vector<EpgProg> incoming)
{
    sortByStart(list);
    // Repeats share their start, so sorting keeps the first of them first.
    sortByStart(incoming);
    const auto held = static_cast<std::ptrdiff_t>(list.size());
    for (EpgProg& programme : incoming) {
        const auto [from, to] = std::equal_range(list.begin(), list.begin() + held, programme, startsEarlier);
        bool repeat = std::any_of(from, to, [&](const EpgProg& p) { return sameProgramme(p, programme); });
        // Those added so far are sorted too: the ones with this start are at the end.
        for (auto added = list.rbegin(); !repeat && std::distance(added, list.rend()) > held; ++added) {
            if (added->start != programme.start)
                break;
            repeat = sameProgramme(*added, programme);
        }
        if (!repeat)
            list.push_back(std::move(programme));
    }
    if (static_cast<std::ptrdiff_t>(list.size()) == held)
        return false;
    std::inplace_merge(list.begin(), list.begin() + held, list.end(), startsEarlier);
    return true;
}

}  // namespace korvid
