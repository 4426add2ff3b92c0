/*
 * A search field whose text and focus are set one frame (16 ms) after the request, through the
 * clock passed in. Until that delay has passed, searchText() still returns the old text.
 */
#include "app/search_guide/search_list.h"

#include "glaze/clock.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace korvid::search_guide {

namespace {
constexpr int kNextFrameMs = 16;
}

SearchList::SearchList(const glaze::Clock& clock, QWidget* parent) : QWidget(parent), _clock(clock)
{
    auto* column = new QVBoxLayout(this);
    _field = new QLineEdit(this);
    _field->setPlaceholderText(QStringLiteral("Search"));
    column->addWidget(_field);
    column->addStretch();
}

QString SearchList::searchText() const
{
    return _field->text();
}

void SearchList::setSearchText(const QString& text)
{
    // The callback holds its own copy of the text, since the caller's string may be gone by then.
    _clock.singleShot(kNextFrameMs, _field, [field = _field, text] {
        field->setText(text);
        field->setCursorPosition(static_cast<int>(text.size()));
    });
}

void SearchList::requestSearchInputFocus()
{
    _clock.singleShot(kNextFrameMs, _field, [field = _field] { field->setFocus(Qt::OtherFocusReason); });
}

}  // namespace korvid::search_guide
