/*
 * Draws the card that saves a playlist as a source or closes the preview, and handles its keys and
 * clicks. The two buttons are not widgets: painting and mouse handling share the same computed
 * rectangles, and _closeSelected says which button the keyboard is on. Whether the playlist is
 * saved is looked up in the registry whenever it is needed, while _saving marks a save under way.
 * After a successful save the card removes the route it sits in with the result true.
 */
#include "app/onboarding/free_streams_save_card.h"

#include "app/foundation/globals.h"
#include "app/onboarding/free_streams_repository.h"
#include "app/onboarding/free_streams_saving.h"
#include "app/onboarding/free_streams_views.h"
#include "app/onboarding/source_forms.h"
#include "app/widgets/focus_helpers.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace korvid::onboarding {

namespace {

// The text lines and buttons are placed to fit this height, which is also the minimum.
constexpr int kCardHeight = 112;
constexpr int kSaveButtonWidth = 240;
constexpr int kCloseButtonWidth = 56;
constexpr int kButtonHeight = 44;
constexpr int kMargin = 16;

}  // namespace

FreeStreamsSaveCard::FreeStreamsSaveCard(SourceForms& forms, FreeStreamsPlaylist playlist, QWidget* parent)
    : QWidget(parent), _forms(forms), _playlist(std::move(playlist))
{
    setObjectName(QStringLiteral("FreeStreamsSaveCard"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(kCardHeight);
}

QSize FreeStreamsSaveCard::sizeHint() const
{
    return {600, kCardHeight};
}

// An empty string means not saved. Nothing is stored in the card, so a source added or removed
// elsewhere shows at the next repaint.
QString FreeStreamsSaveCard::savedName() const
{
    return FreeStreamsRepository::getSavedProviderName(_forms.globals().pds, _playlist.downloadUrl).value_or(QString());
}

// Measured from the right edge and centred vertically: at 600 by 112 the button starts at x = 600
// - 16 - 56 = 528 and y = (112 - 44) / 2 = 34.
QRect FreeStreamsSaveCard::closeButtonRect() const
{
    return {width() - kMargin - kCloseButtonWidth, (height() - kButtonHeight) / 2, kCloseButtonWidth, kButtonHeight};
}

// Sits 8 pixels left of the close button, so at a width of 600 it starts at 528 - 8 - 240 = 280.
QRect FreeStreamsSaveCard::saveButtonRect() const
{
    const QRect close = closeButtonRect();
    return {close.left() - 8 - kSaveButtonWidth, close.top(), kSaveButtonWidth, kButtonHeight};
}

// Does nothing while a save is running or once the playlist is in the registry, so repeated
// presses start one save.
void FreeStreamsSaveCard::savePlaylist()
{
    if (_saving || !savedName().isEmpty())
        return;
    _saving = true;
    update();
    QPointer<FreeStreamsSaveCard> self(this);
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters in its own frame, while captures would die with the temporary lambda at the
    // first suspension.
    _forms.services().start(
        [](QPointer<FreeStreamsSaveCard> card, SourceForms& forms, FreeStreamsPlaylist playlist) -> QCoro::Task<> {
            const bool saved = co_await saveFreePlaylist(forms, std::move(playlist));
            // The card may have been closed during the save; the save itself has finished by then,
            // and only the updates to the card are skipped.
            if (!card)
                co_return;
            // Reset on failure too, so that the user can try again.
            card->_saving = false;
            card->update();
            if (!saved)
                co_return;
            if (glaze::Navigator* navigator = glaze::Navigator::of(card)) {
                // The home route is left in place, since there would be nothing beneath it to
                // return to.
                if (glaze::Route* route = navigator->routeOf(card); route && route != navigator->home())
                    navigator->removeRoute(route, true);
            }
        }(self, _forms, _playlist));
}

void FreeStreamsSaveCard::closePreview()
{
    widgets::focus_helpers::dismiss(*this);
}

void FreeStreamsSaveCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const QString saved = savedName();
    const bool isSaved = !saved.isEmpty();
    glaze::ElementLook look = theme.look(glaze::ThemeElement::Card, glaze::Theme::stateOf(this));
    if (isSaved) {
        look.border = theme.colours().accent;
        look.borderWidth = 1;
    }
    theme.paintBox(painter, QRectF(rect()).adjusted(1, 1, -1, -1), look);

    // Ends one margin short of the save button: at a width of 600 it runs from 16 for 280 - 32 =
    // 248 pixels, to 264. The three lines below it end 54 + 22 = 76 pixels down, within the 80
    // that the minimum height leaves.
    const QRect text(kMargin, kMargin, saveButtonRect().left() - 2 * kMargin, height() - 2 * kMargin);
    QFont titleFont = look.font;
    titleFont.setPointSize(14);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(theme.colours().onSurface);
    painter.drawText(QRect(text.left(), text.top(), text.width(), 28), Qt::AlignLeft | Qt::AlignVCenter,
                     isSaved ? QStringLiteral("✓ Playlist saved") : QStringLiteral("Save this playlist"));
    QFont lineFont = look.font;
    lineFont.setPointSize(11);
    painter.setFont(lineFont);
    painter.setPen(theme.colours().secondaryText);
    painter.drawText(QRect(text.left(), text.top() + 30, text.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                     _playlist.label);
    if (isSaved)
        painter.drawText(QRect(text.left(), text.top() + 54, text.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Saved as: ") + saved);

    const bool focused = hasFocus();
    // The accent border needs both the selection and the keyboard focus. A disabled button only
    // changes its text colour; savePlaylist itself refuses the action.
    auto button = [&](const QRect& area, const QString& label, bool selected, bool enabled) {
        glaze::ElementLook buttonLook = theme.look(glaze::ThemeElement::Button, {});
        if (selected && focused) {
            buttonLook.border = theme.colours().accent;
            buttonLook.borderWidth = 2;
        }
        theme.paintBox(painter, area, buttonLook);
        painter.setFont(lineFont);
        painter.setPen(enabled ? buttonLook.foreground : theme.colours().inactive);
        painter.drawText(area, Qt::AlignCenter, label);
    };
    // A running save takes precedence, even if the registry already lists the playlist.
    const QString saveLabel = _saving   ? QStringLiteral("Saving...")
                              : isSaved ? QStringLiteral("✓ Already saved")
                                        : QStringLiteral("Save as M3U provider");
    button(saveButtonRect(), saveLabel, !_closeSelected, !_saving && !isSaved);
    button(closeButtonRect(), QStringLiteral("×"), _closeSelected, true);
}

void FreeStreamsSaveCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // With two buttons, either arrow simply switches to the other one.
        _closeSelected = !_closeSelected;
        update();
        return;
    }
    if (glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
        // A held key is consumed but acts once.
        if (event->isAutoRepeat())
            return;
        if (_closeSelected)
            closePreview();
        else
            savePlaylist();
        return;
    }
    // Up, Down and Back go on to the parent widgets; the preview page uses Down to return to its
    // list.
    event->ignore();
}

void FreeStreamsSaveCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // Uses the same rectangles as paintEvent, so what is drawn is what can be clicked.
    if (closeButtonRect().contains(at))
        closePreview();
    else if (saveButtonRect().contains(at))
        savePlaylist();
}

void FreeStreamsSaveCard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Each time the focus arrives, the keyboard starts on the save button, whichever was selected
    // before.
    _closeSelected = false;
    update();
    Q_EMIT focusChanged(true);
}

void FreeStreamsSaveCard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
    // The preview page listens for this to highlight its selected row again.
    Q_EMIT focusChanged(false);
}

}  // namespace korvid::onboarding
