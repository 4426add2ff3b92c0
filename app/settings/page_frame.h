#pragma once

#include <QIcon>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace korvid::settings {

// The frame of a full page of this room: the theme's background, the compact header with `icon` and `title` whose
// back arrow closes the page, and the column below it that the page fills.
QVBoxLayout* setUpPage(QWidget* page, const QIcon& icon, const QString& title);
// Gives `widget` the keyboard focus once the events queued now have run: after the navigator has settled the focus on
// the page it just pushed.
void focusAfterShow(QWidget* widget);
// Takes the page's route off the window's navigator.
void closePage(QWidget* page);

}  // namespace korvid::settings
