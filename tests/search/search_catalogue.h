/*
 * Search tests derived from this fixture start with two providers, their channels, movies and one
 * series already in the shared globals, and with guide programmes filed under lower-cased channel
 * names. An engine under test is handed those globals, the window caches and the two guide
 * callbacks. The guide, caches and monitor share one virtual clock, so a costly guide answer moves
 * time for all of them. The rows a search produces are flattened to strings by describe() and
 * compared with lists built by texts().
 */
#pragma once

// A two-source catalogue for the search tests (the second source disabled, with the same ids as the first), and a
// guide that can be made stale or slow, in virtual time.
#include "app/catalogue/memory_monitor.h"
#include "app/foundation/globals.h"
#include "app/search/plex_result.h"
#include "app/search/search_row.h"
#include "app/search/search_window_caches.h"
#include "app/search/catalogue_search.h"
#include "tests/foundation/prefs_window.h"

#include <map>

namespace korvid::test {

using namespace korvid::search;

constexpr qint64 kNow = 1'700'000'000;  // the virtual clock's start, in seconds

// Stands in for the window's EpgCache: programmes per guide channel, a stale mark, and a cost per answer that
// moves the clock as real work would.
struct FakeGuide {
    explicit FakeGuide(glaze::VirtualClock& virtualClock) : clock(virtualClock) {}

    // Held by reference, which lets the const work() advance it; the clock must outlive the guide.
    glaze::VirtualClock& clock;
    // Keyed by guide id. The lists are scanned in stored order and the first hit wins, so they are
    // kept in ascending start time.
    std::map<QString, std::vector<EpgProg>> programmes;
    bool stale = false;
    int workMsPerAnswer = 0;
    // Mutable because work() is const. It counts the calls of both callbacks together.
    mutable int answers = 0;  // how often the search asked

    void work() const
    {
        ++answers;
        if (workMsPerAnswer > 0)
            clock.advance(workMsPerAnswer);
    }
    // The callbacks capture this, so the guide must outlive an engine that holds them. They read
    // the fields at call time: setting stale or workMsPerAnswer after the engine was built still
    // takes effect at the next answer.
    SearchGuide asSearchGuide()
    {
        // The programme on now: its start is inclusive and its end exclusive. The test is against
        // the constant kNow, not the moving clock, so the answer stays the same however far a test
        // advances time.
        return {[this](const QString& id) -> std::optional<EpgProg> {
                    work();
                    const auto it = programmes.find(id);
                    // Checked after work(), so a stale guide or an unknown id still costs time and
                    // counts as an answer.
                    if (stale || it == programmes.end())
                        return std::nullopt;
                    for (const EpgProg& p : it->second)
                        if (p.start <= kNow && p.end > kNow)
                            return p;
                    return std::nullopt;
                },
                [this](const QString& id, qint64 from, qint64 to) {
                    // The programmes that overlap a span. With from at kNow, one that ended at
                    // -3600 is left out, while one running from -600 to 1200 is kept although it
                    // began earlier. A start exactly at to still counts.
                    work();
                    std::vector<EpgProg> out;
                    const auto it = programmes.find(id);
                    if (stale || it == programmes.end())
                        return out;
                    for (const EpgProg& p : it->second)
                        if (p.end > from && p.start <= to)
                            out.push_back(p);
                    return out;
                }};
    }
};

// Offsets are seconds from kNow: -600 and 1200 give a programme that began ten minutes ago and
// ends in twenty.
inline EpgProg programme(const char* title, qint64 startOffset, qint64 endOffset)
{
    EpgProg out;
    out.title = QString::fromUtf8(title);
    out.start = kNow + startOffset;
    out.end = kNow + endOffset;
    return out;
}

class SearchCatalogueTest : public test::PrefsWindowTest {
protected:
    SearchCatalogueTest()
    {
        for (const char* name : {"Alpha", "Beta"}) {
            ProviderDetails details;
            details.name = QString::fromUtf8(name);
            // True for Alpha alone. Beta stays registered but disabled.
            details.enabled = details.name == u"Alpha";
            globals->pds.insertOrAssign(details.name, Provider{details});
        }
        addChannels("Alpha", "1", {"BBC One", "CBBC", "BBC Two", "Sky News", "History"});
        // BBC Three would match a search for "bbc", so a listing that read the disabled source
        // would show it.
        addChannels("Beta", "1", {"BBC Three", "Beta News"});
        addMovies("Alpha", "10", {"The Doctor Who Movie", "News of the World"});
        addMovies("Beta", "10", {"Doctor Strange"});
        XSeriesInfo doctorWho;
        doctorWho.name = QStringLiteral("Doctor Who");
        doctorWho.genre = QStringLiteral("Sci-Fi");
        doctorWho.plot = QStringLiteral("A time traveller");
        globals->p.seriesStreams[QStringLiteral("Alpha")][QStringLiteral("20")].push_back(doctorWho);
        // The keys equal the epgChannelId that addChannels() derives, which is how a channel finds
        // its programmes. At kNow the first History programme is an hour past, the second is
        // running and the third starts in exactly a day.
        guide.programmes[QStringLiteral("history")] = {programme("Doctors Yesterday", -7200, -3600),
                                                       programme("Doctors Today", -600, 1200),
                                                       programme("Doctors Tomorrow", 86400, 90000)};
        guide.programmes[QStringLiteral("sky news")] = {programme("Morning Briefing", -600, 1200),
                                                        programme("News at Ten", 3600, 5400)};
    }

