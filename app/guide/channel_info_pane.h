#pragma once

#include "app/foundation/records/x_channel.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QLabel;

namespace korvid {
class Globals;
}

namespace korvid::guide {

class ListFocusModel;
struct GuideServices;

// The help entry the pane shows while a toolbar entry has focus.
struct ToolbarItemInfo {
    QString key;
    QString title;
    QString description;
};

// The guide's information pane beside the video: the focused programme of the current channel (title,
// description, the channel's picture), the help of the focused toolbar entry, or what the stream grid posts for
// its highlighted tile. Texts from the catalogue and the guide are plain text. GUI thread only.
class ChannelInfoPane : public QWidget {
    Q_OBJECT
public:
    static const std::array<ToolbarItemInfo, 7>& toolbarHelp();

    ChannelInfoPane(GuideServices& services, ListFocusModel& focus, QWidget* parent = nullptr);

    // Fills the pane for the key text (a stream id of `source`, or empty for the last channel played) and programme
    // index.
    void showKey(const QString& source, const QString& key, int programIndex);
    // What the stream grid posts for its highlighted tile: it stays until the focus model changes next.
    void showPosted(const QString& name, const QString& plot, const QString& pictureAddress);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString description() const;
    [[nodiscard]] const QString& key() const { return _key; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Picture { None, Channel, Icon, Address, NoImage };

    void onFocusChanged();
    void updateChannelInformation(const std::optional<XChannel>& channel, int programIndex);
    void setTexts(const QString& title, const QString& description);

    GuideServices& _services;
    ListFocusModel& _focus;
    QLabel* _title = nullptr;
    QLabel* _description = nullptr;
    QString _key;
    Picture _picture = Picture::None;
    XChannel _pictureChannel;
    QString _pictureAddress;
};

}  // namespace korvid::guide
