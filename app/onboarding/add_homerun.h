#pragma once

#include "app/onboarding/provider_form.h"

#include <QHostAddress>

namespace korvid::onboarding {

// The form of a network tuner source: its name, an optional address to ask directly, and the enabled tick. Its
// save stores the record with the tuner's identifier when one is known (the edited record's, else the device map's
// of that name) and starts a discovery, whose devices then fill the record's channels. No connection test. GUI
// thread only.
class AddHomerun final : public ProviderForm {
    Q_OBJECT
public:
    explicit AddHomerun(SourceForms& forms, std::optional<ProviderDetails> record = std::nullopt,
                        QWidget* parent = nullptr);

    QCoro::Task<> handleTest() override;
    // The device identifier of a name in the device map: the first device whose FriendlyName is name, or whose
    // identifier is name; "" when none.
    QString findMatchingDeviceId(const QString& name) const;

protected:
    [[nodiscard]] QString className() const override { return QStringLiteral("AddHomerun"); }
    [[nodiscard]] QString addTitle() const override { return QStringLiteral("Add HDHomeRun Device"); }
    [[nodiscard]] QIcon icon() const override;
    void copyRecordIntoModel(const ProviderDetails& record) override;
    std::optional<ProviderDetails> prepare() override;
    QCoro::Task<QString> saveTest(const ProviderDetails& details) override;
    [[nodiscard]] QString resultToast(const ProviderDetails& details, const QString& failure) const override;
    void afterStored(const ProviderDetails& details) override;
    void reloadAfterSave(const SourceForms::MainScreen& main) override;
    void noMainScreenAfterSave(const ProviderDetails& details, const QString& failure) override;
    void noMainScreenAfterDelete() override;
    QCoro::Task<> leaveAfterDelete() override;

private:
    std::optional<QHostAddress> _typedAddress;
};

}  // namespace korvid::onboarding
