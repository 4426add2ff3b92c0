#pragma once

#include <QWidget>

namespace korvid::settings {

// The update-check page: it tells the user that updates are not installed from inside the app (the host's own
// "Check for Updates..." reads the release feed). It starts no check and no network access. A back key or the
// header's arrow closes it. A page of the window's navigator; GUI thread only.
class OtaUpdateDialog final : public QWidget {
    Q_OBJECT
public:
    explicit OtaUpdateDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace korvid::settings
