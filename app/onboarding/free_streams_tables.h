#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace korvid::onboarding {

// A country of the built-in countries table.
struct CountryInfo {
    QString code;           // upper case
    QString name;           // English short name
    QStringList languages;  // lower-case ISO 639-3 codes, table order, no repeats
    bool operator==(const CountryInfo&) const = default;
};

// The free-streams reference tables: the 250 countries with their languages (built in) and the ISO 639-3 language
// names (Debian's iso-codes, a resource of the program). Made once per window and only read afterwards.
class FreeStreamsTables {
public:
    // Throws std::runtime_error "Failed to parse embedded languages JSON: <error>" when the resource is unusable.
    FreeStreamsTables();

    // The table's row for an upper- or lower-case code. GB and UK are one country: either finds "United Kingdom".
    [[nodiscard]] std::optional<CountryInfo> country(const QString& code) const;
    // The language's reference name; "English" for "eng", "Unknown" for "", else the code upper-cased when the
    // table lacks it.
    [[nodiscard]] QString languageName(const QString& code) const;

    // ISO 639-1 to ISO 639-3 for the 41 user languages the free streams know; "" otherwise.
    [[nodiscard]] static QString threeLetterLanguage(const QString& twoLetter);
    // The countries whose playlists lead a language's section, first to last; empty for most languages.
    [[nodiscard]] static QStringList priorityCountries(const QString& language);
    // The display name of a streaming service's variant word ("pluto" -> "Pluto TV"); "" when not one.
    [[nodiscard]] static QString serviceName(const QString& lowerWord);
    // The code under which GB and UK meet ("UK" -> "GB"); other codes upper-cased as they are.
    [[nodiscard]] static QString canonicalCountry(const QString& code);

private:
    QHash<QString, CountryInfo> _countries;  // by canonical code
    QHash<QString, QString> _languageNames;  // lower-case code -> name
};

}  // namespace korvid::onboarding
