#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace glaze {
class BottomSheetHost;
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::shell {

// Stands in for the playback sheet's controller until the playback overlays exist. The sheet shows a history
// row (the live-TV sheet) or the movie's controls (the VOD sheet); the VOD sheet closes itself after 15 s in
// which no key reached it. GUI thread only.
class MyBottomSheet : public QObject {
    Q_OBJECT
public:
    static constexpr int kCloseAfterIdleMs = 15'000;

    MyBottomSheet(glaze::BottomSheetHost& host, const glaze::Clock& clock, QObject* parent = nullptr);
    ~MyBottomSheet() override;

    // Shows the sheet: the live-TV sheet when fullSize, else the VOD sheet.
    void show(bool fullSize, bool openedDueToPause);
    // Arms the 15 s idle timer; every key that reaches the sheet restarts it.
    void setupCloseTimer(std::function<void()> onClose);
    void updateSelection() {}
    void close();

    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] bool isFullSize() const { return _fullSize; }
    [[nodiscard]] bool openedDueToPause() const { return _openedDueToPause; }
    [[nodiscard]] QWidget* historyRow(int index) const { return index == 0 ? _historyRow0.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    glaze::BottomSheetHost& _host;
    std::unique_ptr<glaze::Timer> _closeTimer;
    std::function<void()> _onClose;
    QPointer<QWidget> _historyRow0;
    bool _fullSize = false;
    bool _openedDueToPause = false;
};

}  // namespace korvid::shell
