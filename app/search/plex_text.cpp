#include "app/search/plex_text.h"

#include <algorithm>
#include <vector>

namespace korvid::search {

namespace {

bool isWordPart(char32_t codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

}  // namespace

QString normalizePlexText(const QString& text)
{
    // Lower-cased before it is composed: lower-casing can leave a letter and a mark that compose ("J" and a caron
    // become "j" and the caron, which compose to one letter), and the form must not change when made again.
    const QString lowered = text.toLower().normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(lowered.size());
    bool gap = false;
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        // A letter outside the basic plane is a surrogate pair: judged, and kept, whole.
        const bool pair = lowered[i].isHighSurrogate() && i + 1 < lowered.size() && lowered[i + 1].isLowSurrogate();
        const char32_t codePoint = pair ? QChar::surrogateToUcs4(lowered[i], lowered[i + 1]) : lowered[i].unicode();
        const QStringView unit = QStringView(lowered).mid(i, pair ? 2 : 1);
        if (pair)
            ++i;
        if (!isWordPart(codePoint)) {
            gap = true;
            continue;
        }
        if (gap && !out.isEmpty())
            out += u' ';
        gap = false;
        out += unit;
    }
    return out;
}

double normalizedLevenshtein(const QString& a, const QString& b)
{
    if (a == b)
        return 0.0;
    const qsizetype longer = std::max(a.size(), b.size());
    std::vector<qsizetype> previous(static_cast<std::size_t>(b.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[static_cast<std::size_t>(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const auto at = static_cast<std::size_t>(j);
            const qsizetype substitution = previous[at - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[at] = std::min({previous[at] + 1, current[at - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return static_cast<double>(previous.back()) / static_cast<double>(longer);
}

}  // namespace korvid::search
