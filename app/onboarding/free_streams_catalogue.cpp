/*
 * Turns a listing of playlist files into language sections and a recommended list. Country and
 * variant are read from each file name, and the user's locale decides what comes first. The
 * catalogue files each playlist under each of its languages, sorts inside the sections, picks the
 * recommendations from them and only then reorders the sections. That order matters: the
 * recommendations copy the sorted order and find sections by position.
 */
#include "app/onboarding/free_streams_catalogue.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace korvid::onboarding {

namespace {

const QString kSeparator = QStringLiteral(" • ");

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool keepsInVariant(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'-';
}

QString countryCodeOf(const QString& base)
{
    // Three letters are tried before two: "usa_x" gives "USA", and "us_x" gives "US" because its
    // third character is no letter. A name that starts with fewer than two letters gives no code.
    if (base.size() >= 3 && isAsciiLetter(base[0]) && isAsciiLetter(base[1]) && isAsciiLetter(base[2]))
        return base.left(3).toUpper();
    if (base.size() >= 2 && isAsciiLetter(base[0]) && isAsciiLetter(base[1]))
        return base.left(2).toUpper();
    return {};
}

QString capitalizeWord(const QString& word)
{
    // Short words are taken for abbreviations: "bbc" becomes "BBC", "pluto" becomes "Pluto".
    if (word.size() <= 3)
        return word.toUpper();
    return word.left(1).toUpper() + word.mid(1);
}

// Lower first. Countries of the user come first, then the language's own order, then the rest in a fixed,
// non-alphabetical order; the hash is unsigned and added to a wider type, so no value overflows.
qint64 priorityForCountry(const QString& countryCode, const QString& userCountry, const QStringList& priority,
                          const QString& countryName)
{
    const QString code = FreeStreamsTables::canonicalCountry(countryCode);
    if (code == userCountry)
        return -100;
    const qsizetype at = priority.indexOf(code);
    if (at >= 0)
        return at;
    // The offset places unlisted countries after the listed ones, whose keys are small list
    // positions.
    return 1000 + static_cast<qint64>(stableTextHash(countryName));
}

void sortViews(std::vector<PlaylistView>& views, const QString& language, const QString& userCountry)
{
    // Both sides of the comparison are brought to the canonical code, so two spellings of one
    // country match.
    QStringList priority = FreeStreamsTables::priorityCountries(language);
    for (QString& code : priority)
        code = FreeStreamsTables::canonicalCountry(code);
    // Keys are computed once per view, so the comparator does not hash names again and again.
    std::vector<qint64> keys(views.size());
    for (std::size_t i = 0; i < views.size(); ++i) {
        const FreeStreamsPlaylist& p = *views[i].playlist;
        keys[i] = priorityForCountry(p.countryCode, userCountry, priority, p.countryName);
    }
    std::vector<std::size_t> order(views.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions instead of views, because `keys` is indexed by the original place. Equal
    // keys fall back to country name, then label, and the stable sort keeps the input order for
    // full ties.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a] != keys[b])
            return keys[a] < keys[b];
        const FreeStreamsPlaylist& pa = *views[a].playlist;
        const FreeStreamsPlaylist& pb = *views[b].playlist;
        if (const int byName = QString::compare(pa.countryName, pb.countryName); byName != 0)
            return byName < 0;
        return QString::compare(pa.label, pb.label) < 0;
    });
    std::vector<PlaylistView> sorted;
    sorted.reserve(views.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(views[i]));
    views = std::move(sorted);
}

}  // namespace

quint32 stableTextHash(const QString& text)
{
    // Uses no random seed, so a text gives the same hash, and the list the same order, on every
    // run. The multiplication wraps at 32 bits, which is well defined for unsigned values.
    quint32 hash = 2166136261U;
    for (QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619U;
    }
    return hash;
}

QString capitalizeVariant(const QString& word)
{
    const QString lower = word.toLower();
    // Known service names win over the suffix rules. Otherwise "sporttv" becomes "Sport TV" and
    // "foxhd" becomes "FOX HD"; a bare "tv" is too short for the suffix rule and becomes "TV".
    if (QString service = FreeStreamsTables::serviceName(lower); !service.isEmpty())
        return service;
    if (lower.size() > 2 && lower.endsWith(u"tv"))
        return capitalizeWord(lower.chopped(2)) + QStringLiteral(" TV");
    if (lower.size() > 2 && lower.endsWith(u"hd"))
        return capitalizeWord(lower.chopped(2)) + QStringLiteral(" HD");
    return capitalizeWord(lower);
}

QString formatVariantLabel(const QStringList& words)
{
    QStringList parts;
    for (const QString& word : words) {
        QString kept;
        for (QChar c : word) {
            if (keepsInVariant(c))
                kept.append(c);
        }
        // Words with no usable character left are skipped, so no separator stands beside an empty
        // part.
        if (!kept.isEmpty())
            parts.append(capitalizeVariant(kept));
    }
    return parts.join(kSeparator);
}

