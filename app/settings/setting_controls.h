#pragma once

#include "app/settings/setting_values.h"
#include "glaze/ui/focus_scope.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvid::settings {

// A focusable control of the settings screen, named by its focus label. Focused, it is outlined in blue over a light
// blue fill. Return, Enter, Select, Space or a click activate it; Up and Down go on to the screen, which walks its
// controls in order. Not a Qt button on purpose: the window's arrow-key focus would move those before they see a key.
// Text is painted as plain text. GUI thread only.
class SettingControl : public QWidget, public glaze::Activatable {
    Q_OBJECT
public:
    void activate() override;

protected:
    SettingControl(const QString& focusLabel, std::function<void()> action, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The focus outline and fill; subclasses paint their content over it.
    void paintFrame(QPainter& painter) const;

    std::function<void()> _action;
};

// A switch with its title and subtitle: a green thumb and track when on, grey when off.
class SettingSwitch final : public SettingControl {
    Q_OBJECT
public:
    SettingSwitch(const QString& focusLabel, QString title, QString subtitle, std::function<void()> toggle,
                  QWidget* parent = nullptr);

    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return _on; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _title;
    QString _subtitle;
    bool _on = false;
};

// A slider with its value label. Left and Right (also held) move it by one step; a click sets the value under the
// pointer. Both hand the new value, rounded to two decimals, to `changed` unless it equals the current one. A value
// outside the range is shown as it is, with the thumb at the nearer end.
class SettingSlider final : public SettingControl {
    Q_OBJECT
public:
    SettingSlider(const QString& focusLabel, SliderRange range, std::function<QString(double)> format,
                  std::function<void(double)> changed, std::function<void()> activated, QWidget* parent = nullptr);

    void setValue(double value);
    [[nodiscard]] double value() const { return _value; }
    [[nodiscard]] QString valueText() const { return _format(_value); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRect trackRect() const;
    void offer(double value);

    SliderRange _range;
    std::function<QString(double)> _format;
    std::function<void(double)> _changed;
    double _value = 0.0;
};

// A button of the settings pages ("Reset", "Clear Cache", ...): raised grey with dimmed text, larger and brighter
// when focused.
class ActionButton final : public SettingControl {
    Q_OBJECT
public:
    ActionButton(const QString& focusLabel, QString text, std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

// A line to tap ("Channel: Stable", "Language: English") that opens a selection dialog.
class ChoiceLine final : public SettingControl {
    Q_OBJECT
public:
    ChoiceLine(const QString& focusLabel, std::function<void()> open, QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

}  // namespace korvid::settings
