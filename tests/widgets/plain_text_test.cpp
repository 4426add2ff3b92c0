// Names from playlists and servers in the shared widgets' titles and messages are shown as written: a name that
// looks like markup is neither run as markup nor cut.
#include "app/widgets/alert_box.h"
#include "app/widgets/option_dialog.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/small_app_bar_header.h"
#include "tests/support/kit_window.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace korvid::widgets {
namespace {

// Holds an image tag and a bold tag, enough for a label left to guess its format to take the name
// as rich text. A label's `text()` returns the source in either format, so the tests check
// `textFormat()` as well.
const QString kMarkupName = QStringLiteral("<img src=x.png><b>B</b>");

// Each test gets a fixture of its own, with the window already shown by the constructor. The tests
// take `kit` and `home` from the window they inherit.
class PlainTextTest : public testing::Test, protected test::KitWindow {
protected:
    PlainTextTest() { showAt(QSize(900, 500)); }

    // The labels under `parent` that show `text` as written.
    static int plainLabelsShowing(const QWidget& parent, const QString& text)
    {
        // The search goes through all levels below `parent`. A label counts when it contains the
        // text, because a message may have words around the name.
        int found = 0;
        for (const QLabel* label : parent.findChildren<QLabel*>()) {
            if (label->text().contains(text) && label->textFormat() == Qt::PlainText)
                ++found;
        }
        return found;
    }
};

TEST_F(PlainTextTest, AlertTitleAndMessageShowTheNameAsWritten)
{
    // Two labels must count: the title, which is the name alone, and the message, where the name
    // stands between "Delete " and "?". If either were rich text the count would drop to 1.
    AlertBox box(kMarkupName, QStringLiteral("Delete ") + kMarkupName + QStringLiteral("?"), nullptr,
                 {{QStringLiteral("Cancel"), false}}, 0);
    EXPECT_EQ(plainLabelsShowing(box, kMarkupName), 2);
}

TEST_F(PlainTextTest, OptionDialogTitleShowsTheNameAsWritten)
{
    // The title label is found as "ChoiceTitle", which begins with the name "Choice" passed here.
    // The two null checks end the test before a missing route or label is used.
    glaze::Route* route = showOptionDialog(kit->navigator(), kMarkupName, {{QStringLiteral("One"), {}, {}}},
                                           QStringLiteral("Close"), QStringLiteral("Choice"), QSize(600, 400));
    ASSERT_NE(route, nullptr);
    auto* title = route->widget()->findChild<QLabel*>(QStringLiteral("ChoiceTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), kMarkupName);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
}

TEST_F(PlainTextTest, HeaderTitleShowsTheNameAsWritten)
{
    auto* header = new SmallAppBarHeader(QIcon(), {}, kMarkupName, {}, home);
    header->resize(800, 56);
    header->show();
    EXPECT_EQ(plainLabelsShowing(*header, kMarkupName), 1);
}

TEST_F(PlainTextTest, ThePlainLabelShowsTheNameAsWrittenInEveryLook)
{
    // Fields a look doesn't name keep their defaults, so the three rows are the plain default, a
    // theme element alone, and nearly everything set by hand. No styling may switch the label away
    // from plain text.
    const LabelLook looks[] = {{},
                               {.element = glaze::ThemeElement::Title},
                               {.wrap = false,
                                .alignment = Qt::AlignCenter,
                                .pixelSize = 20,
                                .bold = true,
                                .colour = Qt::red,
                                .objectName = QStringLiteral("Named"),
                                .selectable = true}};
    for (const LabelLook& look : looks) {
        QLabel* label = plainLabel(kMarkupName, home, look);
        EXPECT_EQ(label->text(), kMarkupName);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->wordWrap(), look.wrap);
    }
    // This call passes a theme element in place of a whole look, and must give plain text too.
    EXPECT_EQ(plainLabel(kMarkupName, home, glaze::ThemeElement::Caption)->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace korvid::widgets
