#pragma once

#include "app/onboarding/source_page.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QSpacerItem;

namespace korvid::onboarding {

class FirstTimeCard;
class SourceForms;

// The screen a user meets while no source exists: a welcome, a note that autoconfiguration found nothing, and five
// cards ("M3U Playlist", "XStream API", "Provision via Local Web", "Free Streams", "Plex") that open the ways to add
// content. The screen's own focus holds first; Right/Down and Left/Up move along the cards. Back pops the screen
// when it was pushed, else hands over to the main view once a source exists (a linked Plex server counts), else asks
// for a source.
// GUI thread only.
class FirstTime : public QWidget {
    Q_OBJECT
public:
    explicit FirstTime(SourceForms& forms, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<FirstTimeCard*>& cards() const { return _cards; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildProviderCards();
    void openPage(SourcePage page);
    void applyMetrics();
    void moveFocus(int step);
    void handleBackKey();

    SourceForms& _forms;
    QLabel* _note = nullptr;
    QSpacerItem* _noteGap = nullptr;
    QSpacerItem* _hintGap = nullptr;
    QHBoxLayout* _cardRow = nullptr;
    std::vector<FirstTimeCard*> _cards;
    bool _shownOnce = false;
};

}  // namespace korvid::onboarding
