/*
 * Picks from a list of track maps the id of the audio or subtitle track that fits a language
 * preference given as text. The audio path is a plain substring search over the track's own texts.
 * The subtitle path normalises the preference, resolves it to a language code through the alias
 * table, widens it to a set of keywords and looks for these in the equally normalised track texts,
 * then sorts the matches into forced and regular ones. The tables are constant and nothing is kept
 * between calls.
 */
#include "app/playback/track_choice.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <stdexcept>
#include <utility>

namespace korvid::playback {

namespace {

// Names are compared with normalised text, so each entry must already be lower case, unaccented
// and free of blanks around the commas: "français" in a table could never match. The code links a
// language's row in kAliases to its row in kForcedWords, so both must spell it alike.
struct LanguageRow {
    const char* code;
    const char* names;  // comma-separated
};

// Names and codes of the languages a subtitle preference or a track may use, by two-letter code.
constexpr LanguageRow kAliases[] = {
    {"en",
     "en,eng,english,english cc,english captions,us english,english us,british english,english gb,ingles,anglais"},
    {"es",
     "spanish,es,spa,espanol,castellano,latin american spanish,latin spanish,es latam,es la,es mx,es es,"
     "espanol latam,espanol latino,espanol latinoamerica,latino,latam"},
    {"fr", "french,fr,fra,fre,francais,francaise"},
    {"it", "italian,it,ita,italiano"},
    {"de", "german,de,ger,deu,deutsch"},
    {"pt",
     "portuguese,pt,por,portugues,portugues brasil,portugues brasileiro,portugues brasilero,"
     "portugues de portugal,pt br,ptbr,pt pt,brazilian portuguese,european portuguese"},
    {"nl", "dutch,nl,dut,nederlands"},
    {"sv", "swedish,sv,swe,svenska"},
    {"da", "danish,da,dansk"},
    {"no", "norwegian,no,norsk,bokmal,bokmaal,nynorsk"},
    {"fi", "finnish,fi,fin,suomi"},
    {"pl", "polish,pl,pol,polski"},
    {"cs", "czech,cs,cze,cesky"},
    {"sk", "slovak,sk,slo,slovensky"},
    {"hu", "hungarian,hu,hun,magyar"},
    {"ro", "romanian,ro,rum,romana"},
    {"tr", "turkish,tr,tur,turkce"},
};

// The words that mark a forced subtitle track, by code ("forced" counts in every language).
constexpr LanguageRow kForcedWords[] = {
    {"en", "forced"},
    {"es", "forzado,forzados,forzada,forzadas,obligatorio,obligatorios,obligatoria,obligatorias"},
    {"fr", "force,forces,forcee,forcees,obligatoire,obligatoires"},
    {"it", "forzato,forzati,forzata,forzate,obbligatorio,obbligatori,obbligatoria,obbligatorie"},
    {"de",
     "erzwungen,erzwungene,erzwungener,erzwungenes,pflichtuntertitel,obligatorisch,obligatorische,"
     "obligatorischer,obligatorisches"},
    {"pt", "forcado,forcados,forcada,forcadas,obrigatorio,obrigatorios,obrigatoria,obrigatorias"},
    {"nl", "gedwongen,verplicht,verplichte"},
    {"sv", "patvingad,patvingade,tvingad,tvingade,tvungen,tvungna,obligatorisk,obligatoriska,obligatoriskt"},
    {"da", "tvungen,tvang,tvangstekster,obligatorisk,obligatoriske"},
    {"no", "tvungen,tvungne,patvunget,patvungne,obligatorisk,obligatoriske"},
    {"fi", "pakotettu,pakollinen,pakolliset"},
    {"pl", "wymuszony,wymuszone,wymuszona,wymuszeni,obowiazkowe,obowiazkowy,obowiazkowa,obowiazkowi"},
    {"cs", "vnucen,vnucena,vnucene,vynucen,vynucena,vynucene,povinny,povinna,povinne,povinni"},
    {"sk", "vynuteny,vynutena,vynutene,povinny,povinna,povinne"},
    {"hu", "kenyszeritett,kenyszeritettek,kotelezo"},
    {"ro", "fortat,fortata,fortate,fortati,obligatoriu,obligatorii"},
    {"tr", "zorunlu,zoraki,zorunluluk"},
};

// Accented letters and their plain replacements.
constexpr std::pair<char16_t, const char16_t*> kFolding[] = {
    {u'\u00E1', u"a"},  {u'\u00E0', u"a"}, {u'\u00E3', u"a"},  {u'\u00E4', u"a"},  {u'\u00E2', u"a"}, {u'\u00E5', u"a"},
    {u'\u0103', u"a"},  {u'\u0105', u"a"}, {u'\u0101', u"a"},  {u'\u00E7', u"c"},  {u'\u0107', u"c"}, {u'\u010D', u"c"},
    {u'\u010F', u"d"},  {u'\u0111', u"d"}, {u'\u00E9', u"e"},  {u'\u00E8', u"e"},  {u'\u00EB', u"e"}, {u'\u00EA', u"e"},
    {u'\u0119', u"e"},  {u'\u011B', u"e"}, {u'\u0113', u"e"},  {u'\u00ED', u"i"},  {u'\u00EC', u"i"}, {u'\u00EF', u"i"},
    {u'\u00EE', u"i"},  {u'\u0131', u"i"}, {u'\u0142', u"l"},  {u'\u013E', u"l"},  {u'\u013A', u"l"}, {u'\u00F1', u"n"},
    {u'\u0144', u"n"},  {u'\u00F3', u"o"}, {u'\u00F2', u"o"},  {u'\u00F6', u"o"},  {u'\u00F4', u"o"}, {u'\u00F5', u"o"},
    {u'\u0151', u"o"},  {u'\u00F8', u"o"}, {u'\u014D', u"o"},  {u'\u0153', u"oe"}, {u'\u015B', u"s"}, {u'\u0161', u"s"},
    {u'\u0219', u"s"},  {u'\u015F', u"s"}, {u'\u00DF', u"ss"}, {u'\u0165', u"t"},  {u'\u021B', u"t"}, {u'\u00FA', u"u"},
    {u'\u00F9', u"u"},  {u'\u00FC', u"u"}, {u'\u00FB', u"u"},  {u'\u0171', u"u"},  {u'\u0169', u"u"}, {u'\u016B', u"u"},
    {u'\u00FD', u"y"},  {u'\u00FF', u"y"}, {u'\u017E', u"z"},  {u'\u017A', u"z"},  {u'\u017C', u"z"}, {u'\u011F', u"g"},
    {u'\u00E6', u"ae"}, {u'\u0159', u"r"},
};

QStringList namesOf(const LanguageRow& row)
{
    return QString::fromLatin1(row.names).split(u',');
}

// Matches the complete name: "eng" gives "en", "engl" gives nothing. A name listed in two rows
// would resolve to the upper one.
std::optional<QString> codeOfName(const QString& name)
{
    for (const LanguageRow& row : kAliases) {
        if (namesOf(row).contains(name))
            return QString::fromLatin1(row.code);
    }
    return std::nullopt;
}

std::optional<QString> resolveLanguageCode(const QString& normalized)
{
    // The whole text is tried before its words, so a phrase listed in the table decides by itself.
    // Otherwise the first known word from the left does: "english sdh" gives "en" through
    // "english".
    if (auto code = codeOfName(normalized))
        return code;
    for (const QString& piece : normalized.split(u' ', Qt::SkipEmptyParts)) {
        if (auto code = codeOfName(piece))
            return code;
    }
    return std::nullopt;
}

QSet<QString> buildLanguageKeywords(const QString& normalized, const std::optional<QString>& code)
{
    QSet<QString> keywords;
    if (!normalized.isEmpty()) {
        keywords.insert(normalized);
        for (const QString& piece : normalized.split(u' ', Qt::SkipEmptyParts))
            keywords.insert(piece);
    }
    // Without a code the preference's own words are the only keywords, so a language absent from
    // the alias table can still match a track that spells it the same way. With one, "french" also
    // brings in "fr", "fra", "fre" and the rest of its row.
    if (code) {
        keywords.insert(*code);
        for (const LanguageRow& row : kAliases) {
            if (*code == QLatin1String(row.code)) {
                for (const QString& name : namesOf(row))
                    keywords.insert(name);
            }
        }
    }
    keywords.remove(QString());
    return keywords;
}

bool fieldContainsLanguage(const QString& field, const QSet<QString>& keywords)
{
    if (field.isEmpty())
        return false;
    // Whole words are compared here, because as a substring "en" would also be found in "french".
    for (const QString& piece : field.split(u' ', Qt::SkipEmptyParts)) {
        if (keywords.contains(piece))
            return true;
    }
    // A keyword with a blank can never equal a single word, so phrases are looked for in the field
    // as a whole.
    for (const QString& keyword : keywords) {
        if (keyword.contains(u' ') && field.contains(keyword))
            return true;
    }
    return false;
}

QString typeOf(const glaze::Value& track)
{
    return track[QStringLiteral("type")].toText().toLower();
}

}  // namespace

QString normalizeForComparison(const QString& text)
{
    QString folded;
    // Folding has to come before the filter below, which would otherwise turn "français" into
    // "fran ais". One letter may become two, as "ß" gives "ss".
    for (const QChar c : text.toLower()) {
        bool replaced = false;
        for (const auto& [letter, replacement] : kFolding) {
            if (c.unicode() == letter) {
                folded += QString::fromUtf16(replacement);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            folded += c;
    }
    QString plain;
    bool blank = false;
    // The flag lets a run of dropped characters add one blank only. "Português (Brasil)" is folded
    // to "portugues (brasil)"; the blank and the opening bracket give one blank, the closing
    // bracket's is trimmed, and "portugues brasil" remains. Text made up only of letters the table
    // does not fold, such as Cyrillic, ends up empty.
    for (const QChar c : folded) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept) {
            plain += c;
            blank = false;
        } else if (!blank) {
            plain += u' ';
            blank = true;
        }
    }
    return plain.trimmed();
}

std::optional<qint64> chooseAudioTrack(const glaze::ValueList& tracks, const QString& preference)
{
    // Accents are not folded and aliases not used here: "french" finds "French stereo", but not a
    // track whose texts hold only "fra".
    const QString wanted = preference.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const glaze::Value& track : tracks) {
        if (!track.isMap() || typeOf(track) != u"audio")
            continue;
        const glaze::Value& id = track[QStringLiteral("id")];
        if (id.isNull())
            continue;
        // Reached only for audio tracks up to the first match, so a bad id further down the list
        // does not throw.
        if (!id.isInt())
            throw std::invalid_argument("an audio track's id is not an integer");
        // List order outranks field order: an earlier track that matches by name beats a later one
        // that matches by language.
        for (const char16_t* field : {u"language", u"description", u"name"}) {
            const QString text = track[QString::fromUtf16(field)].toText().toLower();
            if (!text.isEmpty() && text.contains(wanted))
                return id.toInt();
        }
    }
    return std::nullopt;
}

