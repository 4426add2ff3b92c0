/*
 * Polls the JSON file that holds korvid's widget reports and turns a report into lines and values
 * a test can assert on. The waiting methods read the file again and again and use the report's
 * sequence number to tell a new report from the one already there. The static functions take a
 * report read earlier, find a window in it by title and walk its widgets, so several questions can
 * be put to one moment of the screen. The picture check also needs a shot taken while the window
 * still looks as the report says.
 */
#include "tests/e2e/layout_census.h"

#include "tests/support/test_environment.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRect>
#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace korvid::test {

namespace {

// Thinner than this, a control shows none of its content.
constexpr int kSliver = 8;

// The array holds x, y, width and height. Anything else, a missing key included, gives a null
// QRect, which is empty, so a widget without a "visible" entry counts as not shown.
QRect rectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

// The line begins with the object name and a space, which the census's own test filters on to find
// the faults of one widget.
QString describe(const QJsonObject& widget)
{
    const QRect rect = rectOf(widget.value(QStringLiteral("rect")));
    return QStringLiteral("%1 \"%2\" (%3) at %4,%5 %6×%7")
        .arg(widget.value(QStringLiteral("name")).toString(), widget.value(QStringLiteral("text")).toString().left(60),
             widget.value(QStringLiteral("class")).toString())
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

// The title must match exactly; of several windows with the same title, the first in the report is
// taken.
std::optional<QJsonObject> windowTitled(const QJsonObject& report, const QString& title)
{
    for (const QJsonValue window : report.value(QStringLiteral("windows")).toArray()) {
        if (window.toObject().value(QStringLiteral("title")).toString() == title)
            return window.toObject();
    }
    return std::nullopt;
}

}  // namespace

// Opens the file afresh on each call. A file that is missing or does not parse as a JSON object
// gives none, which the waiting methods treat as "not yet" and try again.
std::optional<QJsonObject> LayoutCensus::read() const
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> LayoutCensus::settledReport(int timeoutMs) const
{
    const qint64 asked = read() ? read()->value(QStringLiteral("sequence")).toInteger() : 0;
    std::optional<QJsonObject> last;
    std::optional<QJsonObject> settled;
    waitUntil(
        [&] {
            const std::optional<QJsonObject> now = read();
            // A report that was already on file at the call describes an earlier screen, so it
            // neither settles the wait nor serves as `last`.
            if (!now || now->value(QStringLiteral("sequence")).toInteger() <= asked)
                return false;
            // Polling may read the same report twice, and that would agree with itself, so the
            // sequences must differ. With 7 on file at the call, 8 becomes `last`; 9 settles if
            // its windows equal those of 8, else 9 becomes `last` and is compared with the next
            // one.
            if (last && last->value(QStringLiteral("sequence")) != now->value(QStringLiteral("sequence")) &&
                last->value(QStringLiteral("windows")) == now->value(QStringLiteral("windows")))
                settled = now;
            last = now;
            return settled.has_value();
        },
        timeoutMs);
    return settled;
}

std::optional<QJsonObject> LayoutCensus::nextReport(int timeoutMs) const
{
    // No report counts as sequence 0, so when the file does not exist yet, the first report
    // numbered 1 or more is new.
    const auto sequenceOf = [](const std::optional<QJsonObject>& report) {
        return report ? report->value(QStringLiteral("sequence")).toInteger() : 0;
    };
    const qint64 asked = sequenceOf(read());
    std::optional<QJsonObject> next;
    const bool came = waitUntil(
        [&] {
            next = read();
            return sequenceOf(next) > asked;
        },
        timeoutMs);
    // After a timeout `next` may still hold the old report, so the result of the wait decides, not
    // whether `next` is filled.
    return came ? next : std::nullopt;
}

QStringList LayoutCensus::faults(const QJsonObject& report, const QString& title)
{
    const std::optional<QJsonObject> window = windowTitled(report, title);
    // A missing window is itself a fault: an empty list would read as a window without faults.
    if (!window)
        return {QStringLiteral("no window titled ") + title};
    const QJsonArray size = window->value(QStringLiteral("size")).toArray();
    const QRect whole(0, 0, size[0].toInt(), size[1].toInt());
    QStringList found;
    for (const QJsonValue value : window->value(QStringLiteral("widgets")).toArray()) {
        const QJsonObject widget = value.toObject();
        const QRect rect = rectOf(widget.value(QStringLiteral("rect")));
        const QRect visible = rectOf(widget.value(QStringLiteral("visible")));
        // A missing entry reads as 0 in both directions, which no widget is smaller than.
        const QJsonArray minimum = widget.value(QStringLiteral("min")).toArray();
        const bool shown = !visible.isEmpty();
        // Falling short in one direction is enough: 80×20 with a minimum of 80×24 is a fault. The
        // minimum is not held against widgets outside a layout.
        if (shown && widget.value(QStringLiteral("inLayout")).toBool() &&
            (rect.width() < minimum[0].toInt() || rect.height() < minimum[1].toInt())) {
            found << describe(widget) + QStringLiteral(" is smaller than its minimum %1×%2")
                                            .arg(minimum[0].toInt())
                                            .arg(minimum[1].toInt());
        }
        // A control too thin to show anything has no useful minimum of its own to compare with.
        if (shown && widget.value(QStringLiteral("control")).toBool() &&
            (rect.width() < kSliver || rect.height() < kSliver))
            found << describe(widget) + QStringLiteral(" is a sliver");
        // Without a "word" entry the width needed is 0 and nothing is reported. A thin control can
        // be reported both here and as a sliver.
        if (shown && widget.value(QStringLiteral("control")).toBool() &&
            rect.width() < widget.value(QStringLiteral("word")).toInt())
            found << describe(widget) + QStringLiteral(" is narrower than the longest word of its text");
        if (shown && widget.value(QStringLiteral("missingGlyph")).toBool()) {
            const QString row = widget.value(QStringLiteral("boxedRow")).toString();
            found << describe(widget) + QStringLiteral(" draws a character no installed font has (a box)") +
                         (row.isEmpty() ? QString() : QStringLiteral(" in its row \"%1\"").arg(row.left(60)));
        }
        if (shown && widget.value(QStringLiteral("name")).toString() == QLatin1String("PageHeaderSymbol") &&
            !widget.value(QStringLiteral("picture")).toBool())
            found << describe(widget) + QStringLiteral(" is a page header's symbol that shows no picture");
        // Text whose minimum is wider than the whole window may be cut: in a window 400 wide, a
        // cut label with a minimum of 300 is a fault, one with 520 is not.
        if (shown && widget.value(QStringLiteral("cut")).toBool() && minimum[0].toInt() <= whole.width())
            found << describe(widget) + QStringLiteral(" shows its text cut short");
        // The bracket must follow the name directly, with something before "Exception" or "Error":
        // "PlexApiException(" matches, while "Error (HTTP 404)" passes as words.
        static const QRegularExpression rawFailure(QStringLiteral(R"(\w+(Exception|Error)\(|statusCode:|std::)"));
        if (shown && widget.value(QStringLiteral("text")).toString().contains(rawFailure))
            found << describe(widget) + QStringLiteral(" shows a failure's raw form instead of words");
        // Does not ask for `shown`, because a focused widget scrolled wholly out of sight has an
        // empty visible part and must be reported too.
        if (widget.value(QStringLiteral("focus")).toBool() && (visible != rect || !whole.contains(rect)))
            found << describe(widget) +
                         QStringLiteral(" has the focus outside the visible area (visible part %1,%2 %3×%4)")
                             .arg(visible.x())
                             .arg(visible.y())
                             .arg(visible.width())
                             .arg(visible.height());
    }
    return found;
}

namespace {

// The mean colour of a strip along a button's left edge, where its frame and fill show and its text does not.
QColor edgeColour(const QImage& shot, const QRect& rect)
{
    // Leaves out two rows at the top and bottom: a button at 100,100 of 80×30 gives the strip
    // 100,102 of 6×26. The intersection keeps pixel() inside the picture.
    const QRect strip = QRect(rect.x(), rect.y() + 2, 6, rect.height() - 4).intersected(shot.rect());
    // A button at most 4 high or outside the picture leaves no pixels to divide by.
    if (strip.isEmpty())
        return {};
    double r = 0;
    double g = 0;
    double b = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        for (int x = strip.left(); x <= strip.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
        }
    }
    const double n = static_cast<double>(strip.width()) * strip.height();
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
}

}  // namespace

