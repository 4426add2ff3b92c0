/*
 * Stacks two full-size child widgets, a black video host at the back and the UI view in front, and
 * keeps them that way while the container changes. The constructor builds the back layer and then
 * embeds the UI view over it; bringGlazeToFront repairs the stacking later on. No layout manages
 * the children, so resizeEvent has to fit them by hand.
 */
#include "host/container_view_controller.h"

#include "glaze/stdout_sink.h"

#include <QDebug>

namespace korvid::host {

ContainerViewController::ContainerViewController(QWidget* glazeView, bool embedGlaze, QWidget* parent)
    : QWidget(parent), _glazeView(glazeView), _embedGlaze(embedGlaze)
{
    setObjectName(QStringLiteral("ContainerView"));
    setAttribute(Qt::WA_TranslucentBackground);
    _videoHost = new QWidget(this);
    _videoHost->setObjectName(QStringLiteral("VideoHost"));
    // The black palette colour takes effect through auto-fill; without it the translucent
    // container would show through wherever no video is drawn.
    _videoHost->setAutoFillBackground(true);
    QPalette black = _videoHost->palette();
    black.setColor(QPalette::Window, Qt::black);
    _videoHost->setPalette(black);
    _videoHost->setGeometry(rect());
    if (_embedGlaze)
        embedGlazeView();
}

void ContainerViewController::embedGlazeView()
{
    if (!_glazeView)
        return;
    // Reparenting hides a widget, so this comes before the geometry, setVisible and raise calls
    // below.
    if (_glazeView->parentWidget() != this)
        _glazeView->setParent(this);
    _glazeView->setGeometry(rect());
    _glazeView->setAttribute(Qt::WA_TranslucentBackground);
    _glazeView->setAutoFillBackground(false);
    _glazeView->setVisible(true);
    _glazeView->raise();
    // Focus is requested from the event loop, after the current call has unwound. Either widget
    // may be destroyed by then, hence the QPointer and the second check.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<ContainerViewController>(this)] {
            if (self && self->_glazeView)
                self->_glazeView->setFocus();
        },
        Qt::QueuedConnection);
}

void ContainerViewController::bringGlazeToFront()
{
    if (!_embedGlaze || !_glazeView)
        return;
    QString description;
    QDebug(&description).nospace() << this;
    // True for a parent of any kind, so the log can say YES and the view still be re-embedded
    // below.
    const bool embedded = _glazeView->parentWidget() != nullptr;
    glaze::printLine(QStringLiteral("🔄 ContainerVC.bringGlazeToFront: glazeView.superview=") +
                     (embedded ? QStringLiteral("YES") : QStringLiteral("NO")) + QStringLiteral(", view=") +
                     description);
    if (_glazeView->parentWidget() != this) {
        glaze::printLine(QStringLiteral("🔄 ContainerVC: Glaze view not in container, re-embedding"));
        embedGlazeView();
    }
    glaze::printLine(QStringLiteral("🔄 ContainerVC: Moving Glaze to front"));
    _glazeView->raise();
    _glazeView->setGeometry(rect());
    _glazeView->update();
    glaze::printLine(QStringLiteral("🔄 ContainerVC.bringGlazeToFront completed"));
}

void ContainerViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _videoHost->setGeometry(rect());
    // A view sitting under another parent keeps its own geometry; embedGlazeView fits it when it
    // comes back.
    if (_glazeView && _glazeView->parentWidget() == this)
        _glazeView->setGeometry(rect());
}

}  // namespace korvid::host
