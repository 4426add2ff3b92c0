#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace glaze {
class Navigator;
class Route;
}  // namespace glaze

namespace korvid::widgets {

struct DialogOption {
    QString title;
    QString icon;  // shown before the title; may be empty
    std::function<void()> onSelected;
};

// A small choice dialog over the navigator's view: black at 87 %, the title, the options (the first focused) in a
// scrolling column and a closing button at the bottom right. Back or a click outside closes it; an option closes
// the dialog before its action runs. objectPrefix names the panel ("<prefix>"), its title ("<prefix>Title") and
// the closing button ("<prefix>Cancel") for tests and styles. The route, for callers that await it.
glaze::Route* showOptionDialog(glaze::Navigator& navigator, const QString& title, std::vector<DialogOption> options,
                               const QString& closeLabel, const QString& objectPrefix, QSize maxSize);

}  // namespace korvid::widgets
