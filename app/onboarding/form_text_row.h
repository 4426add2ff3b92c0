#pragma once

#include "glaze/ui/focus_scope.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvid::onboarding {

// A text row of a form: the title, under it the shown value (or the hint in a dimmer style while the value is
// empty) and an edit mark at its end. Return, Enter, Select, Space or a click open its text dialog through
// `edit`. GUI thread only.
class FormTextRow : public QWidget, public glaze::Activatable {
    Q_OBJECT
public:
    FormTextRow(QString title, QString hint, std::function<void()> edit, QWidget* parent = nullptr);

    // The value as the row shows it (already masked where the field asks).
    void setShownValue(const QString& shown);
    [[nodiscard]] const QString& shownValue() const { return _shown; }
    [[nodiscard]] const QString& title() const { return _title; }

    void activate() override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString _title;
    QString _hint;
    QString _shown;
    std::function<void()> _edit;
};

}  // namespace korvid::onboarding
