#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;

namespace korvid::host {

// The 30 px bar along the top of every window (and, with isOverlayToolbar, the bar shown over a full-screen
// window): window buttons, the application icon and name, "File" and "Help", and at the right end the search
// field, the speaker symbol and the volume slider. Empty bar, icon and name move the window when dragged; a
// click on the icon opens the menus. The bar reports what the user does as signals; the application delegate
// acts on the bar's own window. GUI thread only.
class CustomTitleBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kButtonWidth = 45;
    static constexpr int kSearchWidth = 150;
    static constexpr int kSearchHeight = 22;
    static constexpr int kVolumeSliderWidth = 100;
    static constexpr int kVolumeBarHeight = 24;
    static constexpr int kIconSize = 16;
    static constexpr int kSpacing = 8;
    static constexpr int kVolumePadding = 12;
    static constexpr int kIconX = 78;
    static constexpr int kTitleX = 102;
    static constexpr int kWindowButtonSize = 12;

    explicit CustomTitleBarView(QWidget* parent = nullptr);

    // Set for the bar over a full-screen window: it never moves the window.
    void setOverlayToolbar(bool overlay) { _isOverlayToolbar = overlay; }
    [[nodiscard]] bool isOverlayToolbar() const { return _isOverlayToolbar; }

    // Queued: puts the keyboard focus into the search field, its text selected.
    void focusSearchField();
    // Shows volume on the slider and its speaker symbol, without reporting a change.
    void setVolume(int volume);
    // The speaker symbol's name for a volume: "speaker.slash.fill" or "speaker.wave.1/2/3.fill".
    [[nodiscard]] static QString volumeSymbolName(int volume);
    [[nodiscard]] QString volumeSymbol() const { return _volumeSymbol; }
    // Whether a point in the bar's coordinates falls on the search field, the slider, the speaker symbol, File,
    // Help or a window button.
    [[nodiscard]] bool isPointInControl(QPoint point) const;

    [[nodiscard]] QLabel* iconImageView() const { return _iconImageView; }
    [[nodiscard]] QLabel* titleLabel() const { return _titleLabel; }
    [[nodiscard]] QLineEdit* searchField() const { return _searchField; }
    [[nodiscard]] QSlider* volumeSlider() const { return _volumeSlider; }
    [[nodiscard]] QLabel* volumeIcon() const { return _volumeIcon; }
    [[nodiscard]] QPushButton* fileButton() const { return _fileButton; }
    [[nodiscard]] QPushButton* helpButton() const { return _helpButton; }
    [[nodiscard]] QToolButton* closeButton() const { return _closeButton; }
    [[nodiscard]] QToolButton* minimizeButton() const { return _minimizeButton; }
    [[nodiscard]] QToolButton* zoomButton() const { return _zoomButton; }

Q_SIGNALS:
    // The field's whole text after each edit by the user.
    void didChangeSearchText(const QString& text);
    void didChangeVolume(int volume);
    void showFileMenu();
    void showHelpMenu();
    void showMenus();
    void closeClicked();
    void minimizeClicked();
    void zoomClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutComponents();
    void updateVolumeIcon(int volume);
    void volumeSliderChanged(int value);
    void beginMove(QPoint globalPosition);

    QLabel* _iconImageView = nullptr;
    QLabel* _titleLabel = nullptr;
    QPushButton* _fileButton = nullptr;
    QPushButton* _helpButton = nullptr;
    QLineEdit* _searchField = nullptr;
    QLabel* _volumeIcon = nullptr;
    QSlider* _volumeSlider = nullptr;
    QToolButton* _closeButton = nullptr;
    QToolButton* _minimizeButton = nullptr;
    QToolButton* _zoomButton = nullptr;
    QString _volumeSymbol;
    bool _isOverlayToolbar = false;
    // Where a drag that the platform could not take over grabbed the window, relative to its origin.
    std::optional<QPoint> _dragOffset;
    // A press on the icon that has not moved yet, in global coordinates.
    std::optional<QPoint> _iconPress;
};

}  // namespace korvid::host
