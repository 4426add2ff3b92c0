#pragma once

#include <QWidget>

namespace korvid {
class Logger;
}

namespace korvid::web {
class WebServer;
}

namespace korvid::web_panel {

class WebServerDisplayWidget;

// The access panel as a full-screen page of the window's navigator: the display widget, at most 600 × 800, on a
// dark background. Closing it leaves its route; a back navigation of the route counts as closing. The server keeps
// running. GUI thread only.
class WebServerDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 600;
    static constexpr int kMaxHeight = 800;

    WebServerDialog(web::WebServer& server, const Logger& log, QWidget* parent = nullptr);

    [[nodiscard]] WebServerDisplayWidget& display() const { return *_display; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void leaveRoute();

    WebServerDisplayWidget* _display = nullptr;
    bool _watchingRoute = false;
};

}  // namespace korvid::web_panel
