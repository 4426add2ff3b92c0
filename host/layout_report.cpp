#include "host/layout_report.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QLayout>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace korvid::host {

namespace {

constexpr int kReportMs = 500;

QJsonArray rectJson(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// The smallest size the widget's layout may give it: the minimum set on it, else its hint (none where its policy
// ignores the hint).
QSize effectiveMinimum(const QWidget* widget)
{
    const QSize hint = widget->minimumSizeHint();
    const QSize set = widget->minimumSize();
    const QSizePolicy policy = widget->sizePolicy();
    const int width = set.width() > 0                                     ? set.width()
                      : policy.horizontalPolicy() == QSizePolicy::Ignored ? 0
                                                                          : std::max(0, hint.width());
    const int height = set.height() > 0                                  ? set.height()
                       : policy.verticalPolicy() == QSizePolicy::Ignored ? 0
                                                                         : std::max(0, hint.height());
    return {width, height};
}

// Whether the label shows less of its text than it holds: a line wider than its room, or wrapped lines taller.
bool labelCut(const QLabel* label)
{
    const QString text = label->text();
    if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text))
        return false;
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    if (label->wordWrap())
        return label->heightForWidth(label->width()) > label->height();
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    return widest > room.width() + 1;
}

QString textOf(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return widget->accessibleName();
}

bool holds(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && holds(item->layout(), widget)))
            return true;
    }
    return false;
}

// Whether a layout places the widget (then it owes the widget its minimum size).
bool inLayout(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    return parent && parent->layout() && holds(parent->layout(), widget);
}

// The widest word of the widget's text in its font: narrower than that, it cannot show its name.
int widestWord(const QWidget* widget, const QString& text)
{
    int widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, widget->fontMetrics().horizontalAdvance(word));
    return widest;
}

// Whether a control that draws its own text (a button's, or a painted control's named by its accessible name) has
// less room than that text needs in the control's own font, wrapped at its words: a font larger than the window's
// needs more room than the default font would.
bool paintedTextCut(const QWidget* widget, const QString& text)
{
    if (text.isEmpty() || qobject_cast<const QLabel*>(widget))
        return false;
    const QFontMetrics metrics(widget->font());
    const QRect needed = metrics.boundingRect(QRect(0, 0, widget->width(), 1'000'000), Qt::TextWordWrap, text);
    return widestWord(widget, text) > widget->width() || needed.height() > widget->height();
}

}  // namespace

// Whether a character of `text` has no glyph in any installed font: it is drawn as a box.
bool LayoutReport::missesGlyph(const QFont& font, const QString& text)
{
    for (const char32_t point : text.toUcs4()) {
        if (point < 0x80 || QChar::isSpace(point) || QChar::category(point) == QChar::Other_Format ||
            QChar::category(point) == QChar::Mark_NonSpacing)
            continue;
        auto known = _drawable.find(point);
        if (known == _drawable.end()) {
            bool drawable = QFontMetrics(font).inFontUcs4(point);
            for (const QString& family : QFontDatabase::families()) {
                if (drawable)
                    break;
                drawable = QFontMetrics(QFont(family)).inFontUcs4(point);
            }
            known = _drawable.emplace(point, drawable).first;
        }
        if (!known->second)
            return true;
    }
    return false;
}

// The first text of a row the view shows whose characters include one no installed font has, or "". Only the rows
// on screen are read: a view may hold many thousands.
QString LayoutReport::boxedRow(const QAbstractItemView* view)
{
    const QAbstractItemModel* model = view->model();
    const QRect shown = view->viewport()->rect();
    if (!model || shown.isEmpty())
        return {};
    for (QModelIndex row = view->indexAt(shown.topLeft()); row.isValid(); row = row.siblingAtRow(row.row() + 1)) {
        if (!view->visualRect(row).intersects(shown))
            break;
        for (int column = 0; column < model->columnCount(row.parent()); ++column) {
            const QModelIndex cell = row.siblingAtColumn(column);
            const QString text = model->data(cell, Qt::DisplayRole).toString();
            if (view->visualRect(cell).intersects(shown) && missesGlyph(view->font(), text))
                return text;
        }
    }
    return {};
}

void LayoutReport::describe(const QWidget* window, const QWidget* widget, QRect visible, QJsonArray& out)
{
    const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
    visible = visible.intersected(place);
    const bool focused = widget->hasFocus();
    const bool control = (widget->focusPolicy() & Qt::TabFocus) != 0;
    const auto* label = qobject_cast<const QLabel*>(widget);
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    if ((control || label || view || focused) && (!visible.isEmpty() || focused)) {
        const QSize minimum = effectiveMinimum(widget);
        QJsonObject entry{{QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className())},
                          {QStringLiteral("name"), widget->objectName()},
                          {QStringLiteral("text"), textOf(widget)},
                          {QStringLiteral("rect"), rectJson(place)},
                          {QStringLiteral("visible"), rectJson(visible)},
                          {QStringLiteral("min"), QJsonArray{minimum.width(), minimum.height()}},
                          {QStringLiteral("inLayout"), inLayout(widget)},
                          {QStringLiteral("control"), control},
                          {QStringLiteral("font"), widget->fontInfo().pixelSize()}};
        if (focused)
            entry.insert(QStringLiteral("focus"), true);
        if (label && !label->pixmap().isNull())
            entry.insert(QStringLiteral("picture"), true);
        const QString text = textOf(widget);
        if ((label && labelCut(label)) || (control && paintedTextCut(widget, text)))
            entry.insert(QStringLiteral("cut"), true);
        if (!text.isEmpty()) {
            entry.insert(QStringLiteral("word"), widestWord(widget, text));
            if (missesGlyph(widget->font(), text))
                entry.insert(QStringLiteral("missingGlyph"), true);
        }
        if (view) {
            if (const QString row = boxedRow(view); !row.isEmpty()) {
                entry.insert(QStringLiteral("missingGlyph"), true);
                entry.insert(QStringLiteral("boxedRow"), row);
            }
        }
        out.append(entry);
    }
    for (const QObject* child : widget->children()) {
        const auto* childWidget = qobject_cast<const QWidget*>(child);
        if (childWidget && !childWidget->isWindow() && childWidget->isVisible())
            describe(window, childWidget, visible, out);
    }
}

LayoutReport* LayoutReport::fromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("KORVID_LAYOUT_REPORT");
    return path.isEmpty() ? nullptr : new LayoutReport(path, parent);
}

LayoutReport::LayoutReport(QString path, QObject* parent)
    : QObject(parent), _path(std::move(path)), _timer(new QTimer(this))
{
    connect(_timer, &QTimer::timeout, this, &LayoutReport::write);
    _timer->start(kReportMs);
}

void LayoutReport::write()
{
    QJsonArray windows;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        QJsonArray widgets;
        describe(window, window, window->rect(), widgets);
        windows.append(QJsonObject{{QStringLiteral("title"), window->windowTitle()},
                                   {QStringLiteral("class"), QString::fromLatin1(window->metaObject()->className())},
                                   {QStringLiteral("size"), QJsonArray{window->width(), window->height()}},
                                   {QStringLiteral("widgets"), widgets}});
    }
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QJsonDocument(QJsonObject{{QStringLiteral("sequence"), ++_sequence}, {QStringLiteral("windows"), windows}})
            .toJson(QJsonDocument::Compact));
    file.commit();
}

}  // namespace korvid::host
