#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace glaze {

class Clock;
class DirectionalFocus;
class ImageCache;
class Navigator;
class OverlayLayer;
class SnackBars;
class Theme;

// The UI kit of one window: its navigator, theme, image cache, snack bars and arrow-key focus, all tied to the
// window's transparent UI view and timed by the window's clock. It lives as a child of the view and dies with
// it; nothing of it is shared with another window. GUI thread only.
class UiKit : public QObject {
    Q_OBJECT
public:
    // Makes the kit of view (or returns the one it has).
    static UiKit* install(QWidget* view, const Clock& clock);
    // The kit of the window that widget is in (found through the widget's ancestors), or null.
    static UiKit* of(const QWidget* widget);

    ~UiKit() override;

    [[nodiscard]] QWidget* view() const { return _view; }
    [[nodiscard]] const Clock& clock() const { return _clock; }
    [[nodiscard]] OverlayLayer* overlayLayer() const;
    [[nodiscard]] Navigator& navigator() { return *_navigator; }
    [[nodiscard]] Theme& theme() { return *_theme; }
    [[nodiscard]] ImageCache& imageCache() { return *_imageCache; }
    [[nodiscard]] SnackBars& snackBars() { return *_snackBars; }
    [[nodiscard]] DirectionalFocus& directionalFocus() { return *_focus; }

    // Call after changing the theme: every widget of the window repaints with it.
    void notifyThemeChanged();

Q_SIGNALS:
    void themeChanged();

private:
    UiKit(QWidget* view, const Clock& clock);

    QPointer<QWidget> _view;
    const Clock& _clock;
    // The QObjects are children of this one and die with it.
    std::unique_ptr<Theme> _theme;
    Navigator* _navigator;
    SnackBars* _snackBars;
    DirectionalFocus* _focus;
    std::unique_ptr<ImageCache> _imageCache;
};

}  // namespace glaze