std::optional<SubtitleChoice> chooseSubtitleTrack(const glaze::ValueList& tracks, const QString& preference)
{
    const QString normalized = normalizeForComparison(preference.trimmed());
    if (normalized.isEmpty())
        return std::nullopt;
    const std::optional<QString> code = resolveLanguageCode(normalized);
    const QSet<QString> keywords = buildLanguageKeywords(normalized, code);
    // Stays the only marker when the preference resolves to no code.
    QStringList forcedWords{QStringLiteral("forced")};
    for (const LanguageRow& row : kForcedWords) {
        if (code && *code == QLatin1String(row.code))
            forcedWords << namesOf(row);
    }
    std::optional<qint64> regular;
    std::optional<qint64> forced;
    for (const glaze::Value& track : tracks) {
        if (!track.isMap())
            continue;
        const QString type = typeOf(track);
        if (type != u"text" && type != u"subtitle")
            continue;
        const glaze::Value& idValue = track[QStringLiteral("id")];
        if (!idValue.isNumber())
            continue;
        const qint64 id = idValue.toInt();
        if (id < 0)
            continue;
        const QString fields[] = {normalizeForComparison(track[QStringLiteral("language")].toText()),
                                  normalizeForComparison(track[QStringLiteral("description")].toText()),
                                  normalizeForComparison(track[QStringLiteral("name")].toText())};
        if (!fieldContainsLanguage(fields[0], keywords) && !fieldContainsLanguage(fields[1], keywords) &&
            !fieldContainsLanguage(fields[2], keywords))
            continue;
        // The marker may stand in another field than the one that named the language, for instance
        // language "fr" with the name "forced".
        bool isForced = false;
        for (const QString& field : fields) {
            for (const QString& word : forcedWords)
                isForced = isForced || (!field.isEmpty() && field.contains(word));
        }
        // Each slot keeps its first match, and the loop runs to the end because a regular track
        // may follow a forced one. For "french", id 3 "Français forcé" normalises to "francais
        // force" and fills forced, then id 5 "Français" fills regular, so 5 is returned. With id 3
        // alone, the answer is 3 with forced set.
        std::optional<qint64>& slot = isForced ? forced : regular;
        if (!slot)
            slot = id;
    }
    if (regular)
        return SubtitleChoice{*regular, false};
    if (forced)
        return SubtitleChoice{*forced, true};
    return std::nullopt;
}

}  // namespace korvid::playback
