#pragma once

#include "app/filters/hidden_filters.h"
#include "app/widgets/focusable_dialog_option.h"

#include <QCoroTask>

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;

namespace korvid {
class Globals;
}  // namespace korvid

namespace korvid::menu {

class FilterListView;

// One live category of the filter screen, made afresh at every rebuild.
struct CategoryRowData {
    QString name;
    QString categoryId;
    int channelCount = 0;
    bool isVisible = true;
    int hiddenCount = 0;

    // Some, but not all, of its channels are hidden one by one.
    [[nodiscard]] bool partlyFiltered() const { return hiddenCount > 0 && hiddenCount != channelCount; }
};

// The filter screen of one source: its live categories with how many channels each shows. Space, Enter or Select
// hides or shows the selected category, Right opens its channels, Left goes to "Close". Changes stay in working
// copies until leaving asks "Save changes?"; Save stores both filters, Discard drops the changes, Cancel stays.
// A page of the window's navigator that pops itself. GUI thread only.
class FilterDialog : public QWidget {
    Q_OBJECT
public:
    FilterDialog(Globals& globals, QString providerName, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<CategoryRowData>& categoryRows() const { return _rows; }
    [[nodiscard]] const QStringList& hiddenCategories() const { return _hiddenCats; }
    [[nodiscard]] const filters::ChannelMap& hiddenChannels() const { return *_hiddenChannels; }
    [[nodiscard]] bool hasChanges() const { return _hasChanges; }
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] FilterListView* categoryList() const { return _list; }
    [[nodiscard]] QWidget* closeButton() const { return _close; }

    // Leaving: at once without changes, else after the "Save changes?" answer.
    void handleBackPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadFiltersAndFocus();
    void buildCategoryList();
    void toggleCategoryVisibility(int row);
    bool handleListKey(QKeyEvent* event);
    QCoro::Task<> openChannelFilter(int row);
    QCoro::Task<> askAndLeave();
    void commitChanges();
    void revertChanges();
    void leave();

    Globals& _globals;
    QString _providerName;
    QStringList _hiddenCats;
    // Shared with the channel page, which writes a category's whole list into it.
    std::shared_ptr<filters::ChannelMap> _hiddenChannels = std::make_shared<filters::ChannelMap>();
    QStringList _originalCats;
    filters::ChannelMap _originalChannels;
    std::vector<CategoryRowData> _rows;
    bool _hasChanges = false;
    bool _busy = false;  // a question or the channel page is open
    QWidget* _panel = nullptr;
    QLabel* _title = nullptr;
    FilterListView* _list = nullptr;
    // A focusable row rather than a push button: the window's arrow-key focus takes every arrow from buttons, and
    // Left here goes back to the list.
    widgets::FocusableDialogOption* _close = nullptr;
};

}  // namespace korvid::menu
