#pragma once

#include "app/guide/guide_geometry.h"
#include "app/guide/guide_services.h"

#include <QWidget>

#include <vector>

namespace korvid::guide {

class ListFocusModel;

// The channel rows of the guide's Live TV mode: per row the channel cell, then the channel's programmes placed
// under the half-hour columns of the time header (empty cells in gaps). The current channel's row is lit and its
// focused programme highlighted (pale while the toolbar holds focus). Painted, no widget per cell. The rows follow
// the focus model: a new current channel takes the channel slice again around it; the list then opens with the
// current row at the top unless it is among the first two. GUI thread only.
class GuideRows : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTitleLines = 2;
    static constexpr int kLongNameLength = 30;
    static inline const QString kNoInformation = QStringLiteral("Information Unavailable");

    struct Row {
        GuideChannel channel;
        std::vector<EpgProg> programmes;
        std::vector<guide_geometry::ProgrammeCell> cells;
    };

    GuideRows(GuideServices& services, ListFocusModel& focus, QWidget* parent = nullptr);

    // Takes the channel slice around the source's channelId again and the programmes of the present window.
    void reload(const QString& source, const QString& channelId);
    // The programmes of the present window again, for the rows shown.
    void refreshProgrammes();

    [[nodiscard]] const std::vector<Row>& rows() const { return _rows; }
    [[nodiscard]] int firstShownRow() const { return _firstShown; }
    [[nodiscard]] int currentRow() const;
    [[nodiscard]] int programIndex() const { return _programIndex; }
    // The text a row's cell shows (programme title, or for an empty row its long name or "Information Unavailable").
    [[nodiscard]] static QString emptyRowText(const XChannel& channel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onFocusChanged();
    void scrollIfNecessary();
    [[nodiscard]] int shownRowCount() const;
    void paintRow(QPainter& painter, const Row& row, int y, bool current) const;

    GuideServices& _services;
    ListFocusModel& _focus;
    std::vector<Row> _rows;
    QString _source;
    QString _channelId;
    int _programIndex = 0;
    int _firstShown = 0;
};

}  // namespace korvid::guide
