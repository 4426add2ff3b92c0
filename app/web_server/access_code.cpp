/*
 * Draws sign-in codes, checks the length of a password and compares a given code with the expected
 * one.
 */
#include "app/web_server/access_code.h"

#include <QRandomGenerator>

namespace korvid::web {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

}  // namespace

QString generateAccessCode()
{
    // bounded(32) gives 0 to 31, so the alphabet needs exactly 32 symbols, its closing null not
    // counted.
    static_assert(sizeof(kAlphabet) - 1 == 32);
    QString code;
    code.reserve(kGeneratedCodeLength);
    for (int i = 0; i < kGeneratedCodeLength; ++i)
        code.append(QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(32)]));
    return code;
}

bool isUsablePassword(const QString& password)
{
    return password.size() >= kMinPasswordLength && password.size() <= kMaxPasswordLength;
}

bool sameCode(const QString& given, const QString& expected)
{
    const QByteArray a = given.toUtf8();
    const QByteArray b = expected.toUtf8();
    // Unequal lengths count as a difference, yet the loop still covers all of b.
    unsigned difference = a.size() == b.size() ? 0U : 1U;
    for (qsizetype i = 0; i < b.size(); ++i)
        difference |= static_cast<unsigned char>(i < a.size() ? a[i] : 0) ^ static_cast<unsigned char>(b[i]);
    // An empty expected code matches nothing, not even an empty given one.
    return difference == 0 && !b.isEmpty();
}

}  // namespace korvid::web
