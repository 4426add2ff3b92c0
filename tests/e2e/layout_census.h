#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvid::test {

// What the real korvid reports of its windows' widgets when KORVID_LAYOUT_REPORT names a file (host/layout_report.h).
class LayoutCensus {
public:
    // Reports go to `path`, which the census puts into korvid's environment.
    explicit LayoutCensus(QString path) : _path(std::move(path)) {}

    [[nodiscard]] const QString& path() const { return _path; }
    // The report written after this call, once two reports in a row agree (the screen stopped moving); none when
    // none came within `timeoutMs`.
    [[nodiscard]] std::optional<QJsonObject> settledReport(int timeoutMs = 20000) const;
    // The first report written after this call, settled or not: what korvid had done by then. None when none came
    // within `timeoutMs`.
    [[nodiscard]] std::optional<QJsonObject> nextReport(int timeoutMs = 20000) const;

    // The faults of the window titled `title` in `report`, one line each: a visible control or label in a layout
    // smaller than its minimum size, a control only a few pixels wide or high or narrower than a word of its text, a
    // character drawn as a missing-glyph box (in a widget's text or a row an item view shows), a label whose text is
    // cut short though the window is wide enough for it, a focused control outside the visible part of the window and
    // its scroll areas, a text that shows a failure's raw form (an exception's dump) instead of words, a page header's
    // symbol without its picture.
    [[nodiscard]] static QStringList faults(const QJsonObject& report, const QString& title = QStringLiteral("Korvid"));
    // The faults `shot` (the window's picture, at the report's scale) shows of the window's report: a focused button
    // drawn like another button of its row, so that a keyboard user cannot tell which one the keys are on.
    [[nodiscard]] static QStringList pictureFaults(const QJsonObject& report, const QImage& shot,
                                                   const QString& title = QStringLiteral("Korvid"));
    // Whether the window's report holds a shown widget named `name`.
    [[nodiscard]] static bool shows(const QJsonObject& report, const QString& name,
                                    const QString& title = QStringLiteral("Korvid"));
    // The place in that window of the shown widget named `name`; none when none is shown.
    [[nodiscard]] static std::optional<QRect> placeOf(const QJsonObject& report, const QString& name,
                                                      const QString& title = QStringLiteral("Korvid"));
    // The pixel sizes of the fonts the shown widgets named `name` in that window draw their texts in.
    [[nodiscard]] static QList<int> fontPixels(const QJsonObject& report, const QString& name,
                                               const QString& title = QStringLiteral("Korvid"));
    // The focused widget's object name in that window, or "".
    [[nodiscard]] static QString focusedName(const QJsonObject& report,
                                             const QString& title = QStringLiteral("Korvid"));
    // The focused widget's text (a label's or button's, else its accessible name) in that window, or "".
    [[nodiscard]] static QString focusedText(const QJsonObject& report,
                                             const QString& title = QStringLiteral("Korvid"));

private:
    [[nodiscard]] std::optional<QJsonObject> read() const;

    QString _path;
};

}  // namespace korvid::test
