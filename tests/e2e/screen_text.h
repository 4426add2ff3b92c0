#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace korvid::test {

// One line of text read from a screenshot, and where it lies in the screenshot's pixels.
struct ScreenTextLine {
    QString text;
    QRect box;
};

// The lines of light text (white or near it, as korvid draws names) that Debian's tesseract reads in `area` of
// `picture`; other colours (row highlights, logos, video) count as background. `workFile` is where the picture
// tesseract reads is written. None when tesseract could not run.
[[nodiscard]] std::optional<std::vector<ScreenTextLine>> readLightText(const QImage& picture, const QRect& area,
                                                                       const QString& workFile);

}  // namespace korvid::test