QStringList LayoutCensus::pictureFaults(const QJsonObject& report, const QImage& shot, const QString& title)
{
    const std::optional<QJsonObject> window = windowTitled(report, title);
    if (!window)
        return {};
    std::optional<QJsonObject> focused;
    std::vector<QJsonObject> buttons;
    for (const QJsonValue value : window->value(QStringLiteral("widgets")).toArray()) {
        const QJsonObject widget = value.toObject();
        // A partly covered button is left out, as the pixels at its edge may belong to something
        // else.
        if (!widget.value(QStringLiteral("class")).toString().endsWith(QStringLiteral("Button")) ||
            rectOf(widget.value(QStringLiteral("visible"))) != rectOf(widget.value(QStringLiteral("rect"))))
            continue;
        if (widget.value(QStringLiteral("focus")).toBool())
            focused = widget;
        else
            buttons.push_back(widget);
    }
    if (!focused)
        return {};
    const QRect chosen = rectOf(focused->value(QStringLiteral("rect")));
    const QColor chosenEdge = edgeColour(shot, chosen);
    QStringList found;
    for (const QJsonObject& other : buttons) {
        const QRect rect = rectOf(other.value(QStringLiteral("rect")));
        // Buttons count as one row when class and height are equal and their tops differ by at
        // most 2 pixels; others may look alike without fault.
        if (rect.height() != chosen.height() || std::abs(rect.y() - chosen.y()) > 2 ||
            other.value(QStringLiteral("class")) != focused->value(QStringLiteral("class")))
            continue;
        const QColor edge = edgeColour(shot, rect);
        const int apart = std::abs(edge.red() - chosenEdge.red()) + std::abs(edge.green() - chosenEdge.green()) +
                          std::abs(edge.blue() - chosenEdge.blue());
        // The three channel differences are summed: a fill of (7, 30, 49) beside black gives 86
        // and passes, two fills of (40, 40, 40) give 0 and are a fault.
        if (apart < 24)
            found << describe(*focused) + QStringLiteral(" has the keys but is drawn like ") + describe(other);
    }
    return found;
}

