/*
 * Turns JSON replies into typed library records. PlexItem::fromJson descends into PlexMedia and
 * that into PlexMediaPart, so a member of the wrong kind deep inside a stream throws TypeError out
 * of the whole item. Fields read with text become an empty string when absent, while the optional
 * ones keep absence apart from emptiness.
 */
#include "app/plex_client/plex_library.h"

#include "app/plex_client/plex_json.h"

#include <array>

namespace korvid::plex {

using namespace plex_json;

namespace {

// Members the readers check for their kind without keeping them: a reply that breaks them is not what it claims.
void checkTexts(const Json& json, std::initializer_list<const char*> names)
{
    // Called only for its throw: an absent or null member passes, and the text itself is
    // discarded.
    for (const char* name : names)
        (void)textOrAbsent(json, name);
}

}  // namespace

PlexLibrarySection PlexLibrarySection::fromJson(const Json& json)
{
    // {"id":3} gives the id "3" and leaves the optional key absent, since that field does not fall
    // back to another name.
    return PlexLibrarySection{text(firstMember(json, {"key", "id"})),
                              text(firstMember(json, {"title", "name"})),
                              text(member(json, "type")),
                              textOrAbsent(json, "key"),
                              textOrAbsent(json, "agent"),
                              textOrAbsent(json, "language")};
}

PlexItemType plexItemTypeFrom(const std::optional<QString>& text)
{
    static constexpr std::array<std::pair<const char16_t*, PlexItemType>, 9> kNames{{
        {u"movie", PlexItemType::movie},
        {u"show", PlexItemType::show},
        {u"season", PlexItemType::season},
        {u"episode", PlexItemType::episode},
        {u"album", PlexItemType::album},
        {u"track", PlexItemType::track},
        {u"artist", PlexItemType::artist},
        {u"photo", PlexItemType::photo},
        {u"collection", PlexItemType::collection},
    }};
    if (text) {
        for (const auto& [name, type] : kNames) {
            if (*text == QStringView(name))
                return type;
        }
    }
    // A type outside the table is not an error, so the item that carries it is still read.
    return PlexItemType::unknown;
}

PlexMediaPart PlexMediaPart::fromJson(const Json& json)
{
    checkTexts(json, {"file", "container"});
    // Streams are checked but not stored; the key is all that a part keeps.
    for (const Json& stream : childList(json, "Stream"))
        checkTexts(stream, {"codec", "language"});
    return PlexMediaPart{textOrAbsent(json, "key")};
}

PlexMedia PlexMedia::fromJson(const Json& json)
{
    checkTexts(json, {"container", "audioCodec", "videoCodec"});
    PlexMedia media;
    for (const Json& part : childList(json, "Part"))
        media.parts.push_back(PlexMediaPart::fromJson(part));
    return media;
}

bool PlexItem::hasResume() const
{
    // The division drops the rest of a second: 10999 ms gives 10 and does not count, 11000 ms
    // gives 11 and does. An absent offset is false before it is dereferenced.
    return viewOffsetMs && *viewOffsetMs / 1000 > 10;
}

std::optional<PlexMediaPart> PlexItem::primaryPart() const
{
    for (const PlexMedia& entry : media) {
        // Entries without parts are skipped, so a first entry with an empty list does not hide a
        // playable second one.
        if (!entry.parts.empty())
            return entry.parts.front();
    }
    return std::nullopt;
}

PlexItem PlexItem::fromJson(const Json& json, std::shared_ptr<const PlexServer> from)
{
    checkTexts(json, {"guid"});
    PlexItem item;
    // The key may arrive as a number or a text; 1234 and "1234" give the same string.
    item.ratingKey = text(firstMember(json, {"ratingKey", "rating_key"}));
    item.key = text(member(json, "key"));
    item.title = text(member(json, "title"));
    item.type = plexItemTypeFrom(textOrAbsent(json, "type"));
    // The item shares ownership, so the server record lives at least as long as an item that
    // points to it.
    item.server = std::move(from);
    for (const Json& media : childList(json, "Media"))
        item.media.push_back(PlexMedia::fromJson(media));
    item.summary = textOrAbsent(json, "summary");
    item.index = integer(member(json, "index"));
    item.parentIndex = integer(member(json, "parentIndex"));
    item.durationMs = integer(member(json, "duration"));
    item.thumb = textOrAbsent(json, "thumb");
    item.parentTitle = textOrAbsent(json, "parentTitle");
    item.grandparentTitle = textOrAbsent(json, "grandparentTitle");
    // Tested before text is called, because text would turn an absent member into an empty string
    // and the optional would then look filled.
    if (const Json* show = member(json, "grandparentRatingKey"))
        item.grandparentRatingKey = text(show);
    if (const Json* section = member(json, "librarySectionID"))
        item.librarySectionID = text(section);
    item.year = integer(member(json, "year"));
    item.originallyAvailableAt = date(member(json, "originallyAvailableAt"));
    item.addedAt = date(member(json, "addedAt"));
    item.viewOffsetMs = integer(member(json, "viewOffset"));
    item.viewCount = integer(member(json, "viewCount"));
    item.art = textOrAbsent(json, "art");
    // The first name present wins even when its value does not convert:
    // {"SearchScore":"x","score":5} gives none, not 5.
    item.searchScore = integer(firstMember(json, {"SearchScore", "searchScore", "score"}));
    return item;
}

PlexGenre PlexGenre::fromJson(const Json& json)
{
    // Reads with text alone, so a numeric key is kept as its decimal text and a value that is not
    // an object gives two empty strings.
    return PlexGenre{text(member(json, "key")), text(firstMember(json, {"tag", "title", "label"}))};
}

}  // namespace korvid::plex
