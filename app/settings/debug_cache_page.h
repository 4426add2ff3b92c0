#pragma once

#include "app/settings/cache_scan.h"
#include "app/settings/settings_services.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

namespace korvid::widgets {
class ScrollAnimation;
}  // namespace korvid::widgets

namespace korvid::settings {

class UiWatchdog;

// The cache debug page: where the general, image and no-cache file stores lie on disk, their files, folders, size
// and up to ten of each folder's own files, with a summary. One scan runs, off the GUI thread, after the page is
// first shown; a watchdog logs a tick every half second and warns when the GUI thread held a tick back. Up/Down
// scroll 200 px, Page Up/Down most of a screen, a back key closes. Paths and samples are plain text. The page
// changes nothing on disk. A page of the window's navigator; GUI thread only.
class DebugCachePage final : public QWidget {
    Q_OBJECT
public:
    // Runs one scan on a worker thread; it should stop early once the flag is set (the page closed).
    using Scanner = std::function<CacheScan(const std::atomic_bool& cancel)>;

    explicit DebugCachePage(SettingsServices services, Scanner scanner = scanCaches, QWidget* parent = nullptr);
    ~DebugCachePage() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasScanned() const { return _scanned; }
    [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
    [[nodiscard]] const UiWatchdog& watchdog() const { return *_watchdog; }
    // Every text the content shows, one per line, in order (what a reader of the page sees).
    [[nodiscard]] QStringList shownTexts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> loadCacheInfo();
    void render();

    SettingsServices _services;
    Scanner _scanner;
    std::shared_ptr<std::atomic_bool> _cancel = std::make_shared<std::atomic_bool>(false);
    QPointer<QScrollArea> _scroll;
    widgets::ScrollAnimation* _animation = nullptr;
    UiWatchdog* _watchdog = nullptr;
    CacheScan _scan;
    bool _loading = false;
    bool _scanned = false;
    bool _started = false;
};

}  // namespace korvid::settings
