#pragma once

#include "app/overlays/track_row.h"
#include "glaze/value.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace glaze {
class Clock;
class Navigator;
class Route;
class Timer;
}  // namespace glaze

namespace korvid::overlays {

// What a track dialog takes from its window when it opens.
struct TrackDialogInputs {
    glaze::ValueList tracksInfo;       // the window's track maps now; the dialog keeps its own filtered copy
    QString defaultLanguage;           // the default audio (or subtitle) language setting, as held in memory
    std::function<void(int id)> send;  // setAudioTrack / setSpu of the window's channel client; empty: none
};

// The frame both track dialogs share: a dark panel (at most 500 wide and 70 % of the window high) with the title,
// the auto-selection line, one 60-point row per choice (or the empty text) and the footer. It keeps a highlighted
// row of its own and takes the keys on its single focus node: Up and Down move the highlight (stopping at the
// ends) and centre it in the list, Enter chooses, a back key closes without a choice; key repeats and releases
// are left to others. A click on a row chooses it at once. A choice sends the row's id and closes the dialog.
// Shown as a dismissible dialog route (pushOnto()), it closes itself by removing that route. GUI thread only.
class TrackSelectionDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 500;
    static constexpr double kMaxHeightShare = 0.7;
    static constexpr int kScrollMs = 200;
    static constexpr int kScrollFrameMs = 16;

    ~TrackSelectionDialog() override;

    [[nodiscard]] int selectedIndex() const { return _selectedIndex; }
    [[nodiscard]] const glaze::ValueList& tracks() const { return _tracks; }
    [[nodiscard]] int rowCount() const { return static_cast<int>(_rows.size()); }
    [[nodiscard]] TrackRow* row(int index) const { return _rows.at(static_cast<std::size_t>(index)).widget; }
    [[nodiscard]] int scrollOffset() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    struct Choice {
        QString label;
        TrackRow::Icon icon;
        int id;  // sent when chosen
        TrackRow* widget = nullptr;
    };
    struct Texts {
        QString focusName;  // the focus node's label
        QString title;
        QString emptyText;
    };

    // tracks: the filtered copy, one row each (labelled by trackLabel, sending the track's id), under the
    // leading row when one is given. scrollOnUpToFirst: whether moving up onto row 0 scrolls (the subtitle
    // dialog's leading "Turn off subtitles" row does not).
    TrackSelectionDialog(const glaze::Clock& clock, const TrackDialogInputs& inputs, glaze::ValueList tracks,
                         std::optional<Choice> leadingRow, QString (*trackLabel)(const glaze::Value&),
                         TrackRow::Icon trackIcon, const Texts& texts, bool scrollOnUpToFirst);

    // Pushes dialog as a dismissible dialog route over navigator's view; its route.
    static glaze::Route* pushOnto(glaze::Navigator& navigator, TrackSelectionDialog* dialog);

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void moveHighlight(int row, bool scroll);
    void choose(int row);
    void dismiss();
    void scrollToRow(int row);
    void onScrollFrame();

    const glaze::Clock& _clock;
    std::function<void(int)> _send;
    glaze::ValueList _tracks;
    std::vector<Choice> _rows;
    bool _scrollOnUpToFirst;
    int _selectedIndex = 0;
    QScrollArea* _scroll = nullptr;
    QPointer<glaze::Navigator> _navigator;
    QPointer<glaze::Route> _route;
    std::unique_ptr<glaze::Timer> _scrollTimer;
    int _scrollFrom = 0;
    int _scrollTarget = 0;
    qint64 _scrollStartMs = 0;
};

}  // namespace korvid::overlays
