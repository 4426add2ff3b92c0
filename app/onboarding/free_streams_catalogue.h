#pragma once

#include "app/onboarding/free_streams_tables.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace korvid::onboarding {

// One playlist file of the free-streams index. Built once per load and only read afterwards.
struct FreeStreamsPlaylist {
    QString id;           // the file name as listed; the key of the index
    QString fileName;     // the same
    QString countryCode;  // the two or three letters the file name starts with, upper case
    QString countryName;
    QString label;        // "<country>" or "<country> • <variant>"
    QString downloadUrl;  // identifies the playlist in the source registry
    QStringList languages;

    [[nodiscard]] QString providerDisplayName() const { return QStringLiteral("Free Streams - ") + label; }
    bool operator==(const FreeStreamsPlaylist&) const = default;
};

// A playlist as listed within one of its languages.
struct PlaylistView {
    std::shared_ptr<const FreeStreamsPlaylist> playlist;
    QString languageCode;
    QString languageName;
};

struct LanguageSection {
    QString code;
    QString name;
    std::vector<PlaylistView> playlists;
};

struct FreeStreamsResult {
    std::vector<LanguageSection> sections;  // recommended languages first, then by name
    std::vector<PlaylistView> recommended;
    std::optional<CountryInfo> country;  // the user's
    QStringList recommendedLanguages;    // display names, in recommendation order
};

// A locale as language and country codes ("en", "US"); either may be empty.
struct LocaleCodes {
    QString language;
    QString country;
    bool operator==(const LocaleCodes&) const = default;
};

// One usable element of the index listing.
struct ListingFile {
    QString name;
    QString downloadUrl;
};

// The playlist a listed file name stands for ("us_pluto.m3u" -> United States • Pluto TV); none when the name does
// not end in ".m3u" or does not begin with two letters.
[[nodiscard]] std::optional<FreeStreamsPlaylist> playlistFromFile(const ListingFile& file,
                                                                  const FreeStreamsTables& tables);
// Variant words joined with " • ", each stripped to letters, digits and "-" and given its display form.
[[nodiscard]] QString formatVariantLabel(const QStringList& words);
[[nodiscard]] QString capitalizeVariant(const QString& word);

// The given locale when it names a country, else the platform's when it does, else English in the United States.
[[nodiscard]] LocaleCodes resolveLocale(const LocaleCodes& given, const LocaleCodes& platform);
// The user's language (when known), then the languages of the user's country, else English alone.
[[nodiscard]] QStringList recommendedLanguageCodes(const LocaleCodes& resolved, const FreeStreamsTables& tables);

// A fixed text hash (FNV-1a over UTF-16 units): the same in every run and process.
[[nodiscard]] quint32 stableTextHash(const QString& text);

// Groups the playlists (listing order, one per id) by language, orders each section for the user's country and
// picks the recommended list.
[[nodiscard]] FreeStreamsResult buildFreeStreamsCatalogue(const std::vector<FreeStreamsPlaylist>& playlists,
                                                          const LocaleCodes& resolved, const FreeStreamsTables& tables);

}  // namespace korvid::onboarding