namespace {

// The entries of the shown widgets named `name` in the window titled `title`, in the report's order.
std::vector<QJsonObject> shownNamed(const QJsonObject& report, const QString& name, const QString& title)
{
    std::vector<QJsonObject> shown;
    const std::optional<QJsonObject> window = windowTitled(report, title);
    if (!window)
        return shown;
    for (const QJsonValue value : window->value(QStringLiteral("widgets")).toArray()) {
        const QJsonObject widget = value.toObject();
        // A widget that exists but has no visible part is skipped, so shows() answers false for it
        // and placeOf() gives none.
        if (widget.value(QStringLiteral("name")).toString() == name &&
            !rectOf(widget.value(QStringLiteral("visible"))).isEmpty())
            shown.push_back(widget);
    }
    return shown;
}

}  // namespace

bool LayoutCensus::shows(const QJsonObject& report, const QString& name, const QString& title)
{
    return !shownNamed(report, name, title).empty();
}

// When several shown widgets share the name, the first in the report counts. The place is the
// widget's full rectangle, even if part of it is hidden.
std::optional<QRect> LayoutCensus::placeOf(const QJsonObject& report, const QString& name, const QString& title)
{
    const std::vector<QJsonObject> shown = shownNamed(report, name, title);
    return shown.empty() ? std::nullopt : std::optional(rectOf(shown.front().value(QStringLiteral("rect"))));
}

// Gives one size per shown widget, duplicates kept, and an empty list when none is shown.
QList<int> LayoutCensus::fontPixels(const QJsonObject& report, const QString& name, const QString& title)
{
    QList<int> sizes;
    for (const QJsonObject& widget : shownNamed(report, name, title))
        sizes << widget.value(QStringLiteral("font")).toInt();
    return sizes;
}

namespace {

// An empty answer can mean no such window, no focused widget, or a focused widget whose field is
// empty. Visibility is not asked for, so a focused widget out of sight is still named.
QString focusedField(const QJsonObject& report, const QString& title, const QString& field)
{
    const std::optional<QJsonObject> window = windowTitled(report, title);
    if (!window)
        return {};
    for (const QJsonValue value : window->value(QStringLiteral("widgets")).toArray()) {
        if (value.toObject().value(QStringLiteral("focus")).toBool())
            return value.toObject().value(field).toString();
    }
    return {};
}

}  // namespace

QString LayoutCensus::focusedName(const QJsonObject& report, const QString& title)
{
    return focusedField(report, title, QStringLiteral("name"));
}

QString LayoutCensus::focusedText(const QJsonObject& report, const QString& title)
{
    return focusedField(report, title, QStringLiteral("text"));
}

}  // namespace korvid::test
