/*
 * Lays out the prompt's labels and its two buttons in one column and reduces the answer to a yes
 * or no. The texts are chosen once, in the constructor, with neutral wording wherever a name or
 * code is empty. Choosing and answering are left to the base class, which reports back through
 * onAnswer.
 */
#include "app/plex_playback/plex_next_episode_prompt.h"

#include "app/widgets/plain_label.h"
#include "app/widgets/prompt_button.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::plex {

namespace {

constexpr int kPromptWidth = 440;

}  // namespace

// The first choice is an index into the buttons added below, where 1 is "Play Now".
PlexNextEpisodePrompt::PlexNextEpisodePrompt(const PlexNextEpisodeText& text, QWidget* parent)
    : TwoButtonPrompt({.firstChoice = 1}, parent)
{
    setObjectName(QStringLiteral("PlexNextEpisodePrompt"));
    // Lets the prompt take the keyboard focus by Tab or by click.
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(kPromptWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    column->addWidget(widgets::plainLabel(QStringLiteral("Next Episode"), this, glaze::ThemeElement::Title));
    column->addWidget(widgets::plainLabel(text.seriesName.isEmpty() ? QStringLiteral("This series") : text.seriesName,
                                          this, glaze::ThemeElement::Text));
    // With the code "S01E02" this reads "You just watched S01E02."; the empty code gets a sentence
    // that needs none.
    column->addWidget(widgets::plainLabel(text.currentCode.isEmpty()
                                              ? QStringLiteral("You're near the end of the episode.")
                                              : QStringLiteral("You just watched %1.").arg(text.currentCode),
                                          this, glaze::ThemeElement::Text));
    column->addWidget(widgets::plainLabel(text.nextCode.isEmpty() ? QStringLiteral("Play the next episode?")
                                                                  : QStringLiteral("Play %1 next?").arg(text.nextCode),
                                          this, glaze::ThemeElement::Text));
    if (text.automatic)
        column->addWidget(widgets::plainLabel(
            QStringLiteral("Press Play Now or this dialog will close automatically when the episode ends."), this,
            glaze::ThemeElement::Caption));

    // The order sets the indexes: "Cancel" is 0 and "Play Now" is 1. The first choice,
    // playNowChosen() and onAnswer() all rely on it, so swapping the buttons would invert the
    // answer.
    addButtons(new widgets::PromptButton(QStringLiteral("Cancel"), glaze::ThemeElement::DeclineButton, this),
               new widgets::PromptButton(QStringLiteral("Play Now"), glaze::ThemeElement::AcceptButton, this), column);
}

void PlexNextEpisodePrompt::paintEvent(QPaintEvent*)
{
    // Looked up at each paint rather than kept in a member.
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPainter painter(this);
    theme.paintBox(painter, rect(), theme.look(glaze::ThemeElement::PromptPanel));
}

void PlexNextEpisodePrompt::onAnswer(int index, bool)
{
    // Only the index counts; whether the answer came by a back key makes no difference to the
    // listener.
    Q_EMIT answered(index == 1);
}

}  // namespace korvid::plex
