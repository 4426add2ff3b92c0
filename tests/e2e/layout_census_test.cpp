// The census's layout check on a small window of its own: korvid's widget report (host/layout_report.h), written
// as under KORVID_LAYOUT_REPORT, read by the census's check. A label or a painted control is measured in its own
// font: text that fits in the window's default font is cut short in a larger one, and the check says so.
#include "app/widgets/page_symbols.h"
#include "app/widgets/small_app_bar_header.h"
#include "host/layout_report.h"
#include "tests/e2e/layout_census.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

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

// Points the report korvid writes (as under KORVID_LAYOUT_REPORT) at a fresh file of the sandbox. Its path.
QString reportTo(const QString& file)
{
    const QString path = korvid::test::sandboxRoot() + u'/' + file;
    QFile::remove(path);
    qputenv("KORVID_LAYOUT_REPORT", QFile::encodeName(path));
    return path;
}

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
    const QString path = reportTo(QStringLiteral("layout-census-check.json"));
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

struct BoxedRowCase {
    const char* name;
    int boxedRow;  // the row whose text holds a character no font has
    bool fault;
};

// A list's rows are drawn by the view, not by widgets of their own: a row on screen with a character no installed
// font has is a box the check reports; one scrolled out of sight is not on the screen.
TEST(LayoutCensusCheck, ARowAViewShowsAsABoxIsAFault)
{
    const BoxedRowCase cases[] = {{"OnScreen", 2, true}, {"BelowTheView", 150, false}};
    for (const BoxedRowCase& c : cases) {
        const QString path = reportTo(QStringLiteral("layout-census-rows.json"));
        QWidget window;
        window.setWindowTitle(QStringLiteral("Korvid"));
        window.resize(400, 200);
        QStringList lines;
        for (int row = 0; row < 200; ++row)
            lines << QStringLiteral("[+%1.000s] a line").arg(row);
        lines[c.boxedRow] += QStringLiteral(" ") + QString::fromUcs4(U"\U0010FFFD");
        QStringListModel model(lines);
        auto* view = new QListView(&window);
        view->setObjectName(QStringLiteral("Lines"));
        view->setFocusPolicy(Qt::NoFocus);  // a list that only shows, as the debug log's
        view->setModel(&model);
        view->setGeometry(0, 0, 400, 200);
        window.show();
        std::unique_ptr<korvid::host::LayoutReport> report(korvid::host::LayoutReport::fromEnvironment(nullptr));
        ASSERT_NE(report, nullptr);
        const std::optional<QJsonObject> settled = korvid::test::LayoutCensus(path).settledReport();
        ASSERT_TRUE(settled) << c.name << ": no report came";
        const QStringList boxes =
            korvid::test::LayoutCensus::faults(*settled).filter(QStringLiteral("no installed font has"));
        EXPECT_EQ(!boxes.isEmpty(), c.fault) << c.name << ": " << boxes.join(u'\n').toStdString();
        if (c.fault) {
            EXPECT_TRUE(boxes.join(u'\n').contains(lines[c.boxedRow].left(20))) << "the fault names the row";
        }
    }
}

struct HeaderSymbolCase {
    const char* name;
    std::optional<QIcon> icon;
    bool fault;
};

// A page header given a symbol shows it: an icon the desktop's theme lacks leaves its place blank, which the check
// reports; a header made without a symbol has no place for one.
TEST(LayoutCensusCheck, APageHeaderSymbolWithoutAPictureIsAFault)
{
    const HeaderSymbolCase cases[] = {
        {"DrawnSymbol", korvid::widgets::pageSymbolIcon(korvid::widgets::PageSymbol::Information), false},
        {"IconTheThemeLacks", QIcon::fromTheme(QStringLiteral("korvid-no-such-icon")), true},
        {"NoSymbol", std::nullopt, false},
    };
    for (const HeaderSymbolCase& c : cases) {
        const QString path = reportTo(QStringLiteral("layout-census-header.json"));
        QWidget window;
        window.setWindowTitle(QStringLiteral("Korvid"));
        window.resize(800, 200);
        auto* header = new korvid::widgets::SmallAppBarHeader(c.icon, {}, QString::fromLatin1(c.name), {}, &window);
        header->setGeometry(0, 0, 800, 56);
        window.show();
        std::unique_ptr<korvid::host::LayoutReport> report(korvid::host::LayoutReport::fromEnvironment(nullptr));
        ASSERT_NE(report, nullptr);
        const std::optional<QJsonObject> settled = korvid::test::LayoutCensus(path).settledReport();
        ASSERT_TRUE(settled) << c.name << ": no report came";
        EXPECT_EQ(korvid::test::LayoutCensus::shows(*settled, QStringLiteral("PageHeaderSymbol")), c.icon.has_value())
            << c.name;
        const QStringList blank = korvid::test::LayoutCensus::faults(*settled).filter(QStringLiteral("symbol"));
        EXPECT_EQ(!blank.isEmpty(), c.fault) << c.name << ": " << blank.join(u'\n').toStdString();
    }
}

