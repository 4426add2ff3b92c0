#pragma once

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace korvid::settings {

// A dialog over context's window with the title and one option per entry; the entry equal to `current` is focused
// when it opens. The chosen entry, or none when it was dismissed (a back key, a click outside) or the window has no
// navigator. A caller that owns widgets re-checks them after awaiting. GUI thread only.
QCoro::Task<std::optional<QString>> showSelectionDialog(QWidget* context, QString title, QStringList entries,
                                                        QString current);

}  // namespace korvid::settings
