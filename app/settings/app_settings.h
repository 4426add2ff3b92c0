#pragma once

#include "app/foundation/app_state.h"
#include "app/foundation/settings.h"
#include "app/settings/setting_controls.h"
#include "app/settings/setting_values.h"
#include "app/settings/settings_services.h"
#include "app/widgets/focus_debounce_mixin.h"
#include "app/widgets/focus_debouncer.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <vector>

namespace korvid::settings {

// The settings screen: eleven cards of the twelve user-facing settings, each control with its "Reset". Every edit
// goes at once to the window's app state and settings, so the rest of the window follows it; nothing is stored until
// the user leaves and answers "Save" in "Unsaved Changes". Up and Down walk the 24 controls in order, wrapping; Left
// and Right move sliders; Return, Enter, Select or Space activate. The port and password apply when their editing
// ends (Return, focus leaving the field, leaving the screen). A page of the window's navigator; GUI thread only.
class AppSettings final : public QWidget {
    Q_OBJECT
public:
    explicit AppSettings(SettingsServices services, QWidget* parent = nullptr);
    ~AppSettings() override;

    [[nodiscard]] const WorkingCopy& workingCopy() const { return _copy; }
    [[nodiscard]] bool hasUnsavedChanges() const { return _unsaved; }
    // The control of a focus label ("ForceLandscapeSwitch", ...), or null.
    [[nodiscard]] QWidget* control(const QString& focusLabel) const;
    // The value lines: "Cache Duration: 5.0 seconds", "Update Interval: 4.0 hours".
    [[nodiscard]] QString cacheLine() const;
    [[nodiscard]] QString guideLine() const;

    // Every request to leave: closes at once without unsaved changes, else asks "Unsaved Changes".
    QCoro::Task<> handleExitRequest();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCards(QWidget* list);
    QWidget* card(QWidget* list, const QString& title, const std::vector<QWidget*>& rows, const QString& note = {});
    QWidget* controlRow(QWidget* parent, QWidget* control, const QString& resetLabel, std::function<void()> reset);
    QWidget* webServerCard(QWidget* list);
    QWidget* addControl(QWidget* control);
    // "Focus: <label> hasFocus: <true|false>" for one of the first sixteen controls.
    void logFocus(const QObject* control, bool focused) const;

    // One edit: the working copy is already set; the app state and the window's settings take `update`, and the
    // unsaved-changes flag is set.
    void edit(const AppState::Update& update);
    void showValues();
    void moveFocus(int step);
    void focusControl(QWidget* control);
    QCoro::Task<> choose(QString title, QStringList entries, QString current, ChoiceLine* line,
                         std::function<void(const QString&)> apply);
    void applyPortField();
    void applyPasswordField();
    // Writes the twelve values and the window's other settings; a failure is told and keeps the flag set.
    QCoro::Task<bool> saveSettings();
    void restoreOpeningValues();
    void close();

    SettingsServices _services;
    WorkingCopy _copy;
    AppState::Values _openingState;
    korvid::AppSettings _openingSettings;
    bool _unsaved = false;
    bool _selectionOpen = false;
    bool _exitAsked = false;
    bool _focusedOnce = false;

    // Four of the focus log lines wait for the focus to settle; leaving the page drops what is pending.
    FocusDebouncer _focusDebouncer;
    widgets::FocusDebounceMixin _debouncedFocus{_focusDebouncer};
    std::vector<QPointer<QWidget>> _order;  // the 24 controls, in focus order
    QHash<QWidget*, QPointer<QWidget>> _cardOf;
    QPointer<QScrollArea> _scroll;
    QPointer<SettingSwitch> _landscape, _quality, _experimental, _reporting, _pip;
    QPointer<SettingSlider> _cache, _guide;
    QPointer<QLabel> _cacheLine, _guideLine;
    QPointer<ChoiceLine> _channel, _audio, _subtitle;
    QPointer<QLineEdit> _port, _password;
};

}  // namespace korvid::settings
