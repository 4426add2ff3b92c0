/*
 * Shows one source's statistics in a table and lets the user clear its caches or reload it. Data
 * flows one way: loadStats fetches a snapshot into `_stats`, and render rebuilds the widgets from
 * it. Clearing ends in a reload of the snapshot, and refreshing runs the clear, then the source's
 * reload, then loads once more. The page can be destroyed while any of these coroutines is
 * suspended, so each checks a QPointer to the page after an await before touching members again.
 */
#include "app/settings/provider_stats_page.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/settings/page_frame.h"
#include "app/settings/setting_controls.h"
#include "app/widgets/dark_controls.h"
#include "app/widgets/page_symbols.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/scroll_animation.h"
#include "glaze/clock.h"
#include "glaze/ui/keys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korvid::settings {

namespace {

constexpr int kToastMs = 3000;
constexpr int kLongToastMs = 5000;
constexpr int kScrollStep = 60;
constexpr int kScrollMs = 100;

struct Row {
    QString label;
    QString size;
    QString when;
};

// Turns a snapshot into display rows: cache entries first, then the six catalogue counts, then the
// guide. Ages are worked out against `now`, so they are fixed until the next render.
std::vector<Row> tableRows(const ProviderStats& stats, const QDateTime& now)
{
    std::vector<Row> rows;
    for (const auto& [label, entry] : stats.entries)
        rows.push_back({label, formatStatsBytes(entry.bytes), formatAgo(entry.lastModified, now)});
    const QString none = QStringLiteral("-");
    const CatalogueCounts& c = stats.catalogue;
    const std::array<std::pair<const char16_t*, qint64>, 6> counts{{
        {u"Live TV Categories", c.liveCategories},
        {u"Live Channels", c.liveChannels},
        {u"VOD Categories", c.vodCategories},
        {u"VOD Streams", c.vodStreams},
        {u"Series Categories", c.seriesCategories},
        {u"Series Streams", c.seriesStreams},
    }};
    for (const auto& [label, count] : counts)
        rows.push_back({QString::fromUtf16(label), formatCount(count), none});
    const GuideExtent& guide = stats.guide;
    // Without programmes the guide rows are left out altogether, whereas catalogue counts of zero
    // are still shown. Each end of the range gets a row only if a start time was found.
    if (guide.programmes > 0) {
        rows.push_back({QStringLiteral("EPG Channels"), formatCount(guide.channels), none});
        rows.push_back({QStringLiteral("EPG Programs"), formatCount(guide.programmes), none});
        if (guide.earliestStart)
            rows.push_back({QStringLiteral("Earliest Program"), none,
                            formatAgo(QDateTime::fromSecsSinceEpoch(*guide.earliestStart), now)});
        if (guide.latestStart)
            rows.push_back({QStringLiteral("Latest Program"), none,
                            formatUntil(QDateTime::fromSecsSinceEpoch(*guide.latestStart), now)});
    }
    return rows;
}

// Rethrows the stored exception to get at its type. `failure` must not be null, as rethrowing a
// null pointer is undefined; the caller checks this first.
QString errorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

// `_stores` is built from the member `_services`, not from the parameter, which has been moved
// from by then; this relies on `_services` being declared before `_stores`.
ProviderStatsPage::ProviderStatsPage(SettingsServices services, QString providerName, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _providerName(std::move(providerName)),
      _stores(makeProviderCacheStores(_services.clock))
{
    setObjectName(QStringLiteral("ProviderStatsPage"));
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* column = setUpPage(this, widgets::pageSymbolIcon(widgets::PageSymbol::Statistics),
                                    QStringLiteral("Provider Stats \u2013 ") + _providerName);
    _loading = widgets::plainLabel(QStringLiteral("Loading..."), this);
    _loading->setAlignment(Qt::AlignCenter);
    column->addWidget(_loading, 1);
    _empty = widgets::plainLabel(QStringLiteral("No cache data found for ") + _providerName, this);
    _empty->setObjectName(QStringLiteral("ProviderStatsEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    column->addWidget(_empty);
    _table = new QTableWidget(0, 3, this);
    _table->setObjectName(QStringLiteral("StatsTable"));
    _table->setHorizontalHeaderLabels(
        {QStringLiteral("Cache"), QStringLiteral("Size"), QStringLiteral("Last Modified")});
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    _table->verticalHeader()->hide();
    // The table takes no focus, so the arrow keys reach keyPressEvent of the page instead of being
    // used up by the table.
    _table->setFocusPolicy(Qt::NoFocus);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    widgets::paintDarkTable(_table);
    column->addWidget(_table, 1);
    _total = widgets::plainLabel({}, this);
    column->addWidget(_total);
    auto* buttons = new QHBoxLayout;
    _clear = new ActionButton(
        QStringLiteral("ClearBtn"), QStringLiteral("Clear Cache"), [this] { _services.start(clearProviderCache()); },
        this);
    _refresh = new ActionButton(
        QStringLiteral("RefreshBtn"), QStringLiteral("Refresh Data"),
        [this] { _services.start(refreshProviderData()); }, this);
    buttons->addStretch(1);
    buttons->addWidget(_clear);
    buttons->addStretch(1);
    buttons->addWidget(_refresh);
    buttons->addStretch(1);
    column->addLayout(buttons);
    _animation = new widgets::ScrollAnimation(_table->verticalScrollBar(), _services.clock, kScrollMs,
                                              QEasingCurve(QEasingCurve::InOutQuad));
    // Rendering before the first load shows the "Loading..." line and hides the rest; loadStats
    // replaces it when the snapshot arrives.
    render();
    _services.start(loadStats());
}

ProviderStatsPage::~ProviderStatsPage() = default;

QCoro::Task<> ProviderStatsPage::loadStats()
{
    QPointer<ProviderStatsPage> self(this);
    // The catalogue is counted while the arguments are evaluated, before the first suspension, so
    // the counts date from the start of the load and the cache figures from during it.
    ProviderStats stats =
        co_await loadProviderStats(_stores, _providerName, countCatalogue(_services.globals, _providerName));
    if (!self)
        co_return;
    // A later load replaces the snapshot whole. Until then the old figures stay on screen, as
    // `_stats` is not reset when a reload begins.
    _stats = std::move(stats);
    ++_loadsFinished;
    render();
    _services.logger.logD(QStringLiteral("ProviderStatsPage: %1 shows %2 channels and %3 cache entries")
                              .arg(_providerName)
                              .arg(_stats->catalogue.liveChannels)
                              .arg(_stats->entries.size()));
}

// Rebuilds the view from `_stats` and can be called repeatedly. An empty `_stats` means the first
// load is still running, and only the loading line is shown.
void ProviderStatsPage::render()
{
    const bool loaded = _stats.has_value();
    _loading->setVisible(!loaded);
    _table->setVisible(loaded);
    _total->setVisible(loaded);
    _clear->setVisible(loaded);
    _refresh->setVisible(loaded);
    // With nothing cached the counts and both buttons stay, so "Refresh Data" is at hand right after a clear.
    _empty->setVisible(loaded && _stats->entries.empty());
    if (!loaded)
        return;
    const std::vector<Row> rows = tableRows(*_stats, _services.clock.now());
    // Setting the count first drops surplus rows from an earlier snapshot and makes room for
    // setItem, which needs an existing row. The table owns the items and deletes those being
    // replaced.
    _table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const Row& row = rows[static_cast<std::size_t>(i)];
        _table->setItem(i, 0, new QTableWidgetItem(row.label));
        _table->setItem(i, 1, new QTableWidgetItem(row.size));
        _table->setItem(i, 2, new QTableWidgetItem(row.when));
    }
    _total->setText(QStringLiteral("Total size: ") + formatStatsBytes(_stats->totalBytes));
}

QCoro::Task<> ProviderStatsPage::clearProviderCache()
{
    QPointer<ProviderStatsPage> self(this);
    util::showToastFor(_services.logger, QStringLiteral("Clearing cache for %1...").arg(_providerName), kToastMs);
    const QStringList failed = co_await clearProviderCaches(_stores, _providerName);
    if (!self)
        co_return;
    // The table is reloaded before the outcome is announced, so the message appears beside the new
    // figures. loadStats may return because the page is gone, hence the second check.
    co_await loadStats();
    if (!self)
        co_return;
    if (failed.isEmpty())
        util::showToastFor(_services.logger, QStringLiteral("Provider cache cleared"), kToastMs);
    else
        util::showToastFor(_services.logger,
                           QStringLiteral("Could not clear the cache of %1: %2").arg(_providerName, failed.join(u", ")),
                           kLongToastMs);
}

QCoro::Task<> ProviderStatsPage::refreshProviderData()
{
    QPointer<ProviderStatsPage> self(this);
    // An unknown source is turned away before the clear, so its caches are not deleted when
    // nothing could fill them again.
    if (!_services.globals.pds.find(_providerName)) {
        util::showToastFor(_services.logger, QStringLiteral("Provider not found: ") + _providerName, kToastMs);
        co_return;
    }
    util::showToastFor(_services.logger, QStringLiteral("Refreshing data for %1...").arg(_providerName), kToastMs);
    // A clear that leaves some keys behind does not stop the refresh; clearProviderCache reports
    // them itself and the reload goes ahead.
    co_await clearProviderCache();
    if (!self)
        co_return;
    // The exception is kept so that the check of `self` comes before the message, which uses the
    // page's members, on both the failing and the successful path.
    std::exception_ptr failure;
    try {
        co_await _services.reloadSource(_providerName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        util::showToastFor(_services.logger, QStringLiteral("Failed to refresh data: ") + errorText(failure),
                           kLongToastMs);
    else
        util::showToastFor(_services.logger, QStringLiteral("Provider data refreshed"), kToastMs);
    // Loads again after a failed reload too, since the snapshot taken after the clear may no
    // longer match what is cached.
    co_await loadStats();
}

void ProviderStatsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show takes the focus; showing the page again later leaves the focus where it
    // is.
    if (_focusedOnce)
        return;
    _focusedOnce = true;
    focusAfterShow(this);
}

// Handles keys for the page and for its buttons, whose unused key events Qt passes up to their
// parent. Keys not used here are ignored so that they travel on in the same way.
void ProviderStatsPage::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, focusWidget())) {
        closePage(this);
        return;
    }
    const bool onButton = focusWidget() == _clear || focusWidget() == _refresh;
    switch (event->key()) {
        case Qt::Key_Down:
            // The table scrolls first, even while a button has the focus; only when scrollBy
            // returns false does Down move to "Clear Cache". The visibility test matters during
            // the first load, when the buttons are hidden.
            if (!_animation->scrollBy(kScrollStep) && !onButton && _clear->isVisible())
                _clear->setFocus(Qt::OtherFocusReason);
            return;
        case Qt::Key_Up:
            // Up likewise scrolls first and gives the focus back to the page only when there is
            // nothing left to scroll.
            if (!_animation->scrollBy(-kScrollStep) && onButton)
                setFocus(Qt::OtherFocusReason);
            return;
        case Qt::Key_Right:
            if (focusWidget() == _clear) {
                _refresh->setFocus(Qt::OtherFocusReason);
                return;
            }
            break;
        case Qt::Key_Left:
            if (focusWidget() == _refresh) {
                _clear->setFocus(Qt::OtherFocusReason);
                return;
            }
            break;
        default:
            break;
    }
    event->ignore();
}

}  // namespace korvid::settings
