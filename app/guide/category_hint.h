#pragma once

#include <QLabel>

namespace korvid::guide {

class ListFocusModel;
struct GuideServices;

// The line under the channel rows: whether all channels or only the favourites are listed. GUI thread only.
class CategoryHint : public QLabel {
    Q_OBJECT
public:
    CategoryHint(GuideServices& services, ListFocusModel& focus, QWidget* parent = nullptr);

    void refresh();

private:
    GuideServices& _services;
};

}  // namespace korvid::guide
