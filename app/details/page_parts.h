#pragma once

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace glaze {
class RouteAware;
}

namespace korvid::details {

// Makes `page` one of the black full pages of this room, named for tests and styles, taking the keys, with a column
// layout without margins; returns the watcher of its route, which says when another route covers it.
glaze::RouteAware* setUpDetailPage(QWidget* page, const QString& name, QVBoxLayout** column);

// Fills `widget` black behind white texts, whichever role it fills with: a scroll area's viewport, and what it
// holds, fill with Base rather than Window.
void paintBlack(QWidget* widget);

// Return, Enter and the remote's Select.
bool isOkKey(int key);

}  // namespace korvid::details
