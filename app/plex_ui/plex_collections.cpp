/*
 * Prepares a server's sections for a tick list and turns the ticked ids into the form that is
 * saved. collectionChoices() settles the live TV entry, CollectionChecks reports each toggle by
 * section id, and savedCollections() looks those ids up again. Live TV is therefore saved just
 * when the sections given there include its entry.
 */
#include "app/plex_ui/plex_collections.h"

#include "glaze/ui/theme.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::plex_ui {

plex::PlexLibrarySection liveTvSection()
{
    plex::PlexLibrarySection live;
    live.id = kLiveTvSectionId;
    live.key = kLiveTvSectionId;
    live.title = QStringLiteral("Live TV");
    live.type = QStringLiteral("livetv");
    return live;
}

std::vector<plex::PlexLibrarySection> collectionChoices(std::vector<plex::PlexLibrarySection> sections, bool liveTv)
{
    // Done even when liveTv is false, and before the insert, so the id occurs at most once.
    std::erase_if(sections, [](const plex::PlexLibrarySection& section) { return section.id == kLiveTvSectionId; });
    if (liveTv)
        sections.insert(sections.begin(), liveTvSection());
    return sections;
}

OrderedMap<QString, QString> savedCollections(const QStringList& tickedKeys,
                                              const std::vector<plex::PlexLibrarySection>& sections)
{
    OrderedMap<QString, QString> saved;
    for (const QString& key : tickedKeys) {
        const auto section = std::find_if(sections.begin(), sections.end(),
                                          [&](const plex::PlexLibrarySection& s) { return s.id == key; });
        // Keys are matched against the section's id, not its key field. Id "3", titled "Films"
        // with type "movie", is saved as "Films|movie".
        if (section != sections.end())
            saved.insertOrAssign(key, section->title + QLatin1Char('|') + section->type);
    }
    return saved;
}

CollectionChecks::CollectionChecks(const std::vector<plex::PlexLibrarySection>& sections, const QStringList& ticked,
                                   std::function<void(const QString& key, bool ticked)> toggled, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    for (const plex::PlexLibrarySection& section : sections) {
        auto* check = new QCheckBox(section.title + QStringLiteral("\n") + section.type.toUpper(), this);
        check->setObjectName(QStringLiteral("Collection_") + section.id);
        check->setChecked(ticked.contains(section.id));
        check->setFocusPolicy(Qt::StrongFocus);
        glaze::Theme::of(parent).apply(check, glaze::ThemeElement::Text);
        // Connected after setChecked(), so the initial ticks are not reported. The id is copied
        // because the sections may be gone by then.
        connect(check, &QCheckBox::toggled, this, [toggled, key = section.id](bool on) { toggled(key, on); });
        column->addWidget(check);
    }
}

}  // namespace korvid::plex_ui
