#pragma once

#include "app/onboarding/form_controls.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvid::onboarding {

// A text row of a form: the title, under it the shown value (or the hint in a dimmer style while the value is
// empty) and an edit mark at its end. Return, Enter, Select, Space or a click open its text dialog through
// `edit`. GUI thread only.
class FormTextRow : public FormControl {
    Q_OBJECT
public:
    FormTextRow(QString title, QString hint, std::function<void()> edit, QWidget* parent = nullptr);

    // The value as the row shows it (already masked where the field asks).
    void setShownValue(const QString& shown);
    [[nodiscard]] const QString& shownValue() const { return _shown; }
    [[nodiscard]] const QString& title() const { return _text; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _hint;
    QString _shown;
};

}  // namespace korvid::onboarding
