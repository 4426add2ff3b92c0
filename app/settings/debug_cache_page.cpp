/*
 * Shows the result of a cache scan as a scrolling column of cards, with the keyboard moving the
 * view. The first show queues loadCacheInfo, which runs the scanner through glaze::compute, then
 * stores the outcome and draws again. render rebuilds the whole content from _loading and _scan,
 * so both must be set before it is called. The destructor raises the cancel flag that a running
 * scan reads.
 */
#include "app/settings/debug_cache_page.h"

#include "app/foundation/log/logger.h"
#include "app/settings/page_frame.h"
#include "app/settings/ui_watchdog.h"
#include "app/widgets/dark_controls.h"
#include "app/widgets/page_symbols.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/scroll_animation.h"
#include "glaze/compute.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QVBoxLayout>

namespace korvid::settings {

namespace {

const QString kCachePageTag = QStringLiteral("\U0001F50D DEBUG CACHE: ");
constexpr int kLineStep = 200;
// Less than a full viewport, so about 15 percent of the old view stays in sight after a page step.
constexpr double kPageShare = 0.85;
constexpr int kPageScrollMs = 150;

QString platformText()
{
    return QSysInfo::kernelType() + QStringLiteral(" \u2022 ") + QSysInfo::prettyProductName();
}

// A card with a heading and rows of a label and a selectable value.
class Card final : public QFrame {
public:
    Card(const QString& heading, QWidget* parent) : QFrame(parent), _column(new QVBoxLayout(this))
    {
        setFrameShape(QFrame::StyledPanel);
        QLabel* title = widgets::plainLabel(heading, this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        _column->addWidget(title);
    }
    void addRow(const QString& label, const QString& value)
    {
        auto* row = new QHBoxLayout;
        // The row's name on one line: a wrapping label gives up its width to the stretching value.
        row->addWidget(widgets::plainLabel(label, this, {.wrap = false}));
        row->addWidget(widgets::plainLabel(value, this, {.selectable = true}), 1);
        _column->addLayout(row);
    }
    void addLine(const QString& text, bool selectable = false)
    {
        _column->addWidget(widgets::plainLabel(text, this, {.selectable = selectable}));
    }

private:
    QVBoxLayout* _column;
};

Card* reportCard(const CacheDirectoryReport& report, QWidget* parent)
{
    auto* card = new Card(report.label, parent);
    card->addLine(report.path, true);
    // Returns before the number rows, so a missing folder is not mistaken for an empty one with
    // zero counts.
    if (!report.exists) {
        card->addLine(QStringLiteral("Directory not found"));
        return card;
    }
    card->addRow(QStringLiteral("Files"), QString::number(report.files));
    card->addRow(QStringLiteral("Subdirectories"), QString::number(report.subdirectories));
    card->addRow(QStringLiteral("Size"), formatCacheBytes(report.bytes));
    card->addLine(QStringLiteral("Sample Files"));
    // Samples cover only the folder's own files, while the count covers the tree: with five files
    // all in a subfolder, the card shows 5 files and this line.
    if (report.samples.isEmpty())
        card->addLine(QStringLiteral("No files discovered in this directory."));
    for (const QString& sample : report.samples)
        card->addLine(sample, true);
    return card;
}

}  // namespace

DebugCachePage::DebugCachePage(SettingsServices services, Scanner scanner, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _scanner(std::move(scanner))
{
    setObjectName(QStringLiteral("DebugCachePage"));
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* column =
        setUpPage(this, widgets::pageSymbolIcon(widgets::PageSymbol::Storage), QStringLiteral("Cache Debug"));
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("DebugCacheContent"));
    _scroll->setWidgetResizable(true);
    // Keeps keyboard focus on the page, whose keyPressEvent does the scrolling; a focused scroll
    // area would handle the arrow keys itself.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    widgets::paintDarkScrollBar(_scroll->verticalScrollBar());
    column->addWidget(_scroll, 1);
    _animation = new widgets::ScrollAnimation(_scroll->verticalScrollBar(), _services.clock, kPageScrollMs,
                                              QEasingCurve(QEasingCurve::OutCubic));
    // The lambda reads _loading each time it is called, so the text reflects the state at that
    // moment, not at construction.
    _watchdog = new UiWatchdog(
        _services.clock, _services.logger,
        [this] { return QStringLiteral("_isLoading=%1, mounted=true").arg(_loading ? u"true" : u"false"); }, this);
    _watchdog->start();
    // Last, because render puts its content into _scroll.
    render();
}

DebugCachePage::~DebugCachePage()
{
    // The scan's lambda holds its own copy of this pointer, so a tree walk still under way sees
    // the flag at its next entry and stops.
    _cancel->store(true);
    _services.logger.logI(kCachePageTag + QStringLiteral("dispose called"));
}

QStringList DebugCachePage::shownTexts() const
{
    QStringList texts;
    if (QWidget* content = _scroll->widget()) {
        for (const QLabel* label : content->findChildren<QLabel*>())
            texts.append(label->text());
    }
    return texts;
}

// Builds the new content completely before swapping it in, so the scroll area goes from one
// finished view to the next.
void DebugCachePage::render()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    const auto centred = [content, column](const QString& text) {
        QLabel* label = widgets::plainLabel(text, content);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 1);
    };
    // The order of these tests matters. Loading comes first because _scan is empty during a scan
    // and would read as no directories found; the error comes before the empty test because a
    // failed scan has its reports cleared.
    if (_loading) {
        centred(QStringLiteral("Scanning cache directories..."));
    } else if (_scan.error) {
        auto* card = new Card(QStringLiteral("Cache Scan Error"), content);
        card->addLine(*_scan.error, true);
        column->addWidget(card);
        column->addStretch(1);
    } else if (_scan.reports.empty()) {
        centred(QStringLiteral("No cache directories found."));
    } else {
        auto* summary = new Card(QStringLiteral("Cache Summary"), content);
        summary->addRow(QStringLiteral("Platform"), platformText());
        summary->addRow(QStringLiteral("Directories Scanned"), QString::number(_scan.reports.size()));
        summary->addRow(QStringLiteral("Total Files"), QString::number(_scan.totalFiles));
        summary->addRow(QStringLiteral("Total Directories"), QString::number(_scan.totalDirectories));
        summary->addRow(QStringLiteral("Total Size"), formatCacheBytes(_scan.totalBytes));
        column->addWidget(summary);
        for (const CacheDirectoryReport& report : _scan.reports)
            column->addWidget(reportCard(report, content));
        // The stretch takes the spare height of the resizable content, so the cards stay at the
        // top instead of spreading out.
        column->addStretch(1);
    }
    // takeWidget hands ownership back, so the old content is deleted here. On the first call there
    // is none, and deleting null does nothing.
    delete _scroll->takeWidget();
    _scroll->setWidget(content);
}

