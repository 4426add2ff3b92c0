/*
 * Builds a prompt that offers the next episode and reports how it ended. The constructor lays out
 * the content and buttons and, on request, starts a one-second timer. Button answers come in
 * through onAnswer and timer steps through tick; both end in finish, where a shared flag lets only
 * the first one emit `closed`. abandon sets the same flag without emitting, so whatever arrives
 * later stays silent.
 */
#include "app/playback/next_episode_dialog.h"

#include "app/foundation/log/logger.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

namespace korvid::playback {

namespace {

constexpr int kDialogWidth = 420;

// Stands in for a cover that could not be loaded: an icon on the theme's placeholder box.
class CoverPlaceholder final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const glaze::Theme& theme = glaze::Theme::of(this);
        QPainter painter(this);
        theme.paintBox(painter, rect(), theme.look(glaze::ThemeElement::Placeholder));
        // QLabel opens its own painter on this widget to draw the icon, and a widget can have only
        // one active painter, so this one must end first.
        painter.end();
        QLabel::paintEvent(event);
    }
};

}  // namespace

// Button 0 is Cancel and button 1 is Play Now, the order given to addButtons; firstChoice and
// onAnswer both depend on it. The logger is kept by reference and must outlive the dialog.
NextEpisodeDialog::NextEpisodeDialog(const glaze::Clock& clock, widgets::ImageLoader* loader, const Logger& logger,
                                     NextEpisodeContent content, bool showCountdown, QWidget* parent)
    : TwoButtonPrompt({.firstChoice = 1}, parent), _logger(logger)
{
    setObjectName(QStringLiteral("NextEpisodeDialogFocus"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(kDialogWidth);
    auto* column = new QVBoxLayout(this);
    // The side margins leave 420 - 2 * 24 = 372 pixels for the content.
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    column->addWidget(widgets::plainLabel(QStringLiteral("Next Episode"), this, glaze::ThemeElement::Title));
    if (!content.coverUrl.isEmpty())
        column->addWidget(buildCover(content.coverUrl, loader));
    column->addWidget(widgets::plainLabel(content.seriesName, this, glaze::ThemeElement::Text));
    if (!content.seriesYear.isEmpty())
        column->addWidget(widgets::plainLabel(QStringLiteral("(") + content.seriesYear + QStringLiteral(")"), this,
                                              glaze::ThemeElement::Caption));
    if (!content.seasonText.isEmpty()) {
        QLabel* chip =
            widgets::plainLabel(QStringLiteral("Season ") + content.seasonText, this, glaze::ThemeElement::Caption);
        chip->setObjectName(QStringLiteral("NextEpisodeSeasonChip"));
        column->addWidget(chip);
    }
    column->addWidget(
        widgets::plainLabel(QStringLiteral("E") + content.episodeNum + QStringLiteral(": ") + content.episodeTitle,
                            this, glaze::ThemeElement::Text));
    // Without a countdown these two pointers stay null. tick uses them unchecked, which holds
    // because the timer is made under the same condition.
    if (showCountdown) {
        _countdownLine = widgets::plainLabel(QString(), this, glaze::ThemeElement::Caption);
        _countdownBar = new QProgressBar(this);
        _countdownBar->setRange(0, kCountdownSeconds);
        _countdownBar->setTextVisible(false);
        _countdownBar->setFixedHeight(4);
        column->addWidget(_countdownLine);
        column->addWidget(_countdownBar);
    }

    _cancel = new widgets::PromptButton(QStringLiteral("Cancel"), glaze::ThemeElement::DeclineButton, this);
    _cancel->setObjectName(QStringLiteral("NextEpisodeCancelButton"));
    _playNow = new widgets::PromptButton(QStringLiteral("Play Now"), glaze::ThemeElement::AcceptButton, this);
    _playNow->setObjectName(QStringLiteral("NextEpisodePlayNowButton"));
    addButtons(_cancel, _playNow, column);

    if (showCountdown) {
        _countdown = clock.createTimer(this);
        connect(_countdown.get(), &glaze::Timer::timeout, this, [this] { tick(); });
        // Shows the full ten seconds and an empty bar at once, as the first tick comes only after
        // a second.
        _countdownLine->setText(QStringLiteral("Playing next episode in %1 seconds...").arg(_secondsRemaining));
        _countdownBar->setValue(0);
        _countdown->start(1000);
    }
}

// Defined here because the header only forward-declares glaze::Timer, and destroying the
// unique_ptr needs the complete type.
NextEpisodeDialog::~NextEpisodeDialog() = default;

bool NextEpisodeDialog::countdownRunning() const
{
    return _countdown && _countdown->isActive();
}

QWidget* NextEpisodeDialog::buildCover(const QString& url, widgets::ImageLoader* loader)
{
    // Uses the dialog's logger and style through `this`, so it must not run once the dialog is
    // gone.
    const auto placeholder = [this] {
        _logger.logW(QStringLiteral("NextEpisodeDialog: the cover could not be loaded"));
        auto* unavailable = new CoverPlaceholder;
        unavailable->setObjectName(QStringLiteral("NextEpisodeCoverPlaceholder"));
        unavailable->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
        unavailable->setAlignment(Qt::AlignCenter);
        unavailable->setFixedHeight(kCoverHeight);
        return unavailable;
    };
    auto* cover = new widgets::CachedNetworkImage(loader, url, 0, kCoverDecodeWidth, placeholder, this);
    cover->setObjectName(QStringLiteral("NextEpisodeCover"));
    // The same height as the placeholder's, so a failed load does not shift the rows below.
    cover->setFixedHeight(kCoverHeight);
    return cover;
}

void NextEpisodeDialog::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPainter painter(this);
    theme.paintBox(painter, rect(), theme.look(glaze::ThemeElement::PromptPanel));
}

void NextEpisodeDialog::tick()
{
    // A tick that still arrives after an answer or abandon must not change the text or bar.
    if (_finished)
        return;
    // The first tick goes from 10 to 9 and sets the bar to 10 - 9 = 1; the tenth reaches 0, fills
    // the bar and ends the dialog.
    _secondsRemaining = std::max(0, _secondsRemaining - 1);
    _countdownLine->setText(QStringLiteral("Playing next episode in %1 seconds...").arg(_secondsRemaining));
    _countdownBar->setValue(kCountdownSeconds - _secondsRemaining);
    // The selection does not matter here: a highlighted but unpressed Cancel still lets the episode play.
    if (_secondsRemaining == 0)
        finish(QStringLiteral("auto_played"), true);
}

// Any index other than 1 counts as a cancel, and the flag for Back is ignored because the outcome
// depends on the index alone.
void NextEpisodeDialog::onAnswer(int index, bool)
{
    if (index == 1)
        finish(QStringLiteral("play_now"), true);
    else
        finish(QStringLiteral("cancelled"), false);
}

void NextEpisodeDialog::abandon()
{
    // With the flag set, a later button press reaches finish but returns there before emitting.
    _finished = true;
    if (_countdown)
        _countdown->stop();
}

void NextEpisodeDialog::finish(const QString& result, bool play)
{
    // Tests and sets the flag in one step, before the signal, so a slot that leads back into
    // finish cannot cause a second `closed`.
    if (std::exchange(_finished, true))
        return;
    if (_countdown)
        _countdown->stop();
    _logger.logI(QStringLiteral("NextEpisodeDialog: closed with ") + result);
    // Kept last because the owner may remove the dialog in response; no member is touched after
    // it.
    Q_EMIT closed(result, play);
}

}  // namespace korvid::playback
