#pragma once

#include "app/onboarding/free_streams_catalogue.h"

#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QListView;
class QStackedWidget;

namespace korvid::onboarding {

class FreeStreamsTileModel;
class SourceForms;

// The browser of the free community playlists: "Recommended for you" and one section per language, driven by
// arrows and Select (no element inside takes the focus; the page's key table decides) and closed by Back through the
// form shortcuts around it. Select opens the preview of a tile; Up from the first tile reaches the header's
// "Copyrighted Stream?" and "×" controls.
// GUI thread only.
class FreeStreamsPage final : public QWidget {
    Q_OBJECT
public:
    explicit FreeStreamsPage(SourceForms& forms, QWidget* parent = nullptr);

    [[nodiscard]] int selectedIndex() const { return _selected; }
    [[nodiscard]] bool headerFocus() const { return _headerFocus; }
    [[nodiscard]] bool closeSelected() const { return _closeSelected; }
    [[nodiscard]] bool loaded() const { return _loaded; }
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] FreeStreamsTileModel* tiles() const { return _model; }
    [[nodiscard]] QListView* list() const { return _list; }
    // Shows a catalogue (the load's result; tests and rebuilds).
    void showCatalogue(const FreeStreamsResult& result);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load();
    void showError(const QString& message);
    void select(int tile);
    void openPreview(int tile);
    void activateCopyrightButton();
    void updateFocusLook();

    SourceForms& _forms;
    std::optional<FreeStreamsResult> _result;
    QStackedWidget* _content = nullptr;
    QLabel* _errorDetail = nullptr;
    QListView* _list = nullptr;
    FreeStreamsTileModel* _model = nullptr;
    int _selected = 0;
    bool _headerFocus = false;
    bool _closeSelected = false;
    bool _loaded = false;
};

}  // namespace korvid::onboarding