QCoro::Task<> DebugCachePage::loadCacheInfo()
{
    // The page can be destroyed while the coroutine is suspended; this pointer then turns null,
    // which is tested before any member is touched again.
    QPointer<DebugCachePage> self(this);
    _loading = true;
    _scan = {};
    render();
    // The result stays local until the page is known to be alive.
    CacheScan scan;
    try {
        // The scanner and the flag pointer are copied into the lambda, so the work does not reach
        // through the page.
        auto task = glaze::compute([scanner = _scanner, cancel = _cancel] { return scanner(*cancel); });
        scan = co_await std::move(task);
    } catch (const std::exception& error) {
        // An exception from the scanner becomes the error text that render shows, with nothing
        // else kept from the scan.
        scan = {};
        scan.error = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Written before the error line, so the log keeps the order in which the scan made its
    // decisions.
    for (const QString& line : scan.logLines)
        _services.logger.logI(line);
    if (scan.error) {
        _services.logger.logI(kCachePageTag + QStringLiteral("Error loading cache info: ") + *scan.error);
        // A scanner may also return an error along with partial reports; those are dropped.
        scan.reports.clear();
    }
    _scan = std::move(scan);
    _loading = false;
    _scanned = true;
    render();
}

void DebugCachePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    // Show events recur whenever the page reappears. Setting the flag before queueing means a
    // second show cannot start another scan, even if the queued call has not run yet.
    _started = true;
    // After the first drawing: the navigator settles focus on the pushed page first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            setFocus(Qt::OtherFocusReason);
            _services.start(loadCacheInfo());
        },
        Qt::QueuedConnection);
}

void DebugCachePage::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, this)) {
        closePage(this);
        return;
    }
    // Worked out at each key press, so it follows a resize. The fraction is cut off: a viewport
    // 610 pixels high gives 518.
    const int page = static_cast<int>(kPageShare * _scroll->viewport()->height());
    int delta = 0;
    switch (event->key()) {
        case Qt::Key_Down:
            delta = kLineStep;
            break;
        case Qt::Key_Up:
            delta = -kLineStep;
            break;
        case Qt::Key_PageDown:
            delta = page;
            break;
        case Qt::Key_PageUp:
            delta = -page;
            break;
        default:
            break;
    }
    // Zero means no scrolling key, and scrollBy is then not called. In that case, or when scrollBy
    // returns false, the event is ignored so that it passes on to the parent widget.
    if (delta == 0 || !_animation->scrollBy(delta))
        event->ignore();
}

}  // namespace korvid::settings
