#pragma once

#include "app/foundation/provider_details.h"
#include "app/onboarding/form_model.h"
#include "app/onboarding/source_forms.h"
#include "glaze/lifetime.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <QCoroTask>

#include <optional>
#include <vector>

class QScrollArea;

namespace korvid::onboarding {

class FormTextRow;

// What the add-source forms do alike: the rows made from the form's model, the keys, the back navigation, the
// save skeleton that ends in the source registry and the delete flow. A form is a page on the window's navigator,
// opened with the record to edit or without one. Up and Down move between the controls in row order, Left and
// Right between the buttons, Return, Enter and Select activate, a back key runs the back navigation.
// GUI thread only.
class ProviderForm : public QWidget {
    Q_OBJECT
public:
    ~ProviderForm() override;

    // The record the form was opened with (a default one when it adds a source).
    [[nodiscard]] const ProviderDetails& record() const { return _record; }
    // The row widget of a model key (a text row, a checkbox or a button), or null.
    [[nodiscard]] QWidget* row(const QString& key) const;

    QCoro::Task<> handleBackNavigation(QVariant popResult = {});
    QCoro::Task<> handleSave();
    QCoro::Task<> handleDelete();
    virtual QCoro::Task<> handleTest() = 0;

protected:
    // The record a form edits by default: every text empty, "m" off, "e", "epg" and "af" on; "v" as given.
    static ProviderDetails defaultRecord(bool vodEnabled);

    ProviderForm(SourceForms& forms, FormModel& model, QString& editedName, ProviderDetails record,
                 QWidget* parent = nullptr);
    // Copies the record into the model and builds the rows; the subclass calls it once from its constructor.
    void init();
    // The switches every source has ("epgEnabled", "filterAdult", "enabled"), from a record into the model and back.
    void copySwitchesIntoModel(const ProviderDetails& record);
    void readSwitchesFromModel(ProviderDetails& details) const;

    // --- What each form gives ---
    [[nodiscard]] virtual QString className() const = 0;  // "AddXstream", "AddM3U"
    [[nodiscard]] virtual QString addTitle() const = 0;
    [[nodiscard]] virtual QIcon icon() const = 0;
    virtual void copyRecordIntoModel(const ProviderDetails& record) = 0;
    // The validating step: the record, or none after its long toast.
    virtual std::optional<ProviderDetails> prepare() = 0;
    // The connection test of a save: "" when it passed, else the failure text (already logged).
    virtual QCoro::Task<QString> saveTest(const ProviderDetails& details) = 0;
    // The save's result toast for a record and the failure text of its test.
    [[nodiscard]] virtual QString resultToast(const ProviderDetails& details, const QString& failure) const = 0;
    // The reload after a save, with the main screen there.
    virtual void reloadAfterSave(const SourceForms::MainScreen& main);
    // After the record was stored (and a rename applied), before the main screen hears of it.
    virtual void afterStored(const ProviderDetails& details);
    // The report of a save or delete when the main screen's state does not exist.
    virtual void noMainScreenAfterSave(const ProviderDetails& details, const QString& failure) = 0;
    virtual void noMainScreenAfterDelete() = 0;
    // How the form leaves after a confirmed delete (it is still on screen).
    virtual QCoro::Task<> leaveAfterDelete() = 0;

    // Text for the user and the log with every credential the window knows masked.
    [[nodiscard]] QString masked(const QString& text) const;
    // Refuses names the catalogue cannot carry, with a long toast; true when the name may be used.
    bool acceptName(const QString& name) const;
    // The window's context went away (the window closed while a flow waited); nothing of it may be touched.
    [[nodiscard]] bool gone() const { return _formsLifetime.ended(); }
    // Whether the form is still a route on its navigator.
    [[nodiscard]] bool onScreen() const;
    void popSelf(const QVariant& result = {});

    SourceForms& _forms;
    FormModel& _model;
    QString& _editedName;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildRows(QWidget* list);
    QWidget* buildActions(QWidget* list);
    QCoro::Task<> editText(QString key);
    [[nodiscard]] std::vector<QWidget*> focusOrder() const;

    glaze::Lifetime::Watch _formsLifetime;
    ProviderDetails _record;
    QString _className;
    QHash<QString, QPointer<QWidget>> _rows;
    QPointer<QWidget> _initialFocus;
    QPointer<QScrollArea> _scroll;
    bool _focusedOnce = false;
};

}  // namespace korvid::onboarding
