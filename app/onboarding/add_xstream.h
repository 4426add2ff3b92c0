#pragma once

#include "app/onboarding/provider_form.h"

namespace korvid::onboarding {

// The form of an Xtream Codes account: name, server address, user name and password, with the "HLS/M3U8", video
// on demand, guide, adult filter and enabled ticks. A server address of scheme, host and port is saved with a
// trailing "/". After a save it also starts the guide download; after a delete it asks the exit question.
// GUI thread only.
class AddXstream final : public ProviderForm {
    Q_OBJECT
public:
    explicit AddXstream(SourceForms& forms, std::optional<ProviderDetails> record = std::nullopt,
                        QWidget* parent = nullptr);

    QCoro::Task<> handleTest() override;
    // The validating step shared by Test and Save: the record, or none after its long toast.
    std::optional<ProviderDetails> prepareTestAndGetPD();

protected:
    [[nodiscard]] QString className() const override { return QStringLiteral("AddXstream"); }
    [[nodiscard]] QString addTitle() const override { return QStringLiteral("Add XStream Provider"); }
    [[nodiscard]] QIcon icon() const override;
    void copyRecordIntoModel(const ProviderDetails& record) override;
    std::optional<ProviderDetails> prepare() override { return prepareTestAndGetPD(); }
    QCoro::Task<QString> saveTest(const ProviderDetails& details) override;
    [[nodiscard]] QString resultToast(const ProviderDetails& details, const QString& failure) const override;
    void reloadAfterSave(const SourceForms::MainScreen& main) override;
    void noMainScreenAfterSave(const ProviderDetails& details, const QString& failure) override;
    void noMainScreenAfterDelete() override;
    QCoro::Task<> leaveAfterDelete() override;

private:
    // Runs the account test; a thrown error is reported by the test error handler and becomes the failure text.
    QCoro::Task<QString> runAccountTest(ProviderDetails details);
};

}  // namespace korvid::onboarding
