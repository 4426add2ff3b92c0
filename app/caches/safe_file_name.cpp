/*
 * Turns arbitrary text into file name parts, either as a digest or by replacing characters.
 */
#include "app/caches/safe_file_name.h"

#include <QCryptographicHash>

namespace korvid {

QString md5Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString sanitiseFileNamePart(const QString& text, qsizetype maxUnits)
{
    QString out = text.left(maxUnits);
    // Works on UTF-16 units, so "é" becomes one underscore and an emoji, stored as a surrogate
    // pair, becomes two.
    for (QChar& unit : out) {
        const char16_t c = unit.unicode();
        const bool allowed =
            (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!allowed)
            unit = u'_';
    }
    return out;
}

}  // namespace korvid
