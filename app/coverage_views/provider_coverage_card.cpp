/*
 * Turns the figures of a coverage check into one record per source and builds a card of labels
 * from such a record. sourceCoverages joins the separate tables by source name and sorts the
 * result. The card's constructor then reads one record and lays out its lines from top to bottom,
 * leaving out those that have no value to show. Nothing is updated afterwards: the texts and
 * colours hold for the `now` passed in, so newer figures or a later time need a new card.
 */
#include "app/coverage_views/provider_coverage_card.h"

#include "app/coverage_views/coverage_formatters.h"
#include "app/coverage_views/coverage_widgets.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::coverage_views {

namespace {

// Compared with the seconds left before a refresh. The test is strict, so exactly 3600 seconds
// left still gets the inactive shade.
constexpr qint64 kSoonSeconds = 3600;
constexpr double kShownDrop = 10;

// The layout comes back without a parent, so the caller must add it to another layout, which then
// owns it. The label is expected to exist already with its text and colour.
QHBoxLayout* iconLine(CoverageIcon icon, const QColor& colour, QLabel* label, QWidget* parent)
{
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(new CoverageIconView(icon, colour, 16, parent));
    line->addWidget(label);
    line->addStretch(1);
    return line;
}

}  // namespace

std::vector<SourceCoverage> sourceCoverages(const CoverageFigures& figures)
{
    std::vector<SourceCoverage> sources;
    for (const auto& [name, coverage] : figures.currentCoverage) {
        // The zeros and the nullopt stand for "not known" and stay when a table has no entry for
        // this name. The values are positional, so they must follow the field order of
        // SourceCoverage.
        SourceCoverage source{name, coverage, 0, 0, 0, std::nullopt};
        if (const double* baseline = figures.baselines.find(name))
            source.baseline = *baseline;
        if (const qint64* total = figures.totalChannels.find(name))
            source.total = *total;
        if (const qint64* withEpg = figures.channelsWithEpg.find(name))
            source.withEpg = *withEpg;
        if (const QDateTime* written = figures.cacheAge.find(name))
            source.cacheTime = *written;
        sources.push_back(std::move(source));
    }
    // QString's `<` compares character codes, so capitals sort before small letters: "Zeta" comes
    // before "alpha".
    std::sort(sources.begin(), sources.end(),
              [](const SourceCoverage& a, const SourceCoverage& b) { return a.name < b.name; });
    return sources;
}

ProviderCoverageCard::ProviderCoverageCard(const SourceCoverage& source, const QDateTime& now, QWidget* parent)
    : QWidget(parent), _tone(sourceTone(source.coverage, source.drop()))
{
    setObjectName(QStringLiteral("ProviderCoverageCard"));
    const glaze::Theme& theme = glaze::Theme::of(this);
    const QColor text = theme.colours().onSurface;
    const QColor colour = toneColour(_tone, theme);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new CoverageCardFrame(this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->addWidget(new CoverageIconView(CoverageIcon::Tv, text, 20, card));
    QLabel* name =
        widgets::plainLabel(source.name, card, {.wrap = false, .pixelSize = 15, .bold = true, .colour = text});
    name->setObjectName(QStringLiteral("ProviderName"));
    top->addWidget(name, 1);
    QLabel* badge = widgets::plainLabel(oneDecimal(source.coverage) + QLatin1Char('%'), card,
                                        {.wrap = false, .bold = true, .colour = colour});
    badge->setObjectName(QStringLiteral("CoverageBadge"));
    top->addWidget(badge);
    column->addLayout(top);

    auto* counts = new QHBoxLayout;
    counts->addWidget(widgets::plainLabel(QStringLiteral("Channels: %1/%2").arg(source.withEpg).arg(source.total), card,
                                          {.wrap = false, .colour = text}));
    // A baseline of 0 means there is none, the same reading that drop() uses.
    if (source.baseline > 0)
        counts->addWidget(widgets::plainLabel(QStringLiteral("Baseline: %1%").arg(oneDecimal(source.baseline)), card,
                                              {.wrap = false, .colour = text}));
    counts->addStretch(1);
    column->addLayout(counts);

    if (source.cacheTime) {
        column->addWidget(widgets::plainLabel(QStringLiteral("Cache: ") + formatRelativeTime(*source.cacheTime, now),
                                              card, {.wrap = false, .colour = theme.colours().secondaryText}));
        // A guide written 5.5 hours ago gives 21600 - 19800 = 1800 seconds left, which is under an
        // hour and so shown in orange. From 6 hours on the result is 0 or less and the line asks
        // for a refresh now.
        const qint64 left = kRefreshAfterSeconds - source.cacheTime->secsTo(now);
        const QColor& orange = theme.colours().warning;
        if (left <= 0) {
            _refresh =
                widgets::plainLabel(QStringLiteral("Refresh: needed now"), card, {.wrap = false, .colour = orange});
            // font() gives a read-only reference, so the weight is changed on a copy and set back.
            QFont font = _refresh->font();
            font.setWeight(QFont::DemiBold);
            _refresh->setFont(font);
            column->addLayout(iconLine(CoverageIcon::Refresh, orange, _refresh, card));
        } else {
            const QColor shade = left < kSoonSeconds ? orange : theme.colours().inactive;
            _refresh = widgets::plainLabel(QStringLiteral("Refresh: in ") + formatDuration(left), card,
                                           {.wrap = false, .colour = shade});
            column->addLayout(iconLine(CoverageIcon::Timer, shade, _refresh, card));
        }
    }
    // The unrounded drop is tested: 9.96 gets no line. Coverage above the baseline makes the drop
    // negative, which leaves the line out too.
    if (source.drop() >= kShownDrop) {
        const QColor& orange = theme.colours().warning;
        column->addLayout(iconLine(CoverageIcon::TrendingDown, orange,
                                   widgets::plainLabel(QStringLiteral("Drop: %1%").arg(oneDecimal(source.drop())), card,
                                                       {.wrap = false, .colour = orange}),
                                   card));
    }
}

// The order follows the order in which the constructor created the labels, not their place in the
// layout. A label added to the card must therefore be created at its turn from the top.
QStringList ProviderCoverageCard::texts() const
{
    QStringList shown;
    for (const QLabel* label : findChildren<QLabel*>())
        shown.append(label->text());
    return shown;
}

}  // namespace korvid::coverage_views