std::optional<FreeStreamsPlaylist> playlistFromFile(const ListingFile& file, const FreeStreamsTables& tables)
{
    if (!file.name.toLower().endsWith(u".m3u"))
        return std::nullopt;
    const QString base = file.name.chopped(4);
    const QString code = countryCodeOf(base);
    if (code.isEmpty())
        return std::nullopt;
    const std::optional<CountryInfo> row = tables.country(code);
    // A country missing from the table still gets a playlist, with its code as the name and
    // English as the language.
    const CountryInfo country = row ? *row : CountryInfo{code, code, {QStringLiteral("eng")}};

    QStringList words = base.split(u'_');
    // The first word holds the country code. split returns at least one part even without an
    // underscore, so there is something to remove.
    words.removeFirst();
    QString variant = formatVariantLabel(words);
    while (!variant.isEmpty() && variant.back().isSpace())
        variant.chop(1);

    FreeStreamsPlaylist playlist;
    playlist.id = file.name;
    playlist.fileName = file.name;
    playlist.countryCode = code;
    playlist.countryName = country.name.isEmpty() ? code : country.name;
    playlist.label = variant.isEmpty() ? playlist.countryName : playlist.countryName + kSeparator + variant;
    playlist.downloadUrl = file.downloadUrl;
    // At least one language is needed: a playlist without any would land in no section.
    playlist.languages = country.languages.isEmpty() ? QStringList{QStringLiteral("eng")} : country.languages;
    return playlist;
}

LocaleCodes resolveLocale(const LocaleCodes& given, const LocaleCodes& platform)
{
    // The country alone decides, and a locale is taken whole: a given language without a country
    // is passed over, not combined with the platform's country.
    if (!given.country.isEmpty())
        return given;
    if (!platform.country.isEmpty())
        return platform;
    return {QStringLiteral("en"), QStringLiteral("US")};
}

QStringList recommendedLanguageCodes(const LocaleCodes& resolved, const FreeStreamsTables& tables)
{
    QStringList codes;
    // The user's own language leads, then the country's others without repeats: own "eng" and a
    // country with "fra" and "eng" give eng, fra.
    if (QString own = FreeStreamsTables::threeLetterLanguage(resolved.language); !own.isEmpty())
        codes.append(own);
    if (const std::optional<CountryInfo> country = tables.country(resolved.country)) {
        for (const QString& language : country->languages) {
            if (!codes.contains(language))
                codes.append(language);
        }
    }
    if (codes.isEmpty())
        codes.append(QStringLiteral("eng"));
    return codes;
}

FreeStreamsResult buildFreeStreamsCatalogue(const std::vector<FreeStreamsPlaylist>& playlists,
                                            const LocaleCodes& resolved, const FreeStreamsTables& tables)
{
    const QString userCountry = FreeStreamsTables::canonicalCountry(resolved.country);
    std::vector<LanguageSection> sections;
    // Maps a language to its position in `sections`; a position stays valid when the vector grows,
    // a pointer would not.
    QHash<QString, std::size_t> sectionOf;
    for (const FreeStreamsPlaylist& playlist : playlists) {
        // One copy of the playlist is shared by its views in all sections.
        auto shared = std::make_shared<const FreeStreamsPlaylist>(playlist);
        for (const QString& language : playlist.languages) {
            auto it = sectionOf.constFind(language);
            if (it == sectionOf.constEnd()) {
                // The size before push_back is the index the new section is about to get.
                it = sectionOf.insert(language, sections.size());
                sections.push_back({language, tables.languageName(language), {}});
            }
            sections[*it].playlists.push_back({shared, language, sections[*it].name});
        }
    }
    for (LanguageSection& section : sections)
        sortViews(section.playlists, section.code, userCountry);

    FreeStreamsResult result;
    const QStringList recommended = recommendedLanguageCodes(resolved, tables);
    QHash<QString, bool> listed;
    for (const QString& language : recommended) {
        // The name is listed even when no playlist has that language.
        result.recommendedLanguages.append(tables.languageName(language));
        const auto it = sectionOf.constFind(language);
        if (it == sectionOf.constEnd())
            continue;
        for (const PlaylistView& view : sections[*it].playlists) {
            // A playlist in several recommended languages appears once, under the earliest of
            // them.
            if (!listed.contains(view.playlist->id)) {
                listed.insert(view.playlist->id, true);
                result.recommended.push_back(view);
            }
        }
    }

    // Positions in `sectionOf` no longer match after this, so it must come last. Recommended
    // languages lead in their own order and the rest follow by name: with eng and spa recommended,
    // fra, spa, eng becomes eng, spa, fra.
    std::stable_sort(sections.begin(), sections.end(), [&](const LanguageSection& a, const LanguageSection& b) {
        const qsizetype ra = recommended.indexOf(a.code);
        const qsizetype rb = recommended.indexOf(b.code);
        if ((ra >= 0) != (rb >= 0))
            return ra >= 0;
        if (ra >= 0)
            return ra < rb;
        return QString::compare(a.name, b.name) < 0;
    });
    result.sections = std::move(sections);
    result.country = tables.country(userCountry);
    return result;
}

}  // namespace korvid::onboarding
