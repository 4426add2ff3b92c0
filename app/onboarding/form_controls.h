#pragma once

#include "glaze/ui/focus_scope.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvid::onboarding {

// The rows of a form that act (text, checkbox and button rows). They are not Qt buttons on purpose: the window's
// arrow-key focus moves Qt buttons geometrically before they see a key, and a form walks Up and Down in its row order
// instead. Return, Enter, Select, Space or a click activate them; arrows go on to the form. GUI thread only.
class FormControl : public QWidget, public glaze::Activatable {
    Q_OBJECT
public:
    void activate() override;

protected:
    FormControl(QString text, std::function<void()> action, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    QString _text;
    std::function<void()> _action;
};

// A checkbox row: a box, ticked or not, and the title.
class FormCheckRow final : public FormControl {
    Q_OBJECT
public:
    FormCheckRow(QString title, bool checked, std::function<void(bool checked)> toggled, QWidget* parent = nullptr);

    [[nodiscard]] bool isChecked() const { return _checked; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _checked;
};

// An action button ("Save", "Test", "Delete").
class FormButton final : public FormControl {
    Q_OBJECT
public:
    FormButton(QString label, std::function<void()> clicked, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvid::onboarding
