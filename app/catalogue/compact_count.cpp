#include "app/catalogue/compact_count.h"

#include <cmath>
#include <cstdlib>

namespace korvid {

namespace {

// value / unit rounded to one decimal below 10 and to a whole number above; "1.0" loses its decimal.
QString scaled(double value, double unit, QChar suffix)
{
    const double shown = value / unit;
    const double rounded = shown < 9.95 ? std::round(shown * 10) / 10 : std::round(shown);
    QString text = QString::number(rounded, 'f', rounded < 10 && rounded != std::floor(rounded) ? 1 : 0);
    return text + suffix;
}

}  // namespace

QString compactCount(qint64 count)
{
    const double magnitude = std::abs(static_cast<double>(count));
    const QString sign = count < 0 ? QStringLiteral("-") : QString();
    if (magnitude < 1000)
        return QString::number(count);
    // 999,999 rounds to 1000K: it is written as 1M.
    if (magnitude < 999'500)
        return sign + scaled(magnitude, 1e3, u'K');
    return sign + scaled(magnitude, 1e6, u'M');
}

}  // namespace korvid
