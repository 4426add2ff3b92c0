#pragma once

#include <QImage>
#include <QWidget>

namespace korvid {
class Logger;
}

namespace korvid::web_panel {

// A QR code of one text (error correction level H, the smallest version that holds it) in a white box with
// rounded corners: square modules on a quiet zone of 10 px, scaled by whole pixels so a camera reads it. Without a
// text the box holds a grey "QR Code" square; a text that cannot be encoded a red "Error generating QR code" one.
// Drawn only here: the code it carries is never served, logged or copied from it. GUI thread only.
class QrCodeView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kQuietZone = 10;

    explicit QrCodeView(const Logger& log, QWidget* parent = nullptr);

    void setText(const QString& text);
    // The side of the box, padding included.
    void setSide(int side);
    [[nodiscard]] int side() const { return _side; }
    [[nodiscard]] bool hasCode() const { return !_modules.isNull(); }
    [[nodiscard]] bool failed() const { return _failed; }

    QSize sizeHint() const override { return {_side, _side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Logger& _log;
    QImage _modules;  // one pixel per module, black on white, without the quiet zone
    bool _failed = false;
    int _side = 300;
};

}  // namespace korvid::web_panel
