/*
 * Builds a window's widget tree from the outside in, with a zero-margin layout at each level so
 * the layers meet without gaps. The widgets belong to their parents and go with window; the
 * returned pointers own nothing. window must not have a layout yet.
 */
#include "host/window_content.h"

#include "host/container_view_controller.h"
#include "host/custom_title_bar_view.h"

#include <QVBoxLayout>

namespace korvid::host {

WindowComposition configureWindowContent(QWidget* window, QWidget* glazeView, bool embedGlaze)
{
    auto* windowLayout = new QVBoxLayout(window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    auto* root = new QWidget(window);
    root->setObjectName(QStringLiteral("RootView"));
    root->setAttribute(Qt::WA_TranslucentBackground);
    windowLayout->addWidget(root);

    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleBar = new CustomTitleBarView(root);
    column->addWidget(titleBar);
    auto* content = new QWidget(root);
    content->setObjectName(QStringLiteral("ContentContainer"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    // Stretch 1 gives content the height the title bar leaves.
    column->addWidget(content, 1);

    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* container = new ContainerViewController(glazeView, embedGlaze, content);
    contentLayout->addWidget(container);
    // content was created after the title bar and so stacks above it until this call.
    titleBar->raise();
    return {root, container, titleBar, content};
}

}  // namespace korvid::host
