#pragma once

#include "app/plex_client/plex_live_tv.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_ui/live_channel_grid.h"
#include "app/plex_ui/plex_ui_services.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace korvid::plex_ui {

// The body of the live-TV page: the server's DVRs (a chooser when there are several, a reload button), and the
// chosen DVR's channels as a grid of tiles, or a spinner, or an error view with "Retry". Each tile asks for its
// channel's guide when first painted; the guide of one load is remembered per channel, a failed one for 30 s on the
// window's clock. A tile opens the channel sheet, whose "Play Live" tunes the channel, hands the stream to the
// window's live playback, records the channel in the live-channel history and closes the page. Late answers for a
// closed panel change nothing. GUI thread only.
class PlexLiveTvPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGuideRetryMs = 30'000;
    static constexpr int kNoDvrSnackMs = 4000;
    static constexpr int kLoadingToastMs = 3000;

    PlexLiveTvPanel(PlexUiServices services, std::shared_ptr<plex::PlexService> service, plex::PlexServer server,
                    QString providerName, QWidget* parent = nullptr);
    ~PlexLiveTvPanel() override;

    // Loads the DVRs and channels; `force` marks the reload button busy.
    void reload(bool force);
    // Opens the channel's sheet (as Return on its tile does).
    void openChannelSheet(int row);
    // Makes the DVR with this id the selected one and loads its channels (nothing for the selected or an unknown id).
    void chooseDvr(const QString& id);
    // Tunes and plays the channel; ignored while another tune runs.
    void playChannel(const plex::PlexChannel& channel);

    [[nodiscard]] const std::vector<plex::PlexChannel>& channels() const;
    [[nodiscard]] const std::optional<QString>& selectedDvrId() const { return _selectedDvrId; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return _errorText; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isTuning() const { return _tuning; }
    [[nodiscard]] LiveChannelGrid* grid() const { return _grid; }
    // What the tile of this channel shows of its guide now (asking for it as painting would).
    GuideLine guideLine(const plex::PlexChannel& channel);

Q_SIGNALS:
    // After every load has ended and the panel shows its result.
    void loadFinished();
    // Playback started: the page closes.
    void played();

private:
    struct GuideEntry {
        enum class State { Pending, Failed, Done };
        State state = State::Pending;
        std::vector<plex::PlexProgram> programs;
        qint64 failedAtMs = 0;
    };

    QCoro::Task<> bootstrap();
    QCoro::Task<> loadDvrsAndChannels(bool force);
    QCoro::Task<> loadGuide(QString key, plex::PlexChannel channel, QString dvrId, QDateTime reference, int generation);
    QCoro::Task<> tuneAndPlay(plex::PlexChannel channel, QString dvrId);
    void start(QCoro::Task<> task);
    void render();
    void renderDvrSelector();
    QCoro::Task<> askForDvr();
    [[nodiscard]] std::vector<QString> pictures(const std::vector<plex::PlexChannel>& channels) const;
    [[nodiscard]] std::optional<QString> guideDvrId() const;
    [[nodiscard]] qint64 nowMs() const;
    void log(const QString& line) const;
    void snack(const QString& text, int durationMs = 4000);

    PlexUiServices _services;
    std::shared_ptr<plex::PlexService> _service;
    plex::PlexServer _server;
    QString _providerName;

    std::vector<plex::PlexDvr> _dvrs;
    std::optional<QString> _selectedDvrId;
    bool _loading = false;
    bool _refreshing = false;
    bool _tuning = false;
    std::optional<QString> _errorText;
    std::optional<QString> _token;
    QHash<QString, GuideEntry> _guides;
    std::optional<QDateTime> _referenceTime;
    int _generation = 0;  // of the loads; a guide answer for an earlier load is dropped

    QWidget* _header = nullptr;
    QPushButton* _dvrChoice = nullptr;
    QLabel* _dvrName = nullptr;
    QPushButton* _reload = nullptr;
    QStackedWidget* _body = nullptr;
    QLabel* _spinner = nullptr;
    QWidget* _errorView = nullptr;
    QLabel* _errorLabel = nullptr;
    QLabel* _message = nullptr;
    QWidget* _gridPage = nullptr;
    LiveChannelGrid* _grid = nullptr;
    LiveChannelModel* _model = nullptr;
    QProgressBar* _progress = nullptr;
};

}  // namespace korvid::plex_ui
