#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace glaze {
class Timer;
}

namespace korvid {
class Globals;
}

namespace korvid::shell {

// Stands in for the three-column browser until the browsing screens exist: one focusable row per source of the
// registry with its counts, "<name>: <n> categories, <n> channels, <n> movies, <n> series". refreshDrawer
// rebuilds it at most once per 500 ms. GUI thread only.
class ListLevels : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 500;

    ListLevels(Globals& globals, QWidget* parent = nullptr);
    ~ListLevels() override;

    void refreshDrawer();
    [[nodiscard]] QStringList rowTexts() const;
    [[nodiscard]] int rebuilds() const { return _rebuilds; }

    // "<name>: <n> categories, <n> channels, <n> movies, <n> series"
    [[nodiscard]] static QString sourceSummary(Globals& globals, const QString& source);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    Globals& _globals;
    std::unique_ptr<glaze::Timer> _throttle;
    bool _pending = false;
    int _rebuilds = 0;
};

}  // namespace korvid::shell
