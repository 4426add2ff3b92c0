#pragma once

#include <QString>
#include <QWidget>

namespace korvid::plex_ui {

// A full-page screen of a library section: a title bar with a back arrow, the title and, under it, a caption (the
// name of the order), over a body (a grid or the genre list). The back arrow, and a back key that the body leaves
// unhandled, close it; closing it lets go of the body and so of the service the body holds. GUI thread only.
class PlexSectionScreen : public QWidget {
    Q_OBJECT
public:
    PlexSectionScreen(const QString& title, const QString& caption, QWidget* body, QWidget* parent = nullptr);

    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] QString caption() const { return _caption; }
    [[nodiscard]] QWidget* body() const { return _body; }
    // Pops this screen's route.
    void close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    QString _title;
    QString _caption;
    QWidget* _body;
    bool _shown = false;
};

}  // namespace korvid::plex_ui
