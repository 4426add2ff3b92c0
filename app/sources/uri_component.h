#pragma once

#include <QString>
#include <QUrl>

namespace korvid {

// A text percent-encoded as a URI component: of its UTF-8 bytes, letters, digits and - _ . ! ~ * ' ( ) stay as
// they are, every other byte becomes "%XX" with upper-case hex digits. Pure; any thread.
inline QString encodeUriComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

}  // namespace korvid
