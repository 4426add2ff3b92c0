#pragma once

#include "app/coverage_views/coverage_view_services.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace korvid::coverage_views {

class ProviderCoverageCard;

// The debug page's report: "Overall Coverage Information" (every figure of the tracker's report but the per-source
// maps, in report order) and "Per-Provider Coverage" (a card per source, by name, or "No providers active"). It
// rebuilds whenever the tracker says a check or an update started or ended. GUI thread only.
class CoverageReports final : public QWidget {
    Q_OBJECT
public:
    explicit CoverageReports(CoverageViewServices services, QWidget* parent = nullptr);

    void rebuild();

    // "key: value" for each row of the overall card.
    [[nodiscard]] QStringList overallRows() const { return _rows; }
    [[nodiscard]] std::vector<ProviderCoverageCard*> providerCards() const;
    [[nodiscard]] bool showsNoProviders() const { return _noProviders; }

private:
    CoverageViewServices _services;
    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
    QStringList _rows;
    bool _noProviders = false;
};

}  // namespace korvid::coverage_views
