#pragma once

#include <QObject>
#include <QString>

namespace korvid::guide {

// The guide's shared focus: the current channel (its source and stream id) and the focused programme in its row, or the
// help key of the focused toolbar entry. The rows, the information pane and the hint line follow it. Each operation
// sets every field, then announces the change once. GUI thread only.
class ListFocusModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QString& currentSource() const { return _currentSource; }
    [[nodiscard]] const QString& currentChannelId() const { return _currentChannelId; }
    [[nodiscard]] const QString& alternateFocus() const { return _alternateFocus; }
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] bool toolbarFocus() const { return _toolbarFocus; }
    // The rows must take their channel slice again and the hint line must redraw.
    [[nodiscard]] bool reloadList() const { return _reloadList; }

    void setCurrentChannel(const QString& source, const QString& channelId, int index)
    {
        set(source, channelId, index, false, {}, false);
    }
    void setData(const QString& source, const QString& channelId, int index)
    {
        set(source, channelId, index, true, {}, false);
    }
    void setAlternateFocus(const QString& key) { set({}, {}, 0, true, key, true); }
    // The programme highlight turns pale (toolbar focus) or strong again without moving.
    void setToolbarFocus(bool toolbarFocus);

Q_SIGNALS:
    void changed();

private:
    void set(const QString& source, const QString& channelId, int index, bool reload, const QString& alternate,
             bool toolbar);

    QString _currentSource;
    QString _currentChannelId;
    QString _alternateFocus;
    int _index = -1;
    bool _toolbarFocus = false;
    bool _reloadList = false;
};

}  // namespace korvid::guide
