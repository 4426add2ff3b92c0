#pragma once

#include <QStringList>

namespace korvid::bench {

// korvid-bench startup --channels N: the window's start-up against a local stand-in panel with N live channels.
int startupWithChannels(const QStringList& arguments);

}  // namespace korvid::bench
