#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvid::overlays {

// The VOD form of the control sheet as the factory configures it; fixed for the sheet's life.
struct VODBottomSheet {
    QPointer<QWidget> progressFocusNode;
    std::function<void()> onClose;
    std::function<void()> onAudio;
    std::function<void()> onSubtitles;
    std::function<void()> onMenus;
    std::function<void()> onSettings;
    std::function<void()> onSearch;
    QString streamName;
    bool openedDueToPause = false;
};

// Stands in for the VOD sheet's view until its progress, scrubbing and buttons exist: the title and the progress
// control, which takes the focus. GUI thread only.
class VODBottomSheetState : public QWidget {
    Q_OBJECT
public:
    explicit VODBottomSheetState(VODBottomSheet config, QWidget* parent = nullptr);

    [[nodiscard]] const VODBottomSheet& config() const { return _config; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    VODBottomSheet _config;
    bool _focusGiven = false;
};

}  // namespace korvid::overlays
