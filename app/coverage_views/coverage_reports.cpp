/*
 * Shows the tracker's report as a grid of key and value labels, followed by one card per source.
 * Everything visible hangs under a single content widget, which each change of the tracker throws
 * away and builds anew, so no label is ever updated in place. The row texts and the no-providers
 * flag are refreshed in the same pass and so match what is on screen.
 */
#include "app/coverage_views/coverage_reports.h"

#include "app/coverage_views/coverage_formatters.h"
#include "app/coverage_views/coverage_widgets.h"
#include "app/coverage_views/provider_coverage_card.h"
#include "app/epg/epg_coverage_tracker.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/ui/theme.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string_view>

namespace korvid::coverage_views {

namespace {

// The per-source maps have cards of their own.
constexpr std::array<std::string_view, 4> kPerSourceKeys{"providerBaselines", "providerCurrentCoverage",
                                                         "providerTotalChannels", "providerChannelsWithEpg"};
constexpr int kLabelColumnWidth = 180;

// Compares whole keys, case included; a per-source map missing from the list would appear as a row
// of the overall card.
bool isPerSourceKey(const std::string& key)
{
    return std::find(kPerSourceKeys.begin(), kPerSourceKeys.end(), key) != kPerSourceKeys.end();
}

}  // namespace

CoverageReports::CoverageReports(CoverageViewServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services))
{
    setObjectName(QStringLiteral("CoverageReports"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // The first rebuild is called by hand below, since the signal only reports later changes.
    connect(&_services.tracker, &EpgCoverageTracker::changed, this, &CoverageReports::rebuild);
    rebuild();
}

// Works from scratch on each call, so it can run at any time and any number of times. The labels
// and cards of the previous pass are gone afterwards.
void CoverageReports::rebuild()
{
    // Takes the old labels and cards with it and drops out of the column layout; on the first call
    // the pointer is null and nothing happens. Pointers handed out earlier by providerCards()
    // dangle from here on.
    delete _content;
    _content = new QWidget(this);
    _column->addWidget(_content);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const QColor text = theme.colours().onSurface;
    // Read once, so that the rows and the source cards are all formatted against the same moment.
    const QDateTime now = _services.clock.now();
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* overall = new CoverageCardFrame(_content);
    auto* grid = new QGridLayout(overall);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->addWidget(widgets::plainLabel(QStringLiteral("Overall Coverage Information"), overall,
                                        {.wrap = false, .pixelSize = 16, .bold = true, .colour = text}),
                    0, 0, 1, 2);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    _rows.clear();
    // Row 0 holds the title, which spans both columns. The counter moves only for keys that are
    // shown, so skipped ones leave no gap in the grid.
    int row = 1;
    const Json report = _services.tracker.getCoverageReport();
    for (const auto& [key, value] : report.items()) {
        if (isPerSourceKey(key))
            continue;
        QLabel* name = widgets::plainLabel(qs(key) + QLatin1Char(':'), overall,
                                           {.wrap = false, .colour = theme.colours().secondaryText});
        name->setFont(mono);
        name->setFixedWidth(kLabelColumnWidth);
        QLabel* shown = widgets::plainLabel(formatReportValue(value, now), overall, {.wrap = false, .colour = text});
        shown->setFont(mono);
        // Long values wrap inside the second column, which takes all spare width; the key beside
        // them is aligned to the top and stays level with the first line.
        shown->setWordWrap(true);
        grid->addWidget(name, row, 0, Qt::AlignTop);
        grid->addWidget(shown, row, 1);
        // The name already ends in a colon, so joining with a space gives "key: value".
        _rows.append(name->text() + QLatin1Char(' ') + shown->text());
        ++row;
    }
    grid->setColumnStretch(1, 1);
    column->addWidget(overall);

    column->addWidget(widgets::plainLabel(QStringLiteral("Per-Provider Coverage"), _content,
                                          {.wrap = false, .pixelSize = 16, .bold = true, .colour = text}));
    const std::vector<SourceCoverage> sources = sourceCoverages(_services.tracker.figures());
    _noProviders = sources.empty();
    if (_noProviders) {
        QLabel* none = widgets::plainLabel(QStringLiteral("No providers active"), _content,
                                           {.wrap = false, .colour = theme.colours().inactive});
        QFont italic = none->font();
        italic.setItalic(true);
        none->setFont(italic);
        column->addWidget(none);
    }
    for (const SourceCoverage& source : sources)
        column->addWidget(new ProviderCoverageCard(source, now, _content));
}

// Searches the current content at every depth. The constructor's rebuild has set the content, so
// it is never null here; use the result before the next rebuild.
std::vector<ProviderCoverageCard*> CoverageReports::providerCards() const
{
    const QList<ProviderCoverageCard*> cards = _content->findChildren<ProviderCoverageCard*>();
    return {cards.begin(), cards.end()};
}

}  // namespace korvid::coverage_views