    // Channels get ids from 1 in each category, so both sources share them; the guide id is the lower-cased name.
    void addChannels(const char* source, const char* category, std::initializer_list<const char*> names)
    {
        const QString sourceName = QString::fromUtf8(source);
        const QString categoryId = QString::fromUtf8(category);
        globals->p.cats[sourceName][categoryId].categoryId = categoryId;
        // Appends to whatever the category already holds, and announces nothing: cached results
        // stay as they are until a test calls one of the notify methods on the caches.
        std::vector<XChannel>& list = globals->p.chans[sourceName][categoryId];
        for (const char* name : names) {
            XChannel channel;
            channel.name = QString::fromUtf8(name);
            // The size is read before the push, so the first channel gets 1, and a later call for
            // the same category goes on from the last id.
            channel.streamId = static_cast<qint64>(list.size()) + 1;
            channel.epgChannelId = channel.name.toLower();
            channel.categoryId = categoryId;
            list.push_back(channel);
        }
    }
    void addMovies(const char* source, const char* category, std::initializer_list<const char*> names)
    {
        std::vector<XStream>& list = globals->p.vodStreams[QString::fromUtf8(source)][QString::fromUtf8(category)];
        for (const char* name : names) {
            XStream movie;
            movie.name = QString::fromUtf8(name);
            // Counted from 1 as for channels, but movie ids are strings where channel ids are
            // integers.
            movie.streamId = QString::number(list.size() + 1);
            list.push_back(movie);
        }
    }

    // The declaration order matters: the monitor takes the log, and the caches take the monitor,
    // so each must be constructed before its user and destroyed after it.
    Logger monitorLog{clock};
    MemoryMonitor monitor{clock, monitorLog, [] {
                              return std::int64_t{0};
                          }};
    SearchWindowCaches caches{clock, monitor};
    FakeGuide guide{clock};
};

// "# title" for a header; "kind source/name" for a result, with the programme's title after ": ".
inline QStringList describe(const std::vector<XChannelSearch>& rows)
{
    QStringList out;
    for (const XChannelSearch& row : rows) {
        // There is no default, which lets a compiler warn about a kind missing here. A row of such
        // a kind would add no string to the output.
        switch (row.kind) {
            case SearchRowKind::header:
                out << QStringLiteral("# ") + row.category;
                break;
            case SearchRowKind::channel:
                out << QStringLiteral("channel ") + row.providerName + u'/' + row.name();
                break;
            // A programme row must carry its program, which is dereferenced without a check; the
            // same holds for plex in a plex row.
            case SearchRowKind::programme:
                out << QStringLiteral("programme ") + row.providerName + u'/' + row.name() + QStringLiteral(": ") +
                           row.program->title;
                break;
            case SearchRowKind::movie:
                out << QStringLiteral("movie ") + row.providerName + u'/' + row.name();
                break;
            case SearchRowKind::series:
                out << QStringLiteral("series ") + row.providerName + u'/' + row.name();
                break;
            case SearchRowKind::plex:
                out << QStringLiteral("plex ") + row.providerName + u'/' + row.plex->item.title;
                break;
        }
    }
    return out;
}

inline QStringList texts(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* line : lines)
        out << QString::fromUtf8(line);
    return out;
}

}  // namespace korvid::test
