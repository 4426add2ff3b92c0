/*
 * Makes media ids and checks their form: four random 32-bit words become 32 lower-case hex digits,
 * the form the check demands.
 */
#include "app/vod_proxy/media_id.h"

#include <QRandomGenerator>

#include <array>

namespace korvid::vod_proxy {

QString newMediaId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QString id;
    // Zero padding keeps each word at 8 digits: 255 becomes 000000ff.
    for (const quint32 word : words)
        id += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return id;
}

bool isMediaIdForm(QStringView text)
{
    if (text.size() != 32)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

}  // namespace korvid::vod_proxy
