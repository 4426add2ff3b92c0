#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace korvid {
class Logger;
}

namespace korvid::web {
class WebServer;
}

namespace korvid::web_panel {

class QrCodeView;

// What the access panel shows of the window's web server: the address, the access code as it is (a user's
// password keeps its capitals), a QR code of "http://<address>:<port>?code=<code>" and the buttons Copy URL, Copy
// Code and Close. It follows the server: a renewed code replaces the shown one, a stopped server shows "Web Server
// Not Running". It shows nothing while the server's instructions flag is off; opening turns the flag on and starts
// the server when none runs. Closing (Close, a back key, Backspace, or the flag turned off by a signed-in page)
// calls the close action once. GUI thread only.
class WebServerDisplayWidget final : public QWidget {
    Q_OBJECT
public:
    enum class Shown { Nothing, NotRunning, Access };
    static constexpr int kWideFrom = 600;
    static constexpr int kWideQrSide = 300;
    static constexpr int kNarrowQrSide = 150;
    static constexpr int kCopiedMessageMs = 2000;

    WebServerDisplayWidget(web::WebServer& server, const Logger& log, std::function<void()> close,
                           QWidget* parent = nullptr);

    [[nodiscard]] Shown shown() const;
    // "http://<address>:<port>" without the code, or "N/A".
    [[nodiscard]] QString baseUrl() const;
    // Runs the close action unless it ran already, turning the instructions off first.
    void closeInstructions();
    // The route was left by a back navigation: the same as closing, without asking to close again.
    void routeLeft();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    enum Button { CopyUrl, CopyCode, Close, ButtonCount };

    void buildAccessPage();
    void buildNotRunningPage();
    void startServerIfNeeded();
    void updateDisplayInfo();
    void showCurrentState();
    void handleInstructionsChange(bool shown);
    void focusFirstButton();
    bool moveFocus(Button from, int key);
    void copyToClipboard(const QString& text);

    web::WebServer& _server;
    const Logger& _log;
    std::function<void()> _close;
    QString _qrText;
    QString _code;
    bool _closing = false;

    QStackedWidget* _stack = nullptr;
    QWidget* _nothingPage = nullptr;
    QWidget* _notRunningPage = nullptr;
    QScrollArea* _accessPage = nullptr;
    QWidget* _column = nullptr;
    QLabel* _address = nullptr;
    QLabel* _codeLabel = nullptr;
    QrCodeView* _qr = nullptr;
    std::array<QPushButton*, ButtonCount> _buttons{};
};

}  // namespace korvid::web_panel
