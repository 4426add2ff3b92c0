#include "tests/e2e/screen_text.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <map>
#include <tuple>

namespace korvid::test {

namespace {

// Tesseract reads dark text on a light page best, and small screen text better when enlarged.
constexpr int kScale = 2;
// The darkest channel of a pixel of light text lies above this; coloured backgrounds have one below.
constexpr int kLightText = 140;

QImage inkOnPaper(const QImage& picture, const QRect& area)
{
    const QImage part = picture.copy(area).convertToFormat(QImage::Format_RGB32);
    QImage page(part.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < part.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(part.constScanLine(y));
        uchar* out = page.scanLine(y);
        for (int x = 0; x < part.width(); ++x)
            out[x] = std::min({qRed(in[x]), qGreen(in[x]), qBlue(in[x])}) > kLightText ? 0 : 255;
    }
    return page.scaled(page.size() * kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

std::optional<std::vector<ScreenTextLine>> readLightText(const QImage& picture, const QRect& area,
                                                         const QString& workFile)
{
    const QRect within = area.intersected(picture.rect());
    if (within.isEmpty() || !inkOnPaper(picture, within).save(workFile, "PNG"))
        return std::nullopt;
    QProcess tesseract;
    tesseract.start(QStringLiteral(TESSERACT), {workFile, QStringLiteral("-"), QStringLiteral("tsv")});
    if (!tesseract.waitForFinished(120000) || tesseract.exitStatus() != QProcess::NormalExit ||
        tesseract.exitCode() != 0)
        return std::nullopt;
    // Rows of: level, page, block, paragraph, line, word, left, top, width, height, confidence, text. A line (level 4)
    // gives the box; its words (level 5) follow it.
    std::map<std::tuple<int, int, int>, ScreenTextLine> lines;
    const QStringList rows = QString::fromUtf8(tesseract.readAllStandardOutput()).split(u'\n');
    for (const QString& row : rows) {
        const QStringList field = row.split(u'\t');
        if (field.size() < 12)
            continue;
        const int level = field[0].toInt();
        ScreenTextLine& line = lines[{field[2].toInt(), field[3].toInt(), field[4].toInt()}];
        if (level == 4) {
            line.box = QRect(field[6].toInt() / kScale, field[7].toInt() / kScale, field[8].toInt() / kScale,
                             field[9].toInt() / kScale)
                           .translated(within.topLeft());
        } else if (level == 5 && !field[11].trimmed().isEmpty()) {
            line.text += (line.text.isEmpty() ? QString() : QStringLiteral(" ")) + field[11].trimmed();
        }
    }
    std::vector<ScreenTextLine> read;
    for (auto& [position, line] : lines) {
        if (!line.text.isEmpty())
            read.push_back(std::move(line));
    }
    return read;
}

}  // namespace korvid::test
