/*
 * Takes a chosen Plex row from selection to playback: it fetches the item's details, shows them in
 * an alert box, then plans and starts playing according to the button pressed. The steps are
 * coroutines, so the window can disappear during a wait; that is why the context travels as a
 * QPointer. A failed details fetch falls back to the item already in the row, whereas a missing
 * service or a failed playback ends in a snack bar message.
 */
#include "app/search/plex_item_dialog.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_repository.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_client/plex_artwork.h"
#include "app/search/plex_result.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/image_loader.h"

#include "glaze/ui/snack_bars.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvid::search {

namespace {

constexpr int kArtworkHeight = 200;
constexpr int kArtworkWidth = 356;
constexpr int kContentGap = 12;
constexpr int kContentMaxHeight = 420;

// The values double as button ids: they go into the alert box as ints and come back in its answer.
enum class Choice { close, resume, play };

void showPlexError(const QPointer<QWidget>& context, const QString& text)
{
    // The window may have closed while a request was running; the message is then dropped.
    if (!context)
        return;
    if (glaze::SnackBars* bars = glaze::SnackBars::of(context))
        bars->show(text);
}

QLabel* textLine(const QString& text, glaze::ThemeElement element, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Titles and summaries come from the server; plain text shows any markup in them literally
    // instead of rendering it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    glaze::Theme::of(parent).apply(label, element);
    return label;
}

// The artwork, the subtitle and the summary, in a column that scrolls when long.
QWidget* itemContent(QWidget* context, const PlexResult& result, const plex::PlexItem& item)
{
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kContentGap);
    if (const std::optional<QUrl> artwork = plex::plexArtworkAddress(item, result.accountToken))
        layout->addWidget(new widgets::CachedNetworkImage(widgets::ImageLoader::of(context),
                                                          artwork->toString(QUrl::FullyEncoded), kArtworkHeight,
                                                          kArtworkWidth, {}, column));
    if (const QString subtitle = plexSubtitle(item); !subtitle.isEmpty())
        layout->addWidget(textLine(subtitle, glaze::ThemeElement::Caption, column));
    if (const QString summary = item.summary.value_or(QString()); !summary.isEmpty())
        layout->addWidget(textLine(summary, glaze::ThemeElement::Text, column));
    auto* scroller = new QScrollArea();
    scroller->setObjectName(QStringLiteral("PlexItemContent"));
    // Keeps the scroller out of the focus chain, so the keyboard position stays with the buttons.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // The scroller takes ownership of the column here, but is itself returned without a parent, so
    // the caller has to place it in a widget that owns it.
    scroller->setWidget(column);
    scroller->setMaximumHeight(kContentMaxHeight);
    return scroller;
}

// Both references are used after the wait, so the caller must keep their targets alive until the
// task ends. handlePlexSelection does this by holding its own shared pointer to the result and
// awaiting the task directly.
QCoro::Task<plex::PlexItem> detailsOf(const PlexResult& result, const Logger& log)
{
    const plex::PlexItem& item = result.item;
    std::optional<QString> failure;
    try {
        if (item.server)
            co_return co_await result.service->repository().directory().fetchDetails(*item.server, item.ratingKey);
        failure = QStringLiteral("the item has no server");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Both ways of getting here have set the failure text: an item without a server, or an
    // exception from the fetch.
    log.logD(QStringLiteral("[Search] Failed to fetch Plex details: %1").arg(*failure));
    co_return item;
}

QCoro::Task<> playPlexItem(QPointer<QWidget> context, XChannelSearch row, plex::PlexItem item, bool resume,
                           PlexPlayer play, const Logger* log)
{
    // Not checked for null here: handlePlexSelection has already turned away rows without a result
    // or service. The local copy keeps the service alive until play finishes.
    const std::shared_ptr<plex::PlexService> service = row.plex->service;
    std::optional<QString> failure;
    try {
        plex::PlexPlayPlan plan = service->repository().playback().planPlayback(item);
        // Resume passes the saved offset on as it is, which may be no value; a plain Play passes
        // an explicit 0, so an item with a saved position still starts from the beginning.
        const std::optional<qint64> startMs = resume ? item.viewOffsetMs : std::optional<qint64>(0);
        co_await play(item, std::move(plan), row.providerName, startMs, row.providerName, service);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure)
        co_return;
    log->logW(QStringLiteral("[Search] Failed to play Plex item: %1").arg(*failure));
    showPlexError(context, QString::fromUtf16(kPlexPlaybackFailed));
}

}  // namespace

QCoro::Task<> handlePlexSelection(QPointer<QWidget> context, XChannelSearch row, PlexPlayer play, const Logger* log)
{
    if (!row.plex || !row.plex->service) {
        showPlexError(context, QString::fromUtf16(kPlexServiceUnavailable));
        co_return;
    }
    // This extra owner keeps the result alive across the waits below, independently of the row,
    // which is moved away at the end.
    const std::shared_ptr<const PlexResult> result = row.plex;
    const plex::PlexItem item = co_await detailsOf(*result, *log);
    if (!context)
        co_return;
    std::vector<widgets::AlertBox::Button> buttons{{QStringLiteral("Close"), static_cast<int>(Choice::close)}};
    if (item.hasResume())
        buttons.push_back({QStringLiteral("Resume"), static_cast<int>(Choice::resume)});
    buttons.push_back({QStringLiteral("Play"), static_cast<int>(Choice::play)});
    // Picks Resume when offered, else Play. With Close, Resume, Play this is 3 - 2 = 1, and with
    // Close, Play it is 2 - 1 = 1. It must be worked out before the list is moved into the box.
    const int focused = static_cast<int>(buttons.size()) - (item.hasResume() ? 2 : 1);
    auto* box =
        new widgets::AlertBox(item.title, QString(), itemContent(context, *result, item), std::move(buttons), focused);
    box->setObjectName(QStringLiteral("PlexItemDialog"));
    box->setLook(glaze::ThemeElement::InfoAlert);
    const QVariant answer = co_await widgets::showAlertBox(context, box, true);
    // An invalid answer, one that carries no button id, counts as Close.
    if (!answer.isValid() || answer.toInt() == static_cast<int>(Choice::close))
        co_return;
    co_await playPlexItem(context, std::move(row), item, answer.toInt() == static_cast<int>(Choice::resume),
                          std::move(play), log);
}

}  // namespace korvid::search
