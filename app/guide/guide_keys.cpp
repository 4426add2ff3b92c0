// The guide's keys: Back leaves the guide; the arrows move through the toolbar, the movies and series grid or the
// channel rows and their programmes; Select plays the current channel. A key the guide acts on goes no further,
// so the main screen does not act on it too. Held keys move once: repeats are taken but do nothing.
#include "app/guide/guide.h"

#include "app/catalogue/channel_lookup.h"
#include "app/guide/guide_rows.h"
#include "app/guide/guide_stream_grid.h"
#include "app/guide/guide_toolbar.h"
#include "app/guide/list_focus_model.h"
#include "glaze/clock.h"
#include "glaze/ui/keys.h"

#include <QKeyEvent>

namespace korvid::guide {

namespace {

bool isArrow(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
}

}  // namespace

// Sorts out the keys the guide cares about, then hands the key to one handler by state: the
// toolbar first, then the grid, then the channel rows. The toolbar flag is tested before the mode
// because the toolbar can hold the focus in every mode.
void Guide::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool back = glaze::isBackKey(*event, this);
    const bool guideKey = back || isArrow(key) || glaze::isActivateKey(key);
    // While a drawer is open even Back and the arrows are passed on, so this test must come before
    // the event is accepted.
    if (!guideKey || (_services.drawersOpen && _services.drawersOpen())) {
        event->ignore();
        return;
    }
    event->accept();
    // Repeats are dropped after accept(), so a held key neither moves the guide again nor reaches
    // the parent widget.
    if (event->isAutoRepeat())
        return;
    if (back) {
        if (_services.leaveGuide)
            _services.leaveGuide();
        return;
    }
    bool acted = false;
    if (_state.toolbarFocused)
        acted = handleToolbarKey(key);
    else if (streamGridShown())
        acted = handleGridKey(key);
    else
        acted = handleChannelKey(key);
    // The arrows move inside the guide only; what it does not act on still stays out of the main screen's
    // arrow actions (browser, menu, sheet), which make no sense over the guide.
    if (!acted && !isArrow(key))
        event->ignore();
}

// Left and Select are not acted on here. keyPressEvent() then keeps Left, being an arrow, but
// passes Select on.
bool Guide::handleToolbarKey(int key)
{
    const int count = static_cast<int>(_toolbar->entries().size());
    switch (key) {
        case Qt::Key_Up:
            // The index is first brought back into the list, which may have become shorter: index
            // 5 with 3 entries counts as 2, and Up gives 1. At the first entry Up stays there.
            _state.toolbarFocusIndex = std::max(0, std::min(_state.toolbarFocusIndex, count - 1) - 1);
            focusToolbarEntry();
            return true;
        case Qt::Key_Down:
            _state.toolbarFocusIndex = std::min(count - 1, _state.toolbarFocusIndex + 1);
            focusToolbarEntry();
            return true;
        case Qt::Key_Right:
            leaveToolbar();
            return true;
        default:
            return false;
    }
}

// Lets the grid try the key first; only when it hands the focus back does the guide change its own
// state.
bool Guide::handleGridKey(int key)
{
    if (!_grid)
        return false;
    switch (_grid->handleKey(key)) {
        case GuideStreamGrid::KeyResult::Ignored:
            return false;
        case GuideStreamGrid::KeyResult::Handled:
            return true;
        case GuideStreamGrid::KeyResult::HandBack:
            _state.toolbarFocused = true;
            _state.toolbarFocusIndex = 1;
            _focus->setAlternateFocus(searchHelpKey(_state.mode));
            // The flag is already set, so keys arriving during the wait go to the toolbar handler.
            // It is tested again when the time is up, because Right may have left the toolbar
            // meanwhile and the focus must not be pulled back.
            _services.clock.singleShot(kFocusHandOffMs, this, [this] {
                if (_state.toolbarFocused)
                    focusToolbarEntry();
            });
            return true;
    }
    return false;
}

