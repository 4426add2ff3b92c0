#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace korvid {

class FocusDebouncer;

namespace widgets {

// Debounced reactions of a screen to focus changes: a screen owns one and names each reaction by a key of the
// window's debouncer; the reaction runs once, 100 ms after the last focus change of its widget. GUI thread only.
class FocusDebounceMixin : public QObject {
public:
    explicit FocusDebounceMixin(FocusDebouncer& debouncer);
    ~FocusDebounceMixin() override;  // disposes

    // Every focus change of `node` (gained or lost) debounces `callback` under `key`.
    void addDebouncedFocusListener(QWidget* node, std::function<void()> callback, const QString& key);
    // Cancels the pending reaction of every widget's key and forgets the widgets' keys. The listeners stay (a later
    // focus change still debounces): the screen that owns the widgets releases them.
    void dispose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Listener {
        QPointer<QWidget> node;
        QString key;
        std::function<void()> callback;
    };

    FocusDebouncer& _debouncer;
    std::vector<Listener> _listeners;
    std::map<const QWidget*, QString> _keyOfNode;  // the keys dispose cancels
};

}  // namespace widgets
}  // namespace korvid
