#pragma once

#include "app/onboarding/source_page.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace glaze {
class Clock;
class Navigator;
}  // namespace glaze

namespace korvid {
class Globals;
class Logger;
}  // namespace korvid

namespace korvid::shell {

// The two actions the native menu and the main menu start with the app's context (the widget of the app's
// navigator): the chooser of a new source type and the acknowledgements page. Both wait 150 ms so that the menu
// that started them has closed. One per window; GUI thread only.
class AppMenuActions : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 150;

    AppMenuActions(const glaze::Clock& clock, const Logger& logger, QObject* parent = nullptr);

    // What the window opens for these actions: a chooser's page, and the acknowledgements page.
    struct Pages {
        std::function<void(onboarding::SourcePage page, glaze::Navigator& navigator)> openSourcePage;
        std::function<QWidget*()> makeAcknowledgements;
    };
    void setPages(Pages pages) { _pages = std::move(pages); }

    void showAddProviderDialog(QWidget* appContext);
    void showAcknowledgementsPage(QWidget* appContext);

    // The chooser's geometry for a view of this size: the dialog's maximum width and height and its vertical
    // inset (8 px on a small landscape screen, else 16).
    struct ChooserGeometry {
        int verticalInset;
        int maxWidth;
        int maxHeight;
    };
    [[nodiscard]] static ChooserGeometry chooserGeometry(QSize viewSize);

private:
    void openChooser(QWidget* appContext);

    const glaze::Clock& _clock;
    const Logger& _logger;
    Pages _pages;
};

// The main menu's "Reset App": this window drops its sources, favourites, channel history and filters, then the
// file caches and the whole preferences store are emptied (the other windows follow through the store's clear).
QCoro::Task<> resetApp(Globals& globals, const glaze::Clock& clock);

}  // namespace korvid::shell
