/*
 * Asks how an item should be played and completes with resume, from the start, or nothing when
 * closed. askHowToPlay() picks one of two forms: the brief one fills an alert box and reads back a
 * button value, the full one pushes PlexItemDetailsDialog as a route and reads back a boolean. In
 * the full dialog the constructor first settles the artwork flag and text width, then
 * buildContent() uses both and creates the buttons. Those buttons finish the route with true for
 * resume and false for the start, while closing leaves no value.
 */
#include "app/plex_ui/plex_details_dialog.h"

#include "app/plex_ui/plex_dialog.h"
#include "app/plex_ui/plex_item_text.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/dark_controls.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/scroll_animation.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"
#include "glaze/ui/ui_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::plex_ui {

namespace {

constexpr int kSummaryLines = 6;
constexpr int kButtonHeight = 64;
constexpr int kContentMargin = 48;
constexpr int kTopMarginPx = 32;
constexpr int kBriefArtworkHeight = 200;
constexpr int kBriefArtworkWidth = 356;
constexpr int kBriefGap = 12;
constexpr int kBriefMaxHeight = 420;

// A small rounded fact: an optional icon before its text.
QLabel* chip(const QString& text, const QString& icon, QWidget* parent)
{
    QLabel* label = plainLabel(icon.isEmpty() ? text : icon + QStringLiteral(" ") + text, QStringLiteral("PlexChip"),
                               glaze::ThemeElement::Caption, parent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMargin(4);
    return label;
}

// Only a track has a mark: the fonts a desktop has draw none for films or television (a missing-glyph box).
QString kindIcon(plex::PlexItemType type)
{
    return type == plex::PlexItemType::track ? QStringLiteral("♫") : QString();
}

// The content's scroll area leaves every key to the dialog: Up and Down scroll by the dialog's step, Left and Right
// move focus between the buttons (the window's arrow-key focus).
class ContentScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // An ignored key event travels on to the parent widget and so reaches the dialog's own
    // keyPressEvent().
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

// The summary, cut to its first lines with an ellipsis.
QString clippedSummary(const QString& summary, const QFontMetrics& metrics, int width)
{
    // Measures the height the wrapped text would take at this width, in a rectangle tall enough
    // not to limit it. With a line spacing of 20 pixels, up to 120 pixels pass uncut.
    const QRect all = metrics.boundingRect(QRect(0, 0, width, 1'000'000), Qt::TextWordWrap, summary);
    if (all.height() <= metrics.lineSpacing() * kSummaryLines)
        return summary;
    QString cut = summary;
    while (!cut.isEmpty() &&
           metrics.boundingRect(QRect(0, 0, width, 1'000'000), Qt::TextWordWrap, cut + u'…').height() >
               metrics.lineSpacing() * kSummaryLines)
        cut.chop(std::max<qsizetype>(1, cut.size() / 20));
    // Trimming removes a space or line break left at the cut, so the ellipsis follows the last
    // word directly.
    return cut.trimmed() + u'…';
}

// The brief form's body: the artwork, the subtitle and the summary, in a column that scrolls when long.
QWidget* briefContent(QWidget* context, const plex::PlexItem& item, const std::optional<QUrl>& artwork)
{
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kBriefGap);
    if (artwork)
        layout->addWidget(new widgets::CachedNetworkImage(widgets::ImageLoader::of(context),
                                                          artwork->toString(QUrl::FullyEncoded), kBriefArtworkHeight,
                                                          kBriefArtworkWidth, {}, column));
    if (const QString subtitle = plexSubtitle(item); !subtitle.isEmpty())
        layout->addWidget(widgets::plainLabel(subtitle, column, glaze::ThemeElement::Caption));
    if (const QString summary = item.summary.value_or(QString()); !summary.isEmpty())
        layout->addWidget(widgets::plainLabel(summary, column, glaze::ThemeElement::Text));
    auto* scroller = new QScrollArea();
    scroller->setObjectName(QStringLiteral("PlexItemContent"));
    // Keeps the scroll area itself out of the focus order, leaving focus to the box's buttons.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // The scroll area takes ownership of the column, which was created without a parent.
    scroller->setWidget(column);
    scroller->setMaximumHeight(kBriefMaxHeight);
    return scroller;
}

QCoro::Task<std::optional<PlexPlayChoice>> askBriefly(QWidget* context, const plex::PlexItem& item,
                                                      const std::optional<QUrl>& artwork)
{
    enum Answer { close, resume, play };
    std::vector<widgets::AlertBox::Button> buttons{{QStringLiteral("Close"), Answer::close}};
    if (item.hasResume())
        buttons.push_back({QStringLiteral("Resume"), Answer::resume});
    buttons.push_back({QStringLiteral("Play"), Answer::play});
    // The index works out as 1 both ways: Close, Resume, Play gives 3 - 2, which is Resume, and
    // Close, Play gives 2 - 1, which is Play. It is computed here because the buttons are moved
    // into the box in the next statement.
    const int focused = static_cast<int>(buttons.size()) - (item.hasResume() ? 2 : 1);
    auto* box =
        new widgets::AlertBox(item.title, QString(), briefContent(context, item, artwork), std::move(buttons), focused);
    box->setObjectName(QStringLiteral("PlexItemDialog"));
    box->setLook(glaze::ThemeElement::InfoAlert);
    const QVariant answer = co_await widgets::showAlertBox(context, box, true);
    // An invalid answer means the box went away without a button, and counts the same as Close.
    if (!answer.isValid() || answer.toInt() == Answer::close)
        co_return std::nullopt;
    co_return answer.toInt() == Answer::resume ? PlexPlayChoice::Resume : PlexPlayChoice::FromStart;
}

// The dialog's answer has three states: no value for closed, true for resume, false for the start.
// Validity must be tested first, since an invalid QVariant also converts to false and would start
// playback.
QCoro::Task<std::optional<PlexPlayChoice>> askInFull(QWidget* context, const plex::PlexItem& item,
                                                     const std::optional<QUrl>& artwork)
{
    glaze::Navigator* navigator = glaze::Navigator::of(context);
    // Without a navigator there is nowhere to push the dialog, so the caller gets the same result
    // as for a closed one.
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new PlexItemDetailsDialog(item, artwork, context);
    glaze::Route* route = navigator->pushDialogRoute(dialog, {}, QStringLiteral("PlexItemDetails"));
    // Focus is set after the push, once the route has taken the dialog.
    dialog->focusFirstButton();
    const QVariant answer = co_await glaze::Navigator::result(route);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toBool() ? PlexPlayChoice::Resume : PlexPlayChoice::FromStart;
}

}  // namespace

