#pragma once

#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace korvid::plex_ui {

// The failure view of the library screens: an error icon, the heading, the failure's text (plain) and "Retry".
struct ErrorView {
    QWidget* view = nullptr;
    QLabel* text = nullptr;
};
ErrorView errorView(const QString& heading, QWidget* parent, std::function<void()> retry);

// A centred icon over a centred line of plain text.
QWidget* messageView(const QString& icon, const QString& text, QWidget* parent);

}  // namespace korvid::plex_ui
