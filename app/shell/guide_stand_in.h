#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace korvid::shell {

// Stands in for the TV guide until the guide screen exists: a titled body that counts its rebuild requests.
// GUI thread only.
class Guide : public QWidget {
    Q_OBJECT
public:
    explicit Guide(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("Guide"));
        auto* column = new QVBoxLayout(this);
        column->addWidget(new QLabel(QStringLiteral("TV Guide"), this), 0, Qt::AlignCenter);
    }

    void guideRebuild(bool all) { all ? ++_fullRebuilds : ++_partialRebuilds; }
    [[nodiscard]] int fullRebuilds() const { return _fullRebuilds; }
    [[nodiscard]] int partialRebuilds() const { return _partialRebuilds; }

private:
    int _fullRebuilds = 0;
    int _partialRebuilds = 0;
};

}  // namespace korvid::shell
