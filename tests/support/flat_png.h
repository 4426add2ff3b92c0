#pragma once

#include <QColor>
#include <QSize>

#include <string>

namespace korvid::test {

// A PNG of one flat `colour`: a logo or poster a stand-in serves, which a test then finds on the screen.
std::string pngOf(QColor colour, QSize size = {64, 64});

}  // namespace korvid::test
