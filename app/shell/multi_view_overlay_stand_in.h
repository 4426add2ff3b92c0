#pragma once

#include <QKeyEvent>
#include <QLabel>
#include <QList>
#include <QVBoxLayout>
#include <QWidget>

namespace korvid::shell {

// Stands in for the multi-view overlay until the playback overlays exist: a panel with its own focus node whose
// global key handler records every key the main screen hands it. GUI thread only.
class MultiViewOverlay : public QWidget {
    Q_OBJECT
public:
    explicit MultiViewOverlay(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("MultiViewOverlay"));
        auto* column = new QVBoxLayout(this);
        _focusNode = new QLabel(QStringLiteral("Multi-view"), this);
        _focusNode->setFocusPolicy(Qt::StrongFocus);
        column->addWidget(_focusNode, 0, Qt::AlignCenter);
    }

    [[nodiscard]] QWidget* focusNode() const { return _focusNode; }
    void handleGlobalKey(const QKeyEvent& event) { _keys << event.key(); }
    [[nodiscard]] const QList<int>& handledKeys() const { return _keys; }

private:
    QWidget* _focusNode;
    QList<int> _keys;
};

}  // namespace korvid::shell
