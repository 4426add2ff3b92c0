/*
 * Holds the fixed country, language and service tables and answers lookups in them. The
 * constructor reads the language names from an embedded JSON resource and then turns the country
 * literals into a hash, so an object exists only when both are filled. Country codes pass through
 * canonicalCountry both when stored and when looked up, which is what lets two spellings meet in
 * one row. The static lookups need no object: they scan small literal arrays through one shared
 * helper, which compares exactly and leaves any lower-casing to its caller.
 */
#include "app/onboarding/free_streams_tables.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>
#include <stdexcept>

namespace korvid::onboarding {

namespace {

// One country as compile-time literals, which the constructor converts to a CountryInfo. The array
// below states its size, so a new row needs that number raised too: too many rows do not compile,
// while too few leave null pointers at the end.
struct CountryRow {
    const char16_t* code;
    const char16_t* name;
    const char16_t* languages;  // space-separated
};

// English short names; the United Kingdom is "UK" and Kosovo "XK".
constexpr std::array<CountryRow, 250> kCountries{{
    {u"AF", u"Afghanistan", u"pus prd tuk"},
    {u"AX", u"Aland", u"swe"},
    {u"AL", u"Albania", u"sqi"},
    {u"DZ", u"Algeria", u"ara"},
    {u"AS", u"American Samoa", u"eng smo"},
    {u"AD", u"Andorra", u"cat"},
    {u"AO", u"Angola", u"por"},
    {u"AI", u"Anguilla", u"eng"},
    {u"AQ", u"Antarctica", u"eng"},
    {u"AG", u"Antigua and Barbuda", u"eng"},
    {u"AR", u"Argentina", u"grn spa"},
    {u"AM", u"Armenia", u"hye"},
    {u"AW", u"Aruba", u"nld pap"},
    {u"AU", u"Australia", u"eng"},
    {u"AT", u"Austria", u"deu"},
    {u"AZ", u"Azerbaijan", u"aze rus"},
    {u"BS", u"Bahamas", u"eng"},
    {u"BH", u"Bahrain", u"ara"},
    {u"BD", u"Bangladesh", u"ben"},
    {u"BB", u"Barbados", u"eng"},
    {u"BY", u"Belarus", u"bel rus"},
    {u"BE", u"Belgium", u"deu fra nld"},
    {u"BZ", u"Belize", u"bjz eng spa"},
    {u"BJ", u"Benin", u"fra"},
    {u"BM", u"Bermuda", u"eng"},
    {u"BT", u"Bhutan", u"dzo"},
    {u"BO", u"Bolivia", u"aym grn que spa"},
    {u"BQ", u"Bonaire", u"eng nld pap"},
    {u"BA", u"Bosnia and Herzegovina", u"bos hrv srp"},
    {u"BW", u"Botswana", u"eng tsn"},
    {u"BV", u"Bouvet Island", u"nor"},
    {u"BR", u"Brazil", u"por"},
    {u"IO", u"British Indian Ocean Territory", u"eng"},
    {u"VG", u"British Virgin Islands", u"eng"},
    {u"BN", u"Brunei", u"msa"},
    {u"BG", u"Bulgaria", u"bul"},
    {u"BF", u"Burkina Faso", u"fra"},
    {u"BI", u"Burundi", u"fra run"},
    {u"KH", u"Cambodia", u"khm"},
    {u"CM", u"Cameroon", u"eng fra"},
    {u"CA", u"Canada", u"eng fra"},
    {u"CV", u"Cape Verde", u"por"},
    {u"KY", u"Cayman Islands", u"eng"},
    {u"CF", u"Central African Republic", u"fra sag"},
    {u"TD", u"Chad", u"ara fra"},
    {u"CL", u"Chile", u"spa"},
    {u"CN", u"China", u"zho"},
    {u"CX", u"Christmas Island", u"eng"},
    {u"CC", u"Cocos (Keeling) Islands", u"eng"},
    {u"CO", u"Colombia", u"spa"},
    {u"KM", u"Comoros", u"ara fra zdj"},
    {u"CK", u"Cook Islands", u"eng rar"},
    {u"CR", u"Costa Rica", u"spa"},
    {u"HR", u"Croatia", u"hrv"},
    {u"CU", u"Cuba", u"spa"},
    {u"CW", u"Curacao", u"eng nld pap"},
    {u"CY", u"Cyprus", u"ell tur"},
    {u"CZ", u"Czech Republic", u"ces slk"},
    {u"CD", u"Democratic Republic of the Congo", u"fra kon lin lua swa"},
    {u"DK", u"Denmark", u"dan"},
    {u"DJ", u"Djibouti", u"ara fra"},
    {u"DM", u"Dominica", u"eng"},
    {u"DO", u"Dominican Republic", u"spa"},
    {u"TL", u"East Timor", u"por tet"},
    {u"EC", u"Ecuador", u"spa"},
    {u"EG", u"Egypt", u"ara"},
    {u"SV", u"El Salvador", u"spa"},
    {u"GQ", u"Equatorial Guinea", u"fra por spa"},
    {u"ER", u"Eritrea", u"ara eng tir"},
    {u"EE", u"Estonia", u"est"},
    {u"ET", u"Ethiopia", u"amh"},
    {u"FK", u"Falkland Islands", u"eng"},
    {u"FO", u"Faroe Islands", u"dan fao"},
    {u"FJ", u"Fiji", u"eng fij hif"},
    {u"FI", u"Finland", u"fin swe"},
    {u"FR", u"France", u"fra"},
    {u"GF", u"French Guiana", u"fra"},
    {u"PF", u"French Polynesia", u"fra"},
    {u"TF", u"French Southern Territories", u"fra"},
    {u"GA", u"Gabon", u"fra"},
    {u"GM", u"Gambia", u"eng"},
    {u"GE", u"Georgia", u"kat"},
    {u"DE", u"Germany", u"deu"},
    {u"GH", u"Ghana", u"eng"},
    {u"GI", u"Gibraltar", u"eng"},
    {u"GR", u"Greece", u"ell"},
    {u"GL", u"Greenland", u"kal"},
    {u"GD", u"Grenada", u"eng"},
    {u"GP", u"Guadeloupe", u"fra"},
    {u"GU", u"Guam", u"cha eng spa"},
    {u"GT", u"Guatemala", u"spa"},
    {u"GG", u"Guernsey", u"eng fra nfr"},
    {u"GN", u"Guinea", u"fra"},
    {u"GW", u"Guinea-Bissau", u"por pov"},
    {u"GY", u"Guyana", u"eng"},
    {u"HT", u"Haiti", u"fra hat"},
    {u"HM", u"Heard Island and McDonald Islands", u"eng"},
    {u"HN", u"Honduras", u"spa"},
    {u"HK", u"Hong Kong", u"eng zho"},
    {u"HU", u"Hungary", u"hun"},
    {u"IS", u"Iceland", u"isl"},
    {u"IN", u"India", u"eng hin tam"},
    {u"ID", u"Indonesia", u"ind"},
    {u"IR", u"Iran", u"fas"},
    {u"IQ", u"Iraq", u"ara arc ckb"},
    {u"IE", u"Ireland", u"eng gle"},
    {u"IM", u"Isle of Man", u"eng glv"},
    {u"IL", u"Israel", u"ara heb"},
    {u"IT", u"Italy", u"ita"},
    {u"CI", u"Ivory Coast", u"fra"},
    {u"JM", u"Jamaica", u"eng jam"},
    {u"JP", u"Japan", u"jpn"},
    {u"JE", u"Jersey", u"eng fra nrf"},
    {u"JO", u"Jordan", u"ara"},
    {u"KZ", u"Kazakhstan", u"kaz rus"},
    {u"KE", u"Kenya", u"eng swa"},
    {u"KI", u"Kiribati", u"eng gil"},
    {u"XK", u"Kosovo", u"sqi srp"},
    {u"KW", u"Kuwait", u"ara"},
    {u"KG", u"Kyrgyzstan", u"kir rus"},
    {u"LA", u"Laos", u"lao"},
    {u"LV", u"Latvia", u"lav"},
    {u"LB", u"Lebanon", u"ara fra"},
    {u"LS", u"Lesotho", u"eng sot"},
    {u"LR", u"Liberia", u"eng"},
    {u"LY", u"Libya", u"ara"},
    {u"LI", u"Liechtenstein", u"deu"},
    {u"LT", u"Lithuania", u"lit"},
    {u"LU", u"Luxembourg", u"deu fra ltz"},
    {u"MO", u"Macao", u"por zho"},
    {u"MG", u"Madagascar", u"fra mlg"},
    {u"MW", u"Malawi", u"eng nya"},
    {u"MY", u"Malaysia", u"eng msa"},
    {u"MV", u"Maldives", u"div"},
    {u"ML", u"Mali", u"fra"},
    {u"MT", u"Malta", u"eng mlt"},
    {u"MH", u"Marshall Islands", u"eng mah"},
    {u"MQ", u"Martinique", u"fra"},
    {u"MR", u"Mauritania", u"ara"},
    {u"MU", u"Mauritius", u"eng fra mfe"},
    {u"YT", u"Mayotte", u"fra"},
    {u"MX", u"Mexico", u"spa"},
    {u"FM", u"Micronesia", u"eng"},
    {u"MD", u"Moldova", u"ron"},
    {u"MC", u"Monaco", u"fra"},
    {u"MN", u"Mongolia", u"mon"},
    {u"ME", u"Montenegro", u"cnr srp bos sqi hrv"},
    {u"MS", u"Montserrat", u"eng"},
    {u"MA", u"Morocco", u"ara zgh"},
    {u"MZ", u"Mozambique", u"por"},
    {u"MM", u"Myanmar", u"mya"},
    {u"NA", u"Namibia", u"afr deu eng her hgm kwn loz ndo tsn"},
    {u"NR", u"Nauru", u"eng nau"},
    {u"NP", u"Nepal", u"nep"},
    {u"NL", u"Netherlands", u"nld"},
    {u"NC", u"New Caledonia", u"fra"},
    {u"NZ", u"New Zealand", u"eng mri nzs"},
    {u"NI", u"Nicaragua", u"spa"},
    {u"NE", u"Niger", u"fra"},
    {u"NG", u"Nigeria", u"eng"},
    {u"NU", u"Niue", u"eng niu"},
    {u"NF", u"Norfolk Island", u"eng pih"},
    {u"KP", u"North Korea", u"kor"},
    {u"MK", u"North Macedonia", u"mkd"},
    {u"MP", u"Northern Mariana Islands", u"cal cha eng"},
    {u"NO", u"Norway", u"nor"},
    {u"OM", u"Oman", u"ara"},
    {u"PK", u"Pakistan", u"eng urd"},
    {u"PW", u"Palau", u"eng pau"},
    {u"PS", u"Palestine", u"ara"},
    {u"PA", u"Panama", u"spa"},
    {u"PG", u"Papua New Guinea", u"eng hmo tpi"},
    {u"PY", u"Paraguay", u"grn spa"},
    {u"PE", u"Peru", u"aym que spa"},
    {u"PH", u"Philippines", u"eng fil"},
    {u"PN", u"Pitcairn Islands", u"eng"},
    {u"PL", u"Poland", u"pol"},
    {u"PT", u"Portugal", u"por"},
    {u"PR", u"Puerto Rico", u"eng spa"},
    {u"QA", u"Qatar", u"ara"},
    {u"CG", u"Republic of the Congo", u"fra kon lin"},
    {u"RO", u"Romania", u"ron"},
    {u"RU", u"Russia", u"rus"},
    {u"RW", u"Rwanda", u"eng fra kin"},
    {u"RE", u"Reunion", u"fra"},
    {u"BL", u"Saint Barthélemy", u"fra"},
    {u"SH", u"Saint Helena", u"eng"},
    {u"KN", u"Saint Kitts and Nevis", u"eng"},
    {u"LC", u"Saint Lucia", u"eng"},
    {u"MF", u"Saint Martin", u"fra"},
    {u"PM", u"Saint Pierre and Miquelon", u"fra"},
    {u"VC", u"Saint Vincent and the Grenadines", u"eng"},
    {u"WS", u"Samoa", u"eng smo"},
    {u"SM", u"San Marino", u"ita"},
    {u"SA", u"Saudi Arabia", u"ara"},
    {u"SN", u"Senegal", u"fra"},
    {u"RS", u"Serbia", u"srp"},
    {u"SC", u"Seychelles", u"crs eng fra"},
    {u"SL", u"Sierra Leone", u"eng"},
    {u"SG", u"Singapore", u"eng msa zho tam"},
    {u"SX", u"Sint Maarten", u"eng fra nld"},
    {u"SK", u"Slovakia", u"slk ces"},
    {u"SI", u"Slovenia", u"slv"},
    {u"SB", u"Solomon Islands", u"eng"},
    {u"SO", u"Somalia", u"ara som"},
    {u"ZA", u"South Africa", u"afr eng nbl nso sot ssw tsn tso ven xho zul"},
    {u"GS", u"South Georgia and the South Sandwich Islands", u"eng"},
    {u"KR", u"South Korea", u"kor"},
    {u"SS", u"South Sudan", u"eng"},
    {u"ES", u"Spain", u"spa cat eus glg"},
    {u"LK", u"Sri Lanka", u"sin tam"},
    {u"SD", u"Sudan", u"ara eng"},
    {u"SR", u"Suriname", u"nld"},
    {u"SJ", u"Svalbard and Jan Mayen", u"nor"},
    {u"SZ", u"Swaziland", u"eng ssw"},
    {u"SE", u"Sweden", u"swe"},
    {u"CH", u"Switzerland", u"deu fra ita"},
    {u"SY", u"Syria", u"ara"},
    {u"ST", u"Sao Tome and Principe", u"por"},
    {u"TW", u"Taiwan", u"zho"},
    {u"TJ", u"Tajikistan", u"rus tgk"},
    {u"TZ", u"Tanzania", u"eng swa"},
    {u"TH", u"Thailand", u"tha"},
    {u"TG", u"Togo", u"fra"},
    {u"TK", u"Tokelau", u"eng smo tkl"},
    {u"TO", u"Tonga", u"eng ton"},
    {u"TT", u"Trinidad and Tobago", u"eng"},
    {u"TN", u"Tunisia", u"ara"},
    {u"TR", u"Turkiye", u"tur"},
    {u"TM", u"Turkmenistan", u"rus tuk"},
    {u"TC", u"Turks and Caicos Islands", u"eng"},
    {u"TV", u"Tuvalu", u"eng tvl"},
    {u"UM", u"U.S. Minor Outlying Islands", u"eng"},
    {u"VI", u"U.S. Virgin Islands", u"eng"},
    {u"UG", u"Uganda", u"eng swa"},
    {u"UA", u"Ukraine", u"ukr"},
    {u"AE", u"United Arab Emirates", u"ara"},
    {u"UK", u"United Kingdom", u"eng"},
    {u"US", u"United States", u"eng spa"},
    {u"UY", u"Uruguay", u"spa"},
    {u"UZ", u"Uzbekistan", u"rus uzb"},
    {u"VU", u"Vanuatu", u"bis eng fra"},
    {u"VA", u"Vatican City", u"ita lat"},
    {u"VE", u"Venezuela", u"spa"},
    {u"VN", u"Vietnam", u"vie"},
    {u"WF", u"Wallis and Futuna", u"fra"},
    {u"EH", u"Western Sahara", u"zgh mey spa"},
    {u"YE", u"Yemen", u"ara"},
    {u"ZM", u"Zambia", u"eng"},
    {u"ZW", u"Zimbabwe", u"bwg eng kck hio ndc nde nya sna sot toi tsn tso ven xho zib"},
}};

// One row of the three small tables below, which lookUp searches by key. A value may itself be a
// space-separated list, which the caller then splits.
struct Pair {
    const char16_t* key;
    const char16_t* value;
};

// Keys must be lower case, because threeLetterLanguage lowers its argument and lookUp then
// compares exactly. The values use the same three-letter codes as the languages column of
// kCountries.
constexpr std::array<Pair, 41> kTwoToThree{{
    {u"af", u"afr"}, {u"ar", u"ara"}, {u"bg", u"bul"}, {u"bn", u"ben"}, {u"cs", u"ces"}, {u"da", u"dan"},
    {u"de", u"deu"}, {u"el", u"ell"}, {u"en", u"eng"}, {u"es", u"spa"}, {u"et", u"est"}, {u"fa", u"fas"},
    {u"fi", u"fin"}, {u"fr", u"fra"}, {u"he", u"heb"}, {u"hi", u"hin"}, {u"hr", u"hrv"}, {u"hu", u"hun"},
    {u"id", u"ind"}, {u"it", u"ita"}, {u"ja", u"jpn"}, {u"ko", u"kor"}, {u"lt", u"lit"}, {u"lv", u"lav"},
    {u"ms", u"msa"}, {u"nl", u"nld"}, {u"no", u"nor"}, {u"pl", u"pol"}, {u"pt", u"por"}, {u"ro", u"ron"},
    {u"ru", u"rus"}, {u"sk", u"slk"}, {u"sl", u"slv"}, {u"sr", u"srp"}, {u"sv", u"swe"}, {u"th", u"tha"},
    {u"tr", u"tur"}, {u"uk", u"ukr"}, {u"ur", u"urd"}, {u"vi", u"vie"}, {u"zh", u"zho"},
}};

// Keyed by three-letter language code, with the order of the countries being their rank. A country
// may stand under several languages, as US does for both eng and spa. The United Kingdom is
// written GB here but UK in kCountries; canonicalCountry bridges the two, so compare these codes
// with a CountryInfo's code only after passing both through it.
constexpr std::array<Pair, 12> kPriorityCountries{{
    {u"eng", u"US GB CA AU NZ IE"},
    {u"spa", u"US ES MX AR CO CL PE"},
    {u"fra", u"FR CA BE CH LU"},
    {u"por", u"BR PT AO MZ"},
    {u"deu", u"DE AT CH"},
    {u"ita", u"IT SM VA"},
    {u"zho", u"CN TW HK SG"},
    {u"ara", u"SA AE EG MA DZ"},
    {u"rus", u"RU BY KZ UA"},
    {u"hin", u"IN FJ"},
    {u"jpn", u"JP"},
    {u"kor", u"KR"},
}};

// Several spellings share one display name, for example "tubi" and "tubitv" both give "Tubi". Keys
// must be lower case without spaces to match the words looked up.
constexpr std::array<Pair, 13> kServiceNames{{
    {u"plutotv", u"Pluto TV"},
    {u"pluto", u"Pluto TV"},
    {u"samsung", u"Samsung TV Plus"},
    {u"samsungtvplus", u"Samsung TV Plus"},
    {u"roku", u"The Roku Channel"},
    {u"rokuchannel", u"The Roku Channel"},
    {u"stirr", u"Stirr"},
    {u"xumo", u"Xumo Play"},
    {u"xumoplay", u"Xumo Play"},
    {u"tubitv", u"Tubi"},
    {u"tubi", u"Tubi"},
    {u"film", u"FilmRise"},
    {u"filmrise", u"FilmRise"},
}};

// Scans the table from the top and returns the first match, or an empty string when there is none.
// The size is a template parameter so that arrays of 12, 13 and 41 rows can share the code.
template <std::size_t N>
QString lookUp(const std::array<Pair, N>& table, const QString& key)
{
    for (const Pair& pair : table) {
        if (key == QStringView(pair.key))
            return QString::fromUtf16(pair.value);
    }
    // The empty string also serves list tables: split with SkipEmptyParts, it becomes an empty
    // list.
    return {};
}

// Builds the map from lower-case code to name, throwing std::runtime_error when the resource
// cannot be opened, is not valid JSON or yields no usable row. It runs in the constructor's
// initializer list, so each of these failures prevents the tables from being made at all.
QHash<QString, QString> decodeLanguageNames()
{
    QFile file(QStringLiteral(":/korvid/iso_639-3.json"));
    // A path starting with ":/" is read from the resources built into the program, so this fails
    // when the JSON was not built in, not because of the user's disk.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Failed to parse embedded languages JSON: the resource is missing");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("Failed to parse embedded languages JSON: " + error.errorString().toStdString());
    QHash<QString, QString> names;
    // Qt's JSON accessors do not fail on a missing key or a wrong type: they give an empty object
    // or array. A well-formed document of another shape therefore passes the parse check above and
    // is caught by the check for an empty map further down.
    const QJsonArray rows = document.object().value(QStringLiteral("639-3")).toArray();
    names.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        // Lower-cased to match languageName, which lowers the code it is asked for. A missing or
        // non-string field comes out as an empty string.
        const QString code = row.toObject().value(QStringLiteral("alpha_3")).toString().toLower();
        const QString name = row.toObject().value(QStringLiteral("name")).toString();
        // Rows lacking a code or a name are skipped rather than failing the whole load. Should a
        // code occur twice, the later row replaces the earlier one. Since an empty code is never
        // stored, languageName can treat "" as a case of its own.
        if (!code.isEmpty() && !name.isEmpty())
            names.insert(code, name);
    }
    // Without this, a document with no matching rows would load quietly and languageName would
    // show bare codes for nearly everything.
    if (names.isEmpty())
        throw std::runtime_error("Failed to parse embedded languages JSON: no languages");
    return names;
}

}  // namespace