bool Guide::handleChannelKey(int key)
{
    switch (key) {
        case Qt::Key_Up:
            moveRow(-1);
            return true;
        case Qt::Key_Down:
            moveRow(1);
            return true;
        case Qt::Key_Left:
            // Left walks back through the programmes and, from the first one, goes on into the
            // toolbar.
            if (_state.programIndex > 0) {
                --_state.programIndex;
                _focus->setCurrentChannel(_state.currentSource, _state.currentChannelId, _state.programIndex);
            } else {
                enterToolbar();
            }
            return true;
        case Qt::Key_Right:
            ++_state.programIndex;
            _focus->setCurrentChannel(_state.currentSource, _state.currentChannelId, _state.programIndex);
            return true;
        // Only Select gets here: Back and all other keys were dealt with in keyPressEvent().
        default:
            playCurrentChannel();
            return true;
    }
}

// Moves to a neighbouring row without wrapping round: with 10 rows, Down on row 9 gives 10 and is
// dropped. With no current channel Down takes row 0 and Up does nothing. A current channel that is
// not among the rows blocks both.
void Guide::moveRow(int step)
{
    const std::vector<GuideRows::Row>& rows = _rows->rows();
    if (rows.empty())
        return;
    int target = 0;
    if (!_state.currentChannelId.isEmpty()) {
        std::vector<GuideChannel> channels;
        channels.reserve(rows.size());
        for (const GuideRows::Row& row : rows)
            channels.push_back(row.channel);
        const int current = GuideState::getChannelIndex(_state.currentSource, _state.currentChannelId, channels);
        target = current + step;
        if (current < 0 || target < 0 || target >= static_cast<int>(rows.size()))
            return;
    } else if (step < 0) {
        return;
    }
    const GuideChannel& next = rows[static_cast<size_t>(target)].channel;
    // next points into the rows held by GuideRows, which clears them when it reloads for a new
    // channel. Source and id are therefore copied into the state before the focus model is told,
    // and next must not be used after that.
    _state.currentSource = next.source;
    _state.currentChannelId = QString::number(next.channel.streamId);
    // A programme index counts within one row, so it starts again at the first.
    _state.programIndex = 0;
    _focus->setCurrentChannel(_state.currentSource, _state.currentChannelId, 0);
}

void Guide::enterToolbar()
{
    // An empty toolbar could not take the focus, so the keys stay with the rows.
    if (_toolbar->entries().isEmpty())
        return;
    _state.toolbarFocused = true;
    _state.toolbarFocusIndex = 1;
    focusToolbarEntry();
    _focus->setAlternateFocus(searchHelpKey(_state.mode));
}

void Guide::focusToolbarEntry()
{
    const QList<ToolbarEntry*> entries = _toolbar->entries();
    // The list is fetched anew on each call and the index checked against it, so an index outside
    // the list leaves the focus where it is.
    if (_state.toolbarFocusIndex >= 0 && _state.toolbarFocusIndex < entries.size())
        entries[_state.toolbarFocusIndex]->setFocus(Qt::OtherFocusReason);
}

void Guide::leaveToolbar()
{
    // Cleared first, since the delayed call below hands over the focus only while the flag is
    // false.
    _state.toolbarFocused = false;
    setFocus(Qt::OtherFocusReason);
    if (streamGridShown()) {
        _services.clock.singleShot(kFocusHandOffMs, this, [this] {
            // In the 100 ms the user may have gone back to the toolbar or switched to Live TV; in
            // either case the grid must not take the focus.
            if (_grid && streamGridShown() && !_state.toolbarFocused)
                _grid->takeFocus();
        });
        return;
    }
    // The programme index was kept while the toolbar had the focus, so the same programme is
    // current again.
    _focus->setCurrentChannel(_state.currentSource, _state.currentChannelId, _state.programIndex);
}

void Guide::playCurrentChannel()
{
    const std::optional<ExtendedChannelInfo> channel =
        getChannelFromStreamId(_services.globals, _state.currentSource, _state.currentChannelId);
    // A channel the lookup does not find leaves the guide open and starts nothing.
    if (!channel)
        return;
    if (_services.launchVideo)
        _services.launchVideo(*channel);
    if (_services.leaveGuide)
        _services.leaveGuide();
}

}  // namespace korvid::guide
