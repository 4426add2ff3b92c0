#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace glaze {
class Clock;
}

namespace korvid::search_guide {

// Stands in for the search screen until it exists: its search field, which the title bar's search fills. GUI
// thread only.
class SearchList : public QWidget {
    Q_OBJECT
public:
    SearchList(const glaze::Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] QString searchText() const;
    [[nodiscard]] QLineEdit* searchField() const { return _field; }
    // After the next frame: the field holds the text with the cursor at its end.
    void setSearchText(const QString& text);
    // After the next frame: the field has the keyboard focus.
    void requestSearchInputFocus();

private:
    const glaze::Clock& _clock;
    QLineEdit* _field = nullptr;
};

}  // namespace korvid::search_guide
