#pragma once

#include <QObject>

#include <optional>

namespace korvid::playback {

// The next-episode flow's state of one window: a child of the window's UI view, found by its type. GUI thread only.
class NextEpisodeFlowState : public QObject {
    Q_OBJECT
public:
    explicit NextEpisodeFlowState(QObject* parent) : QObject(parent) {}

    // The window's state, made on first use.
    static NextEpisodeFlowState& of(QObject* view)
    {
        if (auto* state = view->findChild<NextEpisodeFlowState*>(QString(), Qt::FindDirectChildrenOnly))
            return *state;
        return *new NextEpisodeFlowState(view);
    }

    // A search or dialog is under way: from the offer's last check until its dialog closes or it gives up.
    bool dialogShowing = false;
    // When the user last cancelled the dialog (ms since the epoch, window clock).
    std::optional<qint64> cooldownStartMs;
};

}  // namespace korvid::playback
