#pragma once

#include "app/filters/hidden_filters.h"

#include <QSet>
#include <QWidget>

#include <memory>
#include <vector>

namespace korvid {
class Globals;
}  // namespace korvid

namespace korvid::menu {

class FilterListView;

// The channels of one live category, each shown or hidden one by one with Space or Enter. It starts from the
// filter screen's working map and writes the category's whole list back into it at every toggle; nothing is
// stored until the filter screen saves. Back pops it with whether anything changed. GUI thread only.
class ChannelFilterPage : public QWidget {
    Q_OBJECT
public:
    ChannelFilterPage(Globals& globals, QString providerName, QString categoryId, QString categoryName,
                      std::shared_ptr<filters::ChannelMap> hiddenChannels, QWidget* parent = nullptr);

    struct Channel {
        qint64 streamId = 0;
        QString name;
    };

    [[nodiscard]] const std::vector<Channel>& channels() const { return _channels; }
    [[nodiscard]] const std::vector<qint64>& hiddenStreamIds() const { return _hiddenStreamIds; }
    [[nodiscard]] bool changed() const { return _changed; }
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] FilterListView* channelList() const { return _list; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void loadChannelsAndFocus();
    void toggleChannelVisibility(qint64 streamId);
    bool handleListKey(QKeyEvent* event);
    void leave();

    Globals& _globals;
    QString _providerName;
    QString _categoryId;
    std::shared_ptr<filters::ChannelMap> _hiddenChannels;
    std::vector<qint64> _hiddenStreamIds;
    QSet<qint64> _hiddenLookup;
    std::vector<Channel> _channels;
    bool _changed = false;
    FilterListView* _list = nullptr;
};

}  // namespace korvid::menu
