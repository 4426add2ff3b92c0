#pragma once

#include "app/onboarding/provider_form.h"

namespace korvid::onboarding {

// The form of an M3U playlist source with an optional XMLTV guide address and the guide, adult filter and enabled
// ticks. Addresses show with any "password=" part masked; the record keeps them whole. GUI thread only.
class AddM3U final : public ProviderForm {
    Q_OBJECT
public:
    explicit AddM3U(SourceForms& forms, std::optional<ProviderDetails> record = std::nullopt,
                    QWidget* parent = nullptr);

    QCoro::Task<> handleTest() override;
    // The validating step: the record, or none after its long toast.
    std::optional<ProviderDetails> prepareProviderDetails();

protected:
    [[nodiscard]] QString className() const override { return QStringLiteral("AddM3U"); }
    [[nodiscard]] QString addTitle() const override { return QStringLiteral("Add M3U Playlist"); }
    [[nodiscard]] QIcon icon() const override;
    void copyRecordIntoModel(const ProviderDetails& record) override;
    std::optional<ProviderDetails> prepare() override { return prepareProviderDetails(); }
    QCoro::Task<QString> saveTest(const ProviderDetails& details) override;
    [[nodiscard]] QString resultToast(const ProviderDetails& details, const QString& failure) const override;
    void noMainScreenAfterSave(const ProviderDetails& details, const QString& failure) override;
    void noMainScreenAfterDelete() override;
    QCoro::Task<> leaveAfterDelete() override;
};

}  // namespace korvid::onboarding
