/*
 * Shows or hides a warning line according to a buffering model. The constructor builds the row,
 * then each change signal from the model leads to one method that reads the model's state, copies
 * status and progress into the child widgets and sets visibility. The retry button goes the other
 * way: it only calls the function handed in, and the strip changes when the model next reports.
 */
#include "app/overlays/bottom_sheet/reconnect_strip.h"

#include "app/playback/buffering_indicator_model.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::overlays {

// A 3 px bar: the fraction when known, else a short indeterminate segment. Orange on a faint white track.
class StripProgress : public QWidget {
public:
    explicit StripProgress(QWidget* parent) : QWidget(parent) { setFixedHeight(3); }

    void setFraction(double fraction)
    {
        _fraction = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
        QPainter painter(this);
        painter.fillRect(rect(), colours.faintRule);
        // Zero or less counts as unknown. On a 300 px bar unknown draws 90 px, 0.5 draws 150 and
        // anything above 1 is held at 300.
        const bool known = _fraction > 0;
        const int length = static_cast<int>(width() * (known ? std::min(_fraction, 1.0) : 0.3));
        painter.fillRect(QRect(0, 0, length, height()), colours.warning);
    }

private:
    double _fraction = 0;
};

ReconnectStrip::ReconnectStrip(playback::BufferingIndicatorModel& model, std::function<void()> retryNow,
                               QWidget* parent)
    : QWidget(parent), _model(&model)
{
    setObjectName(QStringLiteral("ReconnectStrip"));
    const glaze::Theme::Colours& colours = glaze::Theme::of(parent).colours();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* icon = new QLabel(QStringLiteral("\u26A0"), this);
    QPalette iconColours = icon->palette();
    iconColours.setColor(QPalette::WindowText, colours.warning);
    icon->setPalette(iconColours);
    row->addWidget(icon);
    auto* column = new QVBoxLayout;
    _text = new QLabel(this);
    // The status carries the player's error text, which comes from outside.
    _text->setTextFormat(Qt::PlainText);
    QFont font = _text->font();
    font.setPointSize(13);
    _text->setFont(font);
    QPalette textColours = _text->palette();
    textColours.setColor(QPalette::WindowText, colours.onSurface);
    _text->setPalette(textColours);
    column->addWidget(_text);
    _progress = new StripProgress(this);
    column->addWidget(_progress);
    row->addLayout(column, 1);
    auto* retry = new QPushButton(QStringLiteral("Retry now"), this);
    retry->setObjectName(QStringLiteral("RetryNowButton"));
    retry->setFlat(true);
    // The strip owns the callback through this connection; an empty one makes the button do
    // nothing.
    connect(retry, &QPushButton::clicked, this, [retryNow = std::move(retryNow)] {
        if (retryNow)
            retryNow();
    });
    row->addWidget(retry);
    connect(&model, &playback::BufferingIndicatorModel::changed, this, &ReconnectStrip::follow);
    // The model may already be retrying when the strip is built, and no signal would tell of that.
    // This call must come after the label and the progress bar exist, since it writes to both.
    follow();
}

QString ReconnectStrip::text() const
{
    return _text->text();
}

void ReconnectStrip::follow()
{
    // A model that is gone counts as not retrying, so the strip hides.
    const bool retrying = _model && _model->currentState() == playback::IndicatorState::retrying;
    // Text and fraction are left alone when the retry ends, so text() keeps returning the last
    // status while the strip is hidden.
    if (retrying) {
        const QString& status = _model->statusText();
        _text->setText(status.isEmpty() ? QStringLiteral("Reconnecting...") : status);
        _progress->setFraction(_model->progress());
    }
    setVisible(retrying);
}

void ReconnectStrip::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), glaze::Theme::of(this).colours().deepShade);
}

}  // namespace korvid::overlays
