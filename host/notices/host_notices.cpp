#include "host/notices/host_notices.h"

#include "glaze/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace korvid::host {

HostNotices::HostNotices(QWidget* over, const glaze::Clock& clock, QObject* parent)
    : QObject(parent), _over(over), _clock(clock)
{
}

void HostNotices::showToast(const QString& message)
{
    if (!_over || !_over->parentWidget())
        return;
    // Hidden at once, freed once the event loop is back.
    const auto dismiss = [](QFrame* shown) {
        shown->hide();
        shown->deleteLater();
    };
    if (_current)
        dismiss(_current);
    QWidget* host = _over->parentWidget();
    auto* notice = new QFrame(host);
    notice->setObjectName(QStringLiteral("HostNotice"));
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setStyleSheet(
        QStringLiteral("#HostNotice { background: #2b2b2b; border: 1px solid #555; border-radius: "
                       "8px; } QLabel { color: white; } QPushButton { padding: 4px 16px; }"));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(16, 12, 12, 12);
    auto* text = new QLabel(message, notice);
    // The app's text as it stands, never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), notice);
    ok->setObjectName(QStringLiteral("HostNoticeOk"));
    // Clicked with the mouse only: the keyboard stays with the app.
    ok->setFocusPolicy(Qt::NoFocus);
    row->addWidget(ok);
    connect(ok, &QPushButton::clicked, notice, [notice, dismiss] { dismiss(notice); });
    // The dismissal belongs to this notice: closing it early cancels it, and it never reaches a later notice.
    _clock.singleShot(kDurationMs, notice, [notice, dismiss] { dismiss(notice); });

    const int width = std::min(host->width() - 40, 480);
    notice->setFixedWidth(std::max(width, 200));
    notice->adjustSize();
    notice->move((host->width() - notice->width()) / 2, (host->height() - notice->height()) / 2);
    notice->raise();
    notice->show();
    _current = notice;
}

}  // namespace korvid::host
