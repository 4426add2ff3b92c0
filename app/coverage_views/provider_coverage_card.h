#pragma once

#include "app/coverage_views/coverage_look.h"
#include "app/epg/epg_coverage_figures.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace korvid::coverage_views {

// One source's figures of the last check.
struct SourceCoverage {
    QString name;
    double coverage = 0;
    double baseline = 0;  // 0 without one
    qint64 total = 0;
    qint64 withEpg = 0;
    std::optional<QDateTime> cacheTime;  // when its processed guide was written

    // The baseline minus the coverage; 0 without a baseline.
    [[nodiscard]] double drop() const { return baseline > 0 ? baseline - coverage : 0; }
};

// The sources of the last check, sorted by name.
std::vector<SourceCoverage> sourceCoverages(const CoverageFigures& figures);

// A source's card: its name and coverage badge in the card's colour, the channel count and baseline, how old its
// processed guide is and when it wants refreshing (every 6 hours), and a drop of 10 points or more. The name is
// shown as plain text. GUI thread only.
class ProviderCoverageCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshAfterSeconds = 6 * 3600;

    ProviderCoverageCard(const SourceCoverage& source, const QDateTime& now, QWidget* parent = nullptr);

    [[nodiscard]] CoverageTone tone() const { return _tone; }
    // The texts shown, top to bottom.
    [[nodiscard]] QStringList texts() const;
    // The refresh line, or null without a cache time.
    [[nodiscard]] QLabel* refreshLine() const { return _refresh; }

private:
    CoverageTone _tone;
    QLabel* _refresh = nullptr;
};

}  // namespace korvid::coverage_views
