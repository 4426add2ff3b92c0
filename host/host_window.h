#pragma once

#include <QPointer>
#include <QWidget>

namespace korvid::host {

// A frameless top-level window of the host (the main window or an extra one). The title bar draws its own window
// buttons; the window's edges resize it. The window reports its events as signals, which the application delegate
// turns into its window-delegate calls. GUI thread only.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    // Presses this close to an edge resize the window.
    static constexpr int kResizeMargin = 4;

    // identifier: "KorvidMainWindow" or "KorvidWindow-" + UUID; also the window's object name.
    explicit HostWindow(const QString& identifier);
    ~HostWindow() override;

    [[nodiscard]] static QString mainWindowIdentifier() { return QStringLiteral("KorvidMainWindow"); }
    [[nodiscard]] QString identifier() const { return objectName(); }
    [[nodiscard]] bool isMainWindow() const { return identifier() == mainWindowIdentifier(); }
    [[nodiscard]] bool isFullScreenWindow() const { return _fullScreen; }
    // Enters or leaves full screen, reporting the steps through the four full-screen signals.
    void toggleFullScreen();

Q_SIGNALS:
    void windowWillClose();
    void windowDidResize();
    void windowDidMove();
    void windowDidBecomeKey();
    void windowWillEnterFullScreen();
    void windowDidEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidExitFullScreen();
    // Any pointer movement over the window, in global coordinates, whichever child is under it.
    void pointerMoved(QPoint globalPosition);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    [[nodiscard]] Qt::Edges edgesAt(QPoint position) const;

    QPointer<QWindow> _watchedHandle;
    bool _fullScreen = false;
    // The frame to return to when leaving full screen.
    QRect _normalGeometry;
};

}  // namespace korvid::host