// The language names are decoded first, in the initializer list, so an unusable resource throws
// before any country is converted. The body then fills _countries from the literals.
FreeStreamsTables::FreeStreamsTables() : _languageNames(decodeLanguageNames())
{
    for (const CountryRow& row : kCountries) {
        CountryInfo info{QString::fromUtf16(row.code), QString::fromUtf16(row.name), {}};
        // Belgium's "deu fra nld" becomes a list of three codes in that order. The contains check
        // keeps the first of any repeated code, so the list stays free of duplicates even if a row
        // is edited carelessly.
        for (const QString& language : QString::fromUtf16(row.languages).split(u' ', Qt::SkipEmptyParts)) {
            if (!info.languages.contains(language))
                info.languages.append(language);
        }
        // Only the key is made canonical; the stored info keeps the code from the table. The row
        // "UK" is thus filed under "GB" while its code field still reads "UK", so country("GB")
        // returns an info whose code differs from what was asked.
        _countries.insert(canonicalCountry(info.code), std::move(info));
    }
}

// Looks up by the same canonical form the constructor used for its keys: "uk" becomes "UK", then
// "GB", and finds the United Kingdom. The result is a copy, so changing it does not alter the
// table. An unknown or empty code gives nullopt.
std::optional<CountryInfo> FreeStreamsTables::country(const QString& code) const
{
    const auto it = _countries.constFind(canonicalCountry(code));
    if (it == _countries.constEnd())
        return std::nullopt;
    return *it;
}

