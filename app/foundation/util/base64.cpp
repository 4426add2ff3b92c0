/*
 * Decodes base64 text four characters at a time, turning each into six bits and joining them into
 * up to three bytes.
 */
#include "app/foundation/util/base64.h"

namespace korvid::util {

namespace {

int sextet(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'+')
        return 62;
    if (u == u'/')
        return 63;
    // Padding also lands here, so "=" adds no bits to the byte before it.
    return 0;
}

}  // namespace

QByteArray base64Decoder(const QString& text)
{
    QString clean = text;
    // This must precede the length test, or wrapped text would fail it.
    clean.remove(u'\n');
    if (clean.size() % 4 != 0)
        return {};
    QByteArray out;
    out.reserve(clean.size() / 4 * 3);
    for (qsizetype i = 0; i < clean.size(); i += 4) {
        const int v1 = sextet(clean.at(i)), v2 = sextet(clean.at(i + 1)), v3 = sextet(clean.at(i + 2)),
                  v4 = sextet(clean.at(i + 3));
        // "TWE=" has the values 19, 22, 4, 0: 19 * 4 + 1 = 77 ("M"), then 96 + 1 = 97 ("a"), and
        // the final "=" drops the third byte.
        out.append(static_cast<char>((v1 * 4 + v2 / 16) % 256));
        if (clean.at(i + 2) != u'=')
            out.append(static_cast<char>((v2 * 16) % 256 + v3 / 4));
        if (clean.at(i + 3) != u'=')
            out.append(static_cast<char>((v3 % 4) * 64 + v4));
    }
    return out;
}

}  // namespace korvid::util
