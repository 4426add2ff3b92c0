#include "app/shell/exit_dialog.h"

#include "app/foundation/log/logger.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::shell {

ImprovedExitDialog::ImprovedExitDialog(const Logger& logger, std::function<void(bool)> close,
                                       std::function<void()> performAppExit, QWidget* parent)
    : QWidget(parent), _logger(logger), _close(std::move(close)), _performAppExit(std::move(performAppExit))
{
    setObjectName(QStringLiteral("ImprovedExitDialog"));
    glaze::focus_scope::mark(this);
    const glaze::Theme& theme = glaze::Theme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    auto* title = new QLabel(QStringLiteral("Are you sure?"), this);
    theme.apply(title, glaze::ThemeElement::Title);
    column->addWidget(title);
    auto* content = new QLabel(QStringLiteral("Do you want to exit?"), this);
    theme.apply(content, glaze::ThemeElement::Caption);
    column->addWidget(content);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const std::array<const char16_t*, 2> names{u"NoButtonFocus", u"YesButtonFocus"};
    const std::array<const char16_t*, 2> labels{u"No", u"Yes"};
    for (std::size_t i = 0; i < 2; ++i) {
        auto* button = new QPushButton(QString::fromUtf16(labels[i]), this);
        button->setObjectName(QString::fromUtf16(names[i]));
        button->setFlat(true);
        button->setAutoFillBackground(true);
        theme.apply(button, glaze::ThemeElement::Button);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, i] { i == 1 ? handleYesAction() : handleNoAction(); });
        _buttons[i] = button;
        row->addWidget(button);
    }
    column->addLayout(row);
    select(0);
}

void ImprovedExitDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _buttons[0]->setFocus(Qt::OtherFocusReason);
}

void ImprovedExitDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), glaze::Theme::of(this).colours().dialogScrim);
}

bool ImprovedExitDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A button that takes focus becomes the selected one; keys of a focused button are the dialog's.
    if (event->type() == QEvent::FocusIn) {
        for (int i = 0; i < 2; ++i) {
            if (watched == _buttons[static_cast<std::size_t>(i)])
                select(i);
        }
    } else if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ImprovedExitDialog::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, this)) {
        _logger.logI(QStringLiteral("Exit dialog: Escape/Back detected, closing with No"));
        if (!std::exchange(_answered, true))
            _close(false);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            handleLeftRight(false);
            return;
        case Qt::Key_Right:
            handleLeftRight(true);
            return;
        default:
            if (glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates))
                _selectedIndex == 1 ? handleYesAction() : handleNoAction();
            event->accept();
            return;
    }
}

void ImprovedExitDialog::select(int index)
{
    _selectedIndex = index;
    const glaze::Theme::Colours& themeColours = glaze::Theme::of(this).colours();
    for (int i = 0; i < 2; ++i) {
        QPushButton* button = _buttons[static_cast<std::size_t>(i)];
        QPalette colours = button->palette();
        colours.setColor(QPalette::Window, i == index ? themeColours.faintHighlight : QColor(Qt::transparent));
        colours.setColor(QPalette::ButtonText, themeColours.onSurface);
        button->setPalette(colours);
    }
}

void ImprovedExitDialog::handleLeftRight(bool right)
{
    const int index = right ? 1 : 0;
    select(index);
    _buttons[static_cast<std::size_t>(index)]->setFocus(Qt::OtherFocusReason);
}

void ImprovedExitDialog::handleYesAction()
{
    if (std::exchange(_answered, true))
        return;
    _logger.logI(QStringLiteral("Exit Dialog: Yes button activated"));
    // Closing the dialog deletes it: keep what runs afterwards.
    const std::function<void()> performAppExit = _performAppExit;
    _close(true);
    if (performAppExit)
        performAppExit();
}

void ImprovedExitDialog::handleNoAction()
{
    if (std::exchange(_answered, true))
        return;
    _logger.logI(QStringLiteral("Exit Dialog: No button activated"));
    _close(false);
}

}  // namespace korvid::shell
