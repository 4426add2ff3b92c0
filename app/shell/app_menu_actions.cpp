#include "app/shell/app_menu_actions.h"

#include "app/foundation/log/logger.h"
#include "app/widgets/focusable_dialog_option.h"
#include "app/shell/stand_in_page.h"
#include "app/widgets/back_key.h"
#include "glaze/clock.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace korvid::shell {

namespace {

constexpr int kShortToastMs = 3000;

// The chooser's panel: black at 87 %, the title and the options; Back closes it.
class AddProviderDialog final : public QWidget {
public:
    explicit AddProviderDialog(std::function<void()> close) : _close(std::move(close))
    {
        setObjectName(QStringLiteral("AddProviderDialog"));
        glaze::focus_scope::mark(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 222));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (widgets::isBackKey(*event, this)) {
            _close();
            return;
        }
        event->ignore();
    }

private:
    std::function<void()> _close;
};

struct ChooserOption {
    const char16_t* title;
    const char16_t* icon;
    const char16_t* page;  // the page pushed after the dialog closed
    const char16_t* navigatingTo;
};

// The five source types, in the order shown; the first has the initial focus.
constexpr std::array<ChooserOption, 5> kOptions{{
    {u"XStream API", u"", u"AddXstream", u"AddXstream"},
    {u"M3U URL", u"", u"AddM3U", u"AddM3U"},
    {u"HDHomeRun Tuner", u"", u"AddHomerun", u"AddHomerun"},
    {u"Free Streams", u"", u"FreeStreamsPage", u"FreeStreamsPage"},
    {u"Plex", u"🎬", u"PlexSetup", nullptr},
}};

}  // namespace

AppMenuActions::AppMenuActions(const glaze::Clock& clock, const Logger& logger, Toast toast, QObject* parent)
    : QObject(parent), _clock(clock), _logger(logger), _toast(std::move(toast))
{
}

AppMenuActions::ChooserGeometry AppMenuActions::chooserGeometry(QSize viewSize)
{
    const bool smallLandscape =
        std::min(viewSize.width(), viewSize.height()) < 600 && viewSize.width() > viewSize.height();
    const int inset = smallLandscape ? 8 : 16;
    return {inset, std::min(480, viewSize.width() - 32), viewSize.height() - 2 * inset};
}

void AppMenuActions::showAcknowledgementsPage(QWidget* appContext)
{
    if (!appContext) {
        _logger.logI(
            QStringLiteral("AppMenuActions.showAcknowledgementsPage: appContext is not mounted. Cannot push page."));
        _toast(QStringLiteral("Error: Cannot open Acknowledgements (context issue)."), kShortToastMs);
        return;
    }
    _clock.singleShot(kDelayMs, this, [this, context = QPointer<QWidget>(appContext)] {
        glaze::Navigator* navigator = context ? glaze::Navigator::of(context) : nullptr;
        if (!navigator) {
            _logger.logI(
                QStringLiteral("AppMenuActions.showAcknowledgementsPage: appContext became unmounted during delay."));
            return;
        }
        navigator->pushPageRoute(new StandInPage(QStringLiteral("AcknowledgementsPage")),
                                 QStringLiteral("AcknowledgementsPage"));
    });
}

void AppMenuActions::showAddProviderDialog(QWidget* appContext)
{
    if (!appContext) {
        _logger.logI(
            QStringLiteral("AppMenuActions.showAddProviderDialog: appContext is not mounted. Cannot show dialog."));
        _toast(QStringLiteral("Error: Cannot open Add Provider dialog (context issue)."), kShortToastMs);
        return;
    }
    _clock.singleShot(kDelayMs, this, [this, context = QPointer<QWidget>(appContext)] {
        if (!context || !glaze::Navigator::of(context)) {
            _logger.logI(
                QStringLiteral("AppMenuActions.showAddProviderDialog: appContext became unmounted during delay."));
            return;
        }
        openChooser(context);
    });
}

void AppMenuActions::openChooser(QWidget* appContext)
{
    glaze::Navigator* navigator = glaze::Navigator::of(appContext);
    const ChooserGeometry geometry = chooserGeometry(navigator->view()->size());
    auto route = std::make_shared<QPointer<glaze::Route>>();
    auto close = [navigator = QPointer<glaze::Navigator>(navigator), route] {
        if (navigator && *route)
            navigator->removeRoute(*route);
    };
    auto* dialog = new AddProviderDialog(close);
    dialog->setMaximumSize(geometry.maxWidth, geometry.maxHeight);
    auto* outer = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Add Provider"), dialog);
    title->setObjectName(QStringLiteral("AddProviderTitle"));
    outer->addWidget(title);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    widgets::FocusableDialogOption* first = nullptr;
    for (const ChooserOption& option : kOptions) {
        const QString name = QString::fromUtf16(option.title);
        const QString page = QString::fromUtf16(option.page);
        const QString target = option.navigatingTo ? QString::fromUtf16(option.navigatingTo) : QString();
        auto chosen = [this, close, name, page, target, navigator = QPointer<glaze::Navigator>(navigator)] {
            _logger.logI(name + QStringLiteral(" selected - closing dialog"));
            close();
            if (target.isEmpty())
                _logger.logI(QStringLiteral("Dialog closed, opening Plex setup/servers dialog"));
            else
                _logger.logI(QStringLiteral("Dialog closed, navigating to ") + target);
            if (!navigator)
                return;
            _logger.logI(QStringLiteral("AppMenuActions: Navigating to ") + page);
            if (!_openPage || !_openPage(page, *navigator))
                navigator->pushPageRoute(new StandInPage(page), page);
        };
        auto* row =
            new widgets::FocusableDialogOption(name, QString::fromUtf16(option.icon), chosen, first == nullptr, list);
        first = first ? first : row;
        column->addWidget(row);
    }
    scroll->setWidget(list);
    outer->addWidget(scroll);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("AddProviderCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, close);
    outer->addWidget(cancel, 0, Qt::AlignRight);
    const glaze::Theme& theme = glaze::Theme::of(navigator->view());
    theme.apply(title, glaze::ThemeElement::Title);
    theme.apply(cancel, glaze::ThemeElement::Button);
    dialog->setMinimumWidth(geometry.maxWidth);
    *route = navigator->pushDialogRoute(dialog, glaze::DialogOptions{.barrierDismissible = true, .barrierColour = {}},
                                        QStringLiteral("AddProviderDialog"));
    first->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvid::shell
