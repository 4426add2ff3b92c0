#include "app/plex_playback/plex_next_episode_prompt.h"

#include "app/widgets/prompt_button.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::plex {

namespace {

constexpr int kPromptWidth = 440;

QLabel* textLine(const QString& text, glaze::ThemeElement element, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);  // series names come from the media server
    glaze::Theme::of(parent).apply(label, element);
    label->setWordWrap(true);
    return label;
}

}  // namespace

PlexNextEpisodePrompt::PlexNextEpisodePrompt(const PlexNextEpisodeText& text, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlexNextEpisodePrompt"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(kPromptWidth);
    glaze::focus_scope::mark(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    column->addWidget(textLine(QStringLiteral("Next Episode"), glaze::ThemeElement::Title, this));
    column->addWidget(textLine(text.seriesName.isEmpty() ? QStringLiteral("This series") : text.seriesName,
                               glaze::ThemeElement::Text, this));
    column->addWidget(textLine(text.currentCode.isEmpty()
                                   ? QStringLiteral("You're near the end of the episode.")
                                   : QStringLiteral("You just watched %1.").arg(text.currentCode),
                               glaze::ThemeElement::Text, this));
    column->addWidget(textLine(text.nextCode.isEmpty() ? QStringLiteral("Play the next episode?")
                                                       : QStringLiteral("Play %1 next?").arg(text.nextCode),
                               glaze::ThemeElement::Text, this));
    if (text.automatic)
        column->addWidget(
            textLine(QStringLiteral("Press Play Now or this dialog will close automatically when the episode ends."),
                     glaze::ThemeElement::Caption, this));

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    _cancel = new widgets::PromptButton(QStringLiteral("Cancel"), glaze::ThemeElement::DeclineButton, this);
    _playNow = new widgets::PromptButton(QStringLiteral("Play Now"), glaze::ThemeElement::AcceptButton, this);
    for (widgets::PromptButton* button : {_cancel, _playNow}) {
        button->installEventFilter(this);
        row->addWidget(button);
    }
    connect(_cancel, &QPushButton::clicked, this, [this] { answer(false); });
    connect(_playNow, &QPushButton::clicked, this, [this] { answer(true); });
    column->addLayout(row);
    choose(true);
}

void PlexNextEpisodePrompt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    (_playNowChosen ? _playNow : _cancel)->setFocus(Qt::OtherFocusReason);
}

void PlexNextEpisodePrompt::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPainter painter(this);
    theme.paintBox(painter, rect(), theme.look(glaze::ThemeElement::PromptPanel));
}

bool PlexNextEpisodePrompt::eventFilter(QObject* watched, QEvent* event)
{
    // A focused button's keys are the prompt's; a button that takes focus becomes the chosen one.
    if (watched == _cancel || watched == _playNow) {
        if (event->type() == QEvent::FocusIn) {
            choose(watched == _playNow);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            key->ignore();
            keyPressEvent(key);
            return key->isAccepted();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlexNextEpisodePrompt::keyPressEvent(QKeyEvent* event)
{
    // A held key does not answer twice.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    event->accept();
    if (glaze::isBackKey(*event, this)) {
        answer(false);
    } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        choose(event->key() == Qt::Key_Right);
        (_playNowChosen ? _playNow : _cancel)->setFocus(Qt::OtherFocusReason);
    } else if (glaze::isActivateKey(event->key())) {
        answer(_playNowChosen);
    } else {
        event->ignore();
    }
}

void PlexNextEpisodePrompt::choose(bool playNow)
{
    _playNowChosen = playNow;
    _playNow->setChosen(playNow);
    _cancel->setChosen(!playNow);
}

void PlexNextEpisodePrompt::answer(bool play)
{
    if (std::exchange(_answered, true))
        return;
    Q_EMIT answered(play);
}

}  // namespace korvid::plex
