#pragma once

#include "app/foundation/ordered_map.h"
#include "app/plex_client/plex_library.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace korvid::plex_ui {

// The synthetic section that stands for a server's live TV among its collections.
inline const QString kLiveTvSectionId = QStringLiteral("__plex_live_tv__");
inline const QString kLiveTvSectionValue = QStringLiteral("Live TV|livetv");

[[nodiscard]] plex::PlexLibrarySection liveTvSection();

// The server's sections as the collection lists show them: any section of the server that claims the live TV id
// left out, and the live TV section first when the server has a DVR.
[[nodiscard]] std::vector<plex::PlexLibrarySection> collectionChoices(std::vector<plex::PlexLibrarySection> sections,
                                                                      bool liveTv);

// The saved form of the ticked keys, in their order: "<title>|<type>" of each listed section; keys that name no
// listed section are left out.
[[nodiscard]] OrderedMap<QString, QString> savedCollections(const QStringList& tickedKeys,
                                                            const std::vector<plex::PlexLibrarySection>& sections);

// A column of check rows, one per section (icon, title, type in capitals), ticked by the given keys. Each tick or
// untick is reported; the caller keeps the keys. Titles are plain text. GUI thread only.
class CollectionChecks : public QWidget {
    Q_OBJECT
public:
    CollectionChecks(const std::vector<plex::PlexLibrarySection>& sections, const QStringList& ticked,
                     std::function<void(const QString& key, bool ticked)> toggled, QWidget* parent = nullptr);
};

}  // namespace korvid::plex_ui
