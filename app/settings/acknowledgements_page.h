#pragma once

#include "app/settings/settings_services.h"

#include <QWidget>

namespace korvid::widgets {
class ScrollAnimation;
}  // namespace korvid::widgets

namespace korvid::settings {

class MiniDoc;

// The licence notices of the packages the program is built from, as one document generated at build time.
QString acknowledgementsDocument();

// The acknowledgements page: the document on white, scrolled by Up/Down (100 px) and Page Up/Down (300 px), once
// per key press (held keys do not repeat); a back key closes it. A page of the window's navigator; GUI thread only.
class AcknowledgementsPage final : public QWidget {
    Q_OBJECT
public:
    explicit AcknowledgementsPage(SettingsServices services, QWidget* parent = nullptr);

    [[nodiscard]] MiniDoc* document() const { return _doc; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    SettingsServices _services;
    MiniDoc* _doc = nullptr;
    widgets::ScrollAnimation* _animation = nullptr;
    bool _focusedOnce = false;
};

}  // namespace korvid::settings
