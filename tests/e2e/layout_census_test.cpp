// The census's layout check on a small window of its own: korvid's widget report (host/layout_report.h), written
// as under KORVID_LAYOUT_REPORT, read by the census's check. A label or a painted control is measured in its own
// font: text that fits in the window's default font is cut short in a larger one, and the check says so.
#include "host/layout_report.h"
#include "tests/e2e/layout_census.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A focusable control that draws its label itself, wrapped at its words, in its own font, and names it for what
// reads the window (as korvid's painted cards do).
class PaintedCard : public QWidget {
public:
    PaintedCard(const QString& label, QWidget* parent) : QWidget(parent)
    {
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, accessibleName());
    }
};

struct CutCase {
    const char* name;
    bool painted;   // a painted control, else a label
    int pointSize;  // 0: the window's default font
    bool cut;
};

TEST(LayoutCensusCheck, MeasuresATextInItsOwnFont)
{
    constexpr int kLarger = 26;
    const QString text = QStringLiteral("Start of Show");
    const CutCase cases[] = {
        {"PaintedInTheDefaultFont", true, 0, false},
        {"PaintedInALargerFont", true, kLarger, true},
        {"LabelInTheDefaultFont", false, 0, false},
        {"LabelInALargerFont", false, kLarger, true},
    };
    const QString path = korvid::test::sandboxRoot() + QStringLiteral("/layout-census-check.json");
    QFile::remove(path);
    qputenv("KORVID_LAYOUT_REPORT", QFile::encodeName(path));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Korvid"));
    window.resize(900, 300);
    // Room for the text on one line of the window's default font, and a line and a half to spare; wide enough for
    // each of its words in the larger font too, so only the larger font's lines overflow the room.
    const QFontMetrics plain(window.font());
    QFont larger = window.font();
    larger.setPointSize(kLarger);
    int widestLarge = 0;
    for (const QString& word : text.split(u' '))
        widestLarge = std::max(widestLarge, QFontMetrics(larger).horizontalAdvance(word));
    const QSize room(std::max(plain.horizontalAdvance(text), widestLarge) + 8, plain.lineSpacing() * 5 / 2);
    int x = 10;
    for (const CutCase& c : cases) {
        QWidget* widget = c.painted ? static_cast<QWidget*>(new PaintedCard(text, &window))
                                    : static_cast<QWidget*>(new QLabel(text, &window));
        widget->setObjectName(QString::fromLatin1(c.name));
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setWordWrap(true);
        if (c.pointSize > 0) {
            QFont own = widget->font();
            own.setPointSize(c.pointSize);
            widget->setFont(own);
        }
        widget->setGeometry(x, 10, room.width(), room.height());
        x += room.width() + 10;
    }
    window.show();
    std::unique_ptr<korvid::host::LayoutReport> report(korvid::host::LayoutReport::fromEnvironment(nullptr));
    ASSERT_NE(report, nullptr);
    const korvid::test::LayoutCensus census(path);
    const std::optional<QJsonObject> settled = census.settledReport();
    ASSERT_TRUE(settled) << "no report came";
    const QStringList faults = korvid::test::LayoutCensus::faults(*settled);
    for (const CutCase& c : cases) {
        const QStringList said = faults.filter(QString::fromLatin1(c.name) + u' ');
        EXPECT_EQ(!said.filter(QStringLiteral("cut short")).isEmpty(), c.cut)
            << c.name << ": " << said.join(u'\n').toStdString();
        EXPECT_TRUE(said.filter(QStringLiteral("longest word")).isEmpty()) << c.name << ": every word fits";
    }
}

}  // namespace