// The loaded table has the first say and the fixed answers below are fallbacks. For a code the
// table lacks, say "qqx", the result is "QQX", so callers always get text they can show.
QString FreeStreamsTables::languageName(const QString& code) const
{
    const QString lower = code.toLower();
    if (const auto it = _languageNames.constFind(lower); it != _languageNames.constEnd())
        return *it;
    // An empty code always gets here, because the loader stores no empty keys.
    if (lower.isEmpty())
        return QStringLiteral("Unknown");
    if (lower == u"eng")
        return QStringLiteral("English");
    return lower.toUpper();
}

// Ignores case: "EN" is lowered to "en" and gives "eng". Only a bare two-letter code matches; a
// locale such as "en_US" gives an empty string.
QString FreeStreamsTables::threeLetterLanguage(const QString& twoLetter)
{
    return lookUp(kTwoToThree, twoLetter.toLower());
}

// For "ita" the stored "IT SM VA" becomes the list IT, SM, VA. SkipEmptyParts matters for a
// language without a row: splitting an empty string would otherwise give a list holding one empty
// code instead of an empty list.
QStringList FreeStreamsTables::priorityCountries(const QString& language)
{
    return lookUp(kPriorityCountries, language.toLower()).split(u' ', Qt::SkipEmptyParts);
}

// Unlike the two lookups above, this one does not lower its argument: "pluto" is found, "Pluto" is
// not, so the caller must pass a lower-case word.
QString FreeStreamsTables::serviceName(const QString& lowerWord)
{
    return lookUp(kServiceNames, lowerWord);
}

// Used for both the keys of _countries and the codes looked up there, so a change here affects
// both sides alike. It does not check that the country exists: "fr" gives "FR", and an unknown
// "zz" gives "ZZ".
QString FreeStreamsTables::canonicalCountry(const QString& code)
{
    const QString upper = code.toUpper();
    return upper == u"UK" ? QStringLiteral("GB") : upper;
}

}  // namespace korvid::onboarding
