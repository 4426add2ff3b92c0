/*
 * Shows a bundled Markdown document on white and scrolls it from the keyboard. The page takes the
 * focus and the document view takes none, so key presses arrive in keyPressEvent() and become
 * animated moves of the document's scroll bar.
 */
#include "app/settings/acknowledgements_page.h"

#include "app/settings/mini_doc.h"
#include "app/settings/page_frame.h"
#include "app/widgets/page_symbols.h"
#include "app/widgets/scroll_animation.h"
#include "glaze/ui/keys.h"

#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvid::settings {

namespace {

constexpr int kTextLineStep = 100;
constexpr int kPageStep = 300;
constexpr int kTextScrollMs = 200;
const QColor kNearBlack(33, 33, 33);

}  // namespace

// Empty when the resource can't be opened; the page then shows an empty document.
QString acknowledgementsDocument()
{
    QFile file(QStringLiteral(":/korvid/acknowledgements.md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

AcknowledgementsPage::AcknowledgementsPage(SettingsServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services))
{
    setObjectName(QStringLiteral("AcknowledgementsPage"));
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* column =
        setUpPage(this, widgets::pageSymbolIcon(widgets::PageSymbol::Information), QStringLiteral("Acknowledgements"));
    // Starts from the current palette and replaces four roles, so the remaining colours still
    // follow the surroundings.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::WindowText, kNearBlack);
    white.setColor(QPalette::Text, kNearBlack);
    setPalette(white);
    _doc = new MiniDoc(acknowledgementsDocument(), _services.openUrl, this);
    _doc->setFocusPolicy(Qt::NoFocus);
    _doc->setPalette(white);
    _doc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _doc->document()->setDocumentMargin(16);
    column->addWidget(_doc, 1);
    _animation = new widgets::ScrollAnimation(_doc->verticalScrollBar(), _services.clock, kTextScrollMs,
                                              QEasingCurve(QEasingCurve::InOutQuad));
}

void AcknowledgementsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows leave the focus where it is.
    if (_focusedOnce)
        return;
    _focusedOnce = true;
    focusAfterShow(this);
}

void AcknowledgementsPage::keyPressEvent(QKeyEvent* event)
{
    // Tested before the back key, so a back key still held from an earlier page doesn't close this
    // one as well.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    if (glaze::isBackKey(*event, this)) {
        closePage(this);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            // Negative steps move towards the top of the document.
            _animation->scrollBy(-kTextLineStep);
            return;
        case Qt::Key_Down:
            _animation->scrollBy(kTextLineStep);
            return;
        case Qt::Key_PageUp:
            _animation->scrollBy(-kPageStep);
            return;
        case Qt::Key_PageDown:
            _animation->scrollBy(kPageStep);
            return;
        default:
            event->ignore();
    }
}

}  // namespace korvid::settings
