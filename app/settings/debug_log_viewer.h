#pragma once

#include "app/settings/settings_services.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

namespace glaze {
class Timer;
}

namespace korvid::settings {

class ActionButton;
class LogLinesModel;

// The debug log page: the window's recent log lines, coloured, refreshed every second and following the end until
// Up scrolls away; the process's memory; "Send logs to server", "Copy logs to clipboard" and "Clear logs". Left and
// Right move between the buttons, Up and Down scroll, Return or Select activate, a back key closes. Log lines are
// shown as plain text. A page of the window's navigator; GUI thread only.
class DebugLogViewer final : public QWidget {
    Q_OBJECT
public:
    explicit DebugLogViewer(SettingsServices services, QWidget* parent = nullptr);
    ~DebugLogViewer() override;

    [[nodiscard]] QListView* list() const { return _list; }
    [[nodiscard]] bool isFollowing() const { return _following; }
    [[nodiscard]] int currentButton() const { return _current; }
    [[nodiscard]] ActionButton* button(int index) const { return _buttons.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] QString titleCount() const;
    [[nodiscard]] QString bottomText() const;

    // The refresh of each second: the rows follow the log, the memory is read again.
    void updateLogs();
    void sendLogsToServer();
    void copyLogsToClipboard();
    void clearLogs();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollBy(int pixels);
    bool focusButton(int index);
    [[nodiscard]] QString joinedLines() const;

    SettingsServices _services;
    std::unique_ptr<LogLinesModel> _model;
    std::unique_ptr<glaze::Timer> _refresh;
    QPointer<QListView> _list;
    QPointer<QLabel> _count;
    QPointer<QLabel> _bottom;
    std::array<ActionButton*, 3> _buttons{};
    QString _memory = QStringLiteral("N/A");
    int _current = 0;
    bool _following = true;
    bool _focusedOnce = false;
};

}  // namespace korvid::settings
