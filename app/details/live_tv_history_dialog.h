#pragma once

#include "app/details/details_services.h"
#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/x_channel.h"

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;

namespace korvid::details {

// "Program History": the guide programmes of one archived live channel that its archive still holds, newest first
// (at most 50), each with its time and how long ago it ended. Up/Down choose, OK jumps playback to the programme's
// start in timeshift, Back closes. The globals and the resume record are changed only once the switch has
// succeeded, so a failed jump leaves them naming what played before. An overlay of the window's UI kit, closed
// through onClose. GUI thread only.
class LiveTVHistoryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 88;

    LiveTVHistoryDialog(DetailsServices services, XChannel channel, QString providerName, std::function<void()> onClose,
                        QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<EpgProg>& programs() const { return _programs; }
    [[nodiscard]] int selectedIndex() const { return _selected; }
    [[nodiscard]] const QString& errorMessage() const { return _errorMessage; }
    [[nodiscard]] QPushButton* retryButton() const { return _retry; }
    [[nodiscard]] QPushButton* closeButton() const { return _close; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void loadProgramHistory();
    void select(int index);
    void jump(int index);
    [[nodiscard]] QRect listRect() const;

    DetailsServices _services;
    XChannel _channel;
    QString _providerName;
    std::function<void()> _onClose;
    std::vector<EpgProg> _programs;
    QString _errorMessage;
    int _selected = 0;
    int _scroll = 0;
    QPushButton* _retry = nullptr;
    QPushButton* _close = nullptr;
};

// Jumps playback to a programme's start: the channel's place and source first (a failure there changes nothing and
// keeps the dialog), then onClose, 100 ms, the timeshift switch, and only after it the globals and the saved resume
// record. Failures are logged and told in a toast.
QCoro::Task<> jumpToProgram(DetailsServices services, XChannel channel, QString providerName, EpgProg programme,
                            std::function<void()> onClose);

}  // namespace korvid::details