// Item and artwork are taken by value so that they live in this coroutine's frame. The two helpers
// take references and stay suspended while the user decides; awaiting them here keeps those
// references valid.
QCoro::Task<std::optional<PlexPlayChoice>> askHowToPlay(QWidget* context, plex::PlexItem item,
                                                        std::optional<QUrl> artwork, PlexDetailsForm form)
{
    switch (form) {
        case PlexDetailsForm::Full:
            co_return co_await askInFull(context, item, artwork);
        case PlexDetailsForm::Brief:
            co_return co_await askBriefly(context, item, artwork);
    }
    // Reached just for a form value outside the enumerators.
    co_return std::nullopt;
}

PlexItemDetailsDialog::PlexItemDetailsDialog(const plex::PlexItem& item, const std::optional<QUrl>& artwork,
                                             QWidget* imageContext, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PlexItemDetailsDialog"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    glaze::focus_scope::mark(this);
    glaze::Theme::of(this).apply(this, glaze::ThemeElement::Dialog);
    widgets::paintDarkControls(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("PlexDetailsClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { finishRouteOf(this); });
    top->addWidget(close);
    column->addLayout(top);

    // This flag and the text width below must be set before buildContent() runs: it reads them for
    // the top margin and for cutting the summary.
    _hasArtwork = artwork.has_value();
    // The dialog has no laid-out size yet, so the summary's width is estimated from the window,
    // using the same 90 % as sizeHint(). A 1280-pixel window gives 1152 - 2 * 48 = 1056; in a
    // narrow window the member's initial value stays as the minimum.
    if (imageContext)
        _textWidth = std::max(_textWidth, imageContext->window()->width() * 90 / 100 - 2 * kContentMargin);
    if (artwork) {
        // The artwork gets half the window's height, or 0 when there is no context widget to
        // measure.
        const int height = imageContext ? imageContext->window()->height() / 2 : 0;
        QWidget* image = widgets::getCachedImage(imageContext, artwork->toString(QUrl::FullyEncoded), 0, height);
        image->setObjectName(QStringLiteral("PlexDetailsArtwork"));
        image->setParent(this);
        column->addWidget(image);
    }
    _scroll = new ContentScroll(this);
    _scroll->setObjectName(QStringLiteral("PlexDetailsScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Focus stays with the buttons; scrolling by key is handled by the dialog instead.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setWidget(buildContent(item));
    column->addWidget(_scroll, 1);
}

// Defined here, where the scroll animation's full type is known, because the unique_ptr needs it
// to delete the object.
PlexItemDetailsDialog::~PlexItemDetailsDialog() = default;

// Builds the scrolled part and, as a side effect, sets _play and, for an item with a resume point,
// _resume. The returned widget has no parent until the scroll area takes it over.
QWidget* PlexItemDetailsDialog::buildContent(const plex::PlexItem& item)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Artwork sits directly above the content, so the top margin is added just when there is none.
    column->setContentsMargins(kContentMargin, _hasArtwork ? 0 : kTopMarginPx, kContentMargin, kContentMargin);
    QLabel* title = plainLabel(item.title, QStringLiteral("PlexDetailsTitle"), glaze::ThemeElement::Title, content);
    title->setWordWrap(true);
    column->addWidget(title);

    QStringList parents;
    // Outermost parent first, as in "Show • Season 2". Missing and empty titles are skipped, so no
    // stray bullet appears.
    for (const std::optional<QString>& parent : {item.grandparentTitle, item.parentTitle}) {
        if (parent && !parent->isEmpty())
            parents << *parent;
    }
    if (!parents.isEmpty())
        column->addWidget(plainLabel(parents.join(QStringLiteral(" • ")), QStringLiteral("PlexDetailsParents"),
                                     glaze::ThemeElement::Text, content));

    auto* chips = new QHBoxLayout;
    if (item.year)
        chips->addWidget(chip(QString::number(*item.year), {}, content));
    if (item.durationMs)
        chips->addWidget(chip(detailsDuration(*item.durationMs), {}, content));
    chips->addWidget(chip(itemTypeName(item.type).toUpper(), kindIcon(item.type), content));
    if (item.viewCount.value_or(0) > 0)
        chips->addWidget(chip(QStringLiteral("Watched"), QStringLiteral("✓"), content));
    chips->addStretch(1);
    column->addLayout(chips);

    const QString summaryText = item.summary.value_or(QString());
    // The label is created with the full text first because the cut is measured with the font this
    // label ends up with.
    QLabel* summary = plainLabel(summaryText.isEmpty() ? QStringLiteral("No description available.") : summaryText,
                                 QStringLiteral("PlexDetailsSummary"), glaze::ThemeElement::Text, content);
    summary->setWordWrap(true);
    if (summaryText.isEmpty()) {
        QFont italic = summary->font();
        italic.setItalic(true);
        summary->setFont(italic);
    } else {
        summary->setText(clippedSummary(summaryText, summary->fontMetrics(), _textWidth));
    }
    column->addWidget(summary);

    if (item.originallyAvailableAt)
        column->addWidget(plainLabel(releasedText(*item.originallyAvailableAt), QStringLiteral("PlexDetailsReleased"),
                                     glaze::ThemeElement::Caption, content));

    auto* buttons = new QHBoxLayout;
    // Without a resume point _resume stays null, and focusFirstButton() relies on that to fall
    // back to the play button.
    if (item.hasResume()) {
        _resume = new QPushButton(QStringLiteral("▶ Resume (%1)").arg(detailsDuration(item.viewOffsetMs.value_or(0))),
                                  content);
        _resume->setObjectName(QStringLiteral("PlexResumeButton"));
        _resume->setMinimumHeight(kButtonHeight);
        _resume->setAutoDefault(false);
        // The value is what askInFull() reads: true here means resume, and the play button's false
        // means from the start.
        connect(_resume, &QPushButton::clicked, this, [this] { finishRouteOf(this, true); });
        buttons->addWidget(_resume, 1);
    }
    _play =
        new QPushButton(item.hasResume() ? QStringLiteral("↺ Play from Beginning") : QStringLiteral("▶ Play"), content);
    _play->setObjectName(QStringLiteral("PlexPlayButton"));
    _play->setMinimumHeight(kButtonHeight);
    _play->setAutoDefault(false);
    connect(_play, &QPushButton::clicked, this, [this] { finishRouteOf(this, false); });
    buttons->addWidget(_play, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    return content;
}

void PlexItemDetailsDialog::focusFirstButton()
{
    QPushButton* first = _resume ? _resume : _play;
    first->setFocus(Qt::OtherFocusReason);
}

// Whole-number arithmetic rounds down: a parent of 1280 by 720 gives 1152 by 676.
QSize PlexItemDetailsDialog::sizeHint() const
{
    // 5 % of the window free at the sides, 3 % at the top and bottom.
    if (const QWidget* holder = parentWidget())
        return {holder->width() * 90 / 100, holder->height() * 94 / 100};
    return QFrame::sizeHint();
}

void PlexItemDetailsDialog::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, focusWidget())) {
        finishRouteOf(this);
        return;
    }
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        // The animation is created on the first Up or Down, as it needs the UI kit's clock, and is
        // then kept for later presses.
        if (!_scrolling) {
            if (glaze::UiKit* kit = glaze::UiKit::of(this))
                _scrolling = std::make_unique<widgets::ScrollAnimation>(_scroll->verticalScrollBar(), kit->clock(),
                                                                        kScrollAnimationMs, QEasingCurve::OutCubic);
        }
        // One step per key press, positive for down. Without a UI kit there is no animation and
        // nothing scrolls.
        if (_scrolling)
            _scrolling->scrollBy(event->key() == Qt::Key_Down ? kScrollStepPx : -kScrollStepPx);
        // The arrows are consumed even when nothing scrolled, so they do not travel on to the
        // parent as focus keys.
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace korvid::plex_ui
