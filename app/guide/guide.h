#pragma once

// The search and guide room holds what finds a channel besides the browser: the search engine (search_engine.h), the
// TV guide (below), the search list and the title bar's search.

#include "app/guide/guide_mode.h"
#include "app/guide/guide_services.h"

#include <QString>
#include <QWidget>

#include <vector>

namespace korvid::guide {

class CategoryHint;
class ChannelInfoPane;
class GuideHeader;
class GuideRows;
class GuideStreamGrid;
class GuideToolbar;
class ListFocusModel;

// The guide's state: the current channel and programme, the mode, and where the keys go (toolbar, grid or
// channel rows), with the window-wide operations other screens share. GUI thread only.
class GuideState {
public:
    // The first row of the list with this source and stream id, or -1.
    static int getChannelIndex(const QString& source, const QString& streamId,
                               const std::vector<GuideChannel>& channels);

    // The current channel: its source and its stream id as decimal text; both empty for none.
    QString currentSource;
    QString currentChannelId;
    int programIndex = 0;  // the focused programme in the current row (0: the first shown)
    GuideMode mode = GuideMode::LiveTv;
    bool toolbarFocused = false;
    int toolbarFocusIndex = 1;
};

// The TV guide: the main screen's body while it is shown. The top row leaves a hole at the left where the native
// video shows through, beside the information pane; below it the toolbar and either the time header, the channel
// rows and the hint line (Live TV) or the movies and series grid. The guide moves through channels, programmes and
// toolbar entries itself and keeps every key it acts on from the main screen. Leaving the main screen's body, it
// gives the whole window back to the video. One per window, made once and reused. GUI thread only.
class Guide : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFocusHandOffMs = 100;

    explicit Guide(GuideServices services, QWidget* parent = nullptr);
    ~Guide() override;

    // true: redraw everything (the clock's half hours, new guide data); false: refresh focus and rows.
    void guideRebuild(bool all);

    [[nodiscard]] const GuideState& state() const { return _state; }
    [[nodiscard]] ListFocusModel& focusModel() const { return *_focus; }
    [[nodiscard]] GuideToolbar& toolbar() const { return *_toolbar; }
    [[nodiscard]] GuideRows& rows() const { return *_rows; }
    [[nodiscard]] GuideHeader& header() const { return *_header; }
    [[nodiscard]] ChannelInfoPane& pane() const { return *_pane; }
    [[nodiscard]] CategoryHint& hint() const { return *_hint; }
    // Made on the first switch to Movies or Series; null before.
    [[nodiscard]] GuideStreamGrid* streamGrid() const { return _grid; }
    [[nodiscard]] bool streamGridShown() const { return _state.mode != GuideMode::LiveTv; }
    // Whether the device has a menu button the guide could show; false until the host answered.
    [[nodiscard]] bool menuButtonUsable() const { return _menuButtonUsable; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Each returns whether the guide acted on the key.
    bool handleToolbarKey(int key);
    bool handleGridKey(int key);
    bool handleChannelKey(int key);
    void moveRow(int step);
    void enterToolbar();
    void leaveToolbar();
    void focusToolbarEntry();
    void playCurrentChannel();
    void setMode(GuideMode mode);
    void setCurrentChannelId();
    void draw();
    void layoutParts();

    GuideServices _services;
    GuideState _state;
    ListFocusModel* _focus = nullptr;
    GuideToolbar* _toolbar = nullptr;
    GuideHeader* _header = nullptr;
    GuideRows* _rows = nullptr;
    CategoryHint* _hint = nullptr;
    ChannelInfoPane* _pane = nullptr;
    GuideStreamGrid* _grid = nullptr;
    bool _menuButtonUsable = false;
    bool _coveredByPage = false;  // hidden with the main screen under a page, not left
};

}  // namespace korvid::guide