// A report of one window as korvid writes it, made by hand: widgets given as (class, name, text, rect, focus).
struct ReportWidget {
    const char* cls;
    const char* name;
    const char* text;
    QRect rect;
    bool focus = false;
};

QJsonObject reportOf(const std::vector<ReportWidget>& widgets)
{
    QJsonArray listed;
    for (const ReportWidget& w : widgets) {
        const QJsonArray rect{w.rect.x(), w.rect.y(), w.rect.width(), w.rect.height()};
        QJsonObject entry{{QStringLiteral("class"), QString::fromLatin1(w.cls)},
                          {QStringLiteral("name"), QString::fromLatin1(w.name)},
                          {QStringLiteral("text"), QString::fromUtf8(w.text)},
                          {QStringLiteral("rect"), rect},
                          {QStringLiteral("visible"), rect},
                          {QStringLiteral("min"), QJsonArray{0, 0}},
                          {QStringLiteral("inLayout"), false},
                          {QStringLiteral("control"), QString::fromLatin1(w.cls) != u"QLabel"}};
        if (w.focus)
            entry.insert(QStringLiteral("focus"), true);
        listed.append(entry);
    }
    const QJsonObject window{{QStringLiteral("title"), QStringLiteral("Korvid")},
                             {QStringLiteral("size"), QJsonArray{400, 200}},
                             {QStringLiteral("widgets"), listed}};
    return {{QStringLiteral("sequence"), 1}, {QStringLiteral("windows"), QJsonArray{window}}};
}

struct ChosenCase {
    const char* name;
    QColor focusedFill;
    QColor otherFill;
    int otherHeight;  // a button of another height is of another row's kind
    bool fault;
};

// A focused button drawn like the other button of its row is a fault the picture shows; a focused look of its own,
// or a button of another kind, is none.
TEST(LayoutCensusCheck, AFocusedButtonMustLookChosen)
{
    const ChosenCase cases[] = {
        {"DrawnAlike", QColor(40, 40, 40), QColor(40, 40, 40), 30, true},
        {"BlueTintAndFrame", QColor(7, 30, 49), QColor(0, 0, 0), 30, false},
        {"AnotherKindAlike", QColor(40, 40, 40), QColor(40, 40, 40), 44, false},
    };
    for (const ChosenCase& c : cases) {
        QImage shot(400, 200, QImage::Format_RGB32);
        shot.fill(Qt::black);
        const QRect no(100, 100, 80, 30);
        const QRect yes(190, 100, 80, c.otherHeight);
        QPainter painter(&shot);
        painter.fillRect(no, c.focusedFill);
        painter.fillRect(yes, c.otherFill);
        painter.end();
        const QJsonObject report =
            reportOf({{"QPushButton", "NoButtonFocus", "No", no, true}, {"QPushButton", "YesButtonFocus", "Yes", yes}});
        EXPECT_EQ(!korvid::test::LayoutCensus::pictureFaults(report, shot).isEmpty(), c.fault) << c.name;
    }
}

TEST(LayoutCensusCheck, ARawFailureIsAFault)
{
    const QRect line(10, 10, 380, 20);
    const QJsonObject raw = reportOf({{"QLabel", "PlexProgramsFailed",
                                       "Failed to load program guide: PlexApiException(statusCode: 404, reason: "
                                       "Not Found, body: {\"error\":\"not found\"})",
                                       line}});
    const QJsonObject worded = reportOf(
        {{"QLabel", "PlexProgramsFailed", "Failed to load program guide: this server has no guide (HTTP 404).", line}});
    EXPECT_FALSE(korvid::test::LayoutCensus::faults(raw).filter(QStringLiteral("raw form")).isEmpty());
    EXPECT_TRUE(korvid::test::LayoutCensus::faults(worded).filter(QStringLiteral("raw form")).isEmpty());
}

}  // namespace
