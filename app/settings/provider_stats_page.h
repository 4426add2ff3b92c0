#pragma once

#include "app/settings/provider_stats.h"
#include "app/settings/settings_services.h"

#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include <memory>
#include <optional>

namespace korvid::widgets {
class ScrollAnimation;
}  // namespace korvid::widgets

namespace korvid::settings {

class ActionButton;

// A source's statistics: its catalogue counts, what its processed-data caches hold on disk and the extent of its
// cached guide, with "Clear Cache" and "Refresh Data". Up/Down scroll the table (Down past its end reaches the
// buttons, Up from a button comes back), Left/Right move between the buttons, a back key closes. The source's name
// and every value are plain text. A page of the window's navigator; GUI thread only.
class ProviderStatsPage final : public QWidget {
    Q_OBJECT
public:
    ProviderStatsPage(SettingsServices services, QString providerName, QWidget* parent = nullptr);
    ~ProviderStatsPage() override;

    [[nodiscard]] const QString& providerName() const { return _providerName; }
    // The last statistics shown; none while the first load runs.
    [[nodiscard]] const std::optional<ProviderStats>& stats() const { return _stats; }
    [[nodiscard]] int loadsFinished() const { return _loadsFinished; }
    [[nodiscard]] QTableWidget* table() const { return _table; }
    [[nodiscard]] QLabel* emptyLine() const { return _empty; }
    [[nodiscard]] QLabel* totalLine() const { return _total; }
    [[nodiscard]] ActionButton* clearButton() const { return _clear; }
    [[nodiscard]] ActionButton* refreshButton() const { return _refresh; }

    QCoro::Task<> clearProviderCache();
    QCoro::Task<> refreshProviderData();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> loadStats();
    void render();

    SettingsServices _services;
    QString _providerName;
    std::shared_ptr<ProviderCacheStores> _stores;
    std::optional<ProviderStats> _stats;
    int _loadsFinished = 0;
    QPointer<QLabel> _loading;
    QPointer<QLabel> _empty;
    QPointer<QTableWidget> _table;
    QPointer<QLabel> _total;
    ActionButton* _clear = nullptr;
    ActionButton* _refresh = nullptr;
    widgets::ScrollAnimation* _animation = nullptr;
    bool _focusedOnce = false;
};

}  // namespace korvid::settings
