#pragma once

#include "app/coverage_views/coverage_view_services.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvid::coverage_views {

class CoverageCardFrame;
class CoverageIconView;

// The coverage card: the status icon and "EPG Coverage" with one action ("Check" recounts; "Update EPG" when a drop
// calls for it downloads every guide; a spinner while an update runs), the overall coverage with its baseline, the
// channel count, the status, a warning when an update is recommended and when the last check ran. It rebuilds
// whenever the tracker says a check or an update started or ended. Its action is for the pointer; the keys belong
// to the page around it. GUI thread only.
class EpgCoverageIndicator final : public QWidget {
    Q_OBJECT
public:
    explicit EpgCoverageIndicator(CoverageViewServices services, QWidget* parent = nullptr);

    // Reads the tracker again.
    void rebuild();

    [[nodiscard]] CoverageIconView* statusIcon() const { return _icon; }
    [[nodiscard]] QPushButton* actionButton() const { return _action; }
    [[nodiscard]] bool showsSpinner() const;
    [[nodiscard]] QString currentText() const;
    [[nodiscard]] QString channelsText() const;
    [[nodiscard]] QString statusText() const;
    // Empty when hidden.
    [[nodiscard]] QString warningText() const;
    [[nodiscard]] QString lastCheckedText() const;

private:
    void act();

    CoverageViewServices _services;
    CoverageIconView* _icon = nullptr;
    QPushButton* _action = nullptr;
    QProgressBar* _spinner = nullptr;
    QLabel* _currentLabel = nullptr;
    QLabel* _current = nullptr;
    QLabel* _baseline = nullptr;
    QLabel* _channels = nullptr;
    QLabel* _status = nullptr;
    CoverageCardFrame* _warningBox = nullptr;
    QLabel* _warning = nullptr;
    QLabel* _lastChecked = nullptr;
    bool _needsUpdate = false;
};

// The indicator as the debug page shows it: the full card.
using DetailedEpgCoverageIndicator = EpgCoverageIndicator;

}  // namespace korvid::coverage_views
