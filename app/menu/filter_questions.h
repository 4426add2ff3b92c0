#pragma once

#include <QColor>
#include <QString>

#include <QCoroTask>

#include <vector>

class QWidget;

namespace korvid::menu {

struct QuestionButton {
    QString label;
    QString result;
    QColor colour = {};  // the label's colour; invalid: the usual one
};

// A question of the filter screens over context's window; the chosen button's result, "" when dismissed (a back
// key, a click outside). focusedButton -1 gives no button the first focus: the question itself holds it, Right
// or Down reaches the first button and Left the last. Completes when the question has closed.
QCoro::Task<QString> askFilterQuestion(QWidget* context, QString title, QString text,
                                       std::vector<QuestionButton> buttons, int focusedButton);

}  // namespace korvid::menu
