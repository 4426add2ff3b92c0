/*
 * Leads the user from an entry point to either the setup wizard or the management of a linked
 * server. With no linked servers the wizard opens directly; otherwise a list dialog ends with a
 * number that showPlexPreviewDialog() maps back to an entry or to the wizard. The registry must be
 * initialized before its entries are read, and the caller and navigator are checked again after
 * the list closes, since either may vanish while it is open.
 */
#include "app/plex_ui/plex_setup_entry.h"

#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_ui/plex_dialog.h"
#include "app/plex_ui/plex_server_management.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::plex_ui {

namespace {

// Negative, so it can't collide with a card's index, which starts at 0.
constexpr int kAddNewServer = -1;

// A card's label lets clicks through to the card.
QLabel* cardLabel(const QString& text, QWidget* parent, glaze::ThemeElement element = glaze::ThemeElement::Text)
{
    QLabel* label = widgets::plainLabel(text, parent, {.element = element, .wrap = false});
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// One linked server: its icon, name, how many collections it shows, and a chevron.
QPushButton* serverCard(const plex::PlexProviderEntry& entry, QWidget* parent)
{
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("PlexServerCard_") + entry.serverId);
    card->setProperty("plexIcon", serverIcon(entry));
    card->setMinimumHeight(64);
    auto* row = new QHBoxLayout(card);
    row->addWidget(cardLabel(serverIcon(entry), card, glaze::ThemeElement::Caption));
    auto* texts = new QVBoxLayout;
    texts->addWidget(cardLabel(entry.displayName, card));
    texts->addWidget(cardLabel(QStringLiteral("%1 collection(s) enabled").arg(entry.enabledSections.size()), card,
                               glaze::ThemeElement::Caption));
    row->addLayout(texts, 1);
    row->addWidget(cardLabel(QStringLiteral("›"), card, glaze::ThemeElement::Title));
    return card;
}

// The "Plex Servers" list; its route ends with the index of the chosen entry, kAddNewServer, or nothing.
QWidget* serversListDialog(const std::vector<plex::PlexProviderEntry>& entries)
{
    auto* dialog = new PlexDialog(QStringLiteral("Plex Servers"));
    dialog->setObjectName(QStringLiteral("PlexServersList"));
    dialog->addText(QStringLiteral("Select a server to manage collections:"));
    for (std::size_t index = 0; index < entries.size(); ++index) {
        QPushButton* card = serverCard(entries[index], dialog);
        // The index is captured by value and refers to the same vector that
        // showPlexPreviewDialog() keeps: the second card ends the dialog with 1, which picks
        // entries.at(1).
        QObject::connect(card, &QPushButton::clicked, dialog,
                         [dialog, index] { dialog->finish(static_cast<int>(index)); });
        dialog->body()->addWidget(card);
    }
    auto* divider = new QFrame(dialog);
    divider->setFrameShape(QFrame::HLine);
    dialog->body()->addWidget(divider);
    auto* add = new QPushButton(QStringLiteral("+ Add New Server"), dialog);
    add->setObjectName(QStringLiteral("AddNewServer"));
    QObject::connect(add, &QPushButton::clicked, dialog, [dialog] { dialog->finish(kAddNewServer); });
    dialog->body()->addWidget(add);
    // Finishing without a value gives the waiting caller an invalid QVariant, which it treats as
    // no choice.
    dialog->addButton(QStringLiteral("Close"), QStringLiteral("PlexServersClose"), [dialog] { dialog->finish(); });
    return dialog;
}

}  // namespace

// The case with both kinds is tested first, or a server with movies and shows would be labelled
// "Movies". The cloud stands for an entry with neither flag set.
QString serverIcon(const plex::PlexProviderEntry& entry)
{
    if (entry.hasMovies && entry.hasShows)
        return QStringLiteral("Movies & TV");
    if (entry.hasMovies)
        return QStringLiteral("Movies");
    if (entry.hasShows)
        return QStringLiteral("TV");
    return QStringLiteral("☁");
}

// Completes when the awaited push does, so showPlexPreviewDialog() stays suspended until then.
QCoro::Task<> openPlexWizard(glaze::Navigator& navigator, PlexUiServices services, PlexPocPageOptions options)
{
    auto* page = new PlexPocPage(std::move(services), std::move(options));
    co_await navigator.pushPage(page, QStringLiteral("PlexSetup"));
}

QCoro::Task<> showPlexPreviewDialog(QWidget* context, PlexUiServices services)
{
    const QPointer<QWidget> caller(context);
    if (services.registry)
        co_await services.registry->ensureInitialized();
    // Tested after the wait, as the window may have closed during it. Without a registry nothing
    // opens, not even the wizard.
    if (!caller || !services.registry)
        co_return;
    QPointer<glaze::Navigator> navigator = glaze::Navigator::of(caller);
    if (!navigator)
        co_return;
    // This copy stays fixed while the dialog is open, so the returned index still means the same
    // server if the registry changes meanwhile.
    const std::vector<plex::PlexProviderEntry> entries = services.registry->entries();
    if (entries.empty()) {
        co_await openPlexWizard(*navigator, std::move(services));
        co_return;
    }
    const QVariant chosen =
        co_await navigator->showDialog(serversListDialog(entries), {}, QStringLiteral("PlexServers"));
    // An invalid result must be caught before toInt(), which would turn it into 0 and open the
    // first server.
    if (!caller || !navigator || !chosen.isValid())
        co_return;
    const int index = chosen.toInt();
    if (index == kAddNewServer) {
        co_await openPlexWizard(*navigator, std::move(services));
        co_return;
    }
    co_await showPlexServerManagementDialog(caller, std::move(services), entries.at(static_cast<std::size_t>(index)),
                                            ManagementWay::SetupEntry);
}

}  // namespace korvid::plex_ui
