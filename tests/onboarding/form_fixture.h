#pragma once

#include "app/onboarding/add_homerun.h"
#include "app/onboarding/add_m3u.h"
#include "app/onboarding/add_xstream.h"
#include "app/onboarding/open_forms.h"
#include "app/onboarding/source_forms.h"
#include "app/widgets/alert_box.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_harness.h"
#include "tests/support/window_values.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <stdexcept>
#include <vector>

namespace korvid::onboarding::test {

// One window with the forms' context: its Globals over a preferences file of its own, the toasts it showed, and a
// main screen that records what the forms ask of it. Keys go to the focused widget as the window would send them.
class FormFixture : public korvid::test::WindowHarness, public korvid::test::WindowValues {
public:
    explicit FormFixture(const QString& preferencesPath = korvid::test::uniquePreferencesPath())
        : WindowValues(clock, preferencesPath)
    {
        globals.logger().setToastSink([this](const QString& message, int) { toasts.append(message); });
        home = new QWidget(&view);
        home->resize(view.size());
        kit().navigator().setHome(home);
        forms = std::make_unique<SourceForms>(globals, makeServices());
        show();
    }

    // Tuner discovery in these tests never reaches the machine's networks: none unless a test gives loopback ones.
    static TunerDiscoveryConfig noTunerNetworks()
    {
        TunerDiscoveryConfig config;
        config.networks = [] {
            return QList<LocalNetwork>();
        };
        return config;
    }
    // Makes the forms' context again with this discovery configuration (before any form opens).
    void useTunerDiscovery(TunerDiscoveryConfig config)
    {
        tunerDiscovery = std::move(config);
        forms = std::make_unique<SourceForms>(globals, makeServices());
    }

    SourceForms::WindowServices makeServices()
    {
        SourceForms::WindowServices services;
        services.mainScreen = [this]() -> std::optional<SourceForms::MainScreen> {
            if (!mainScreenExists)
                return std::nullopt;
            return SourceForms::MainScreen{
                .handleCategories = [this]() -> QCoro::Task<> {
                    ++categoryLoads;
                    co_return;
                },
                .refresh = [this](bool) { ++refreshes; },
                .returnToMain = [this] { kit().navigator().pop(); },
            };
        };
        services.hasLinkedServer = [this] {
            return linkedServer;
        };
        services.loadEpgInBackground = [this] {
            ++guideLoads;
        };
        services.openPage = [this](WindowPage page, glaze::Navigator& navigator) {
            openedPages.append(routeName(page));
            navigator.pushPageRoute(new QWidget, routeName(page));
        };
        services.showGlazeView = [this] {
            ++glazeViewShown;
        };
        services.launchFreeStream = [this](QString url, ProviderDetails source, QString group) -> QCoro::Task<> {
            launches.push_back({url, source, group});
            if (!launchFailure.isEmpty())
                throw std::runtime_error(launchFailure.toStdString());
            co_return;
        };
        services.start = [this](QCoro::Task<> task) {
            glaze::startGuarded(std::move(task),
                                [this](const QString& text, std::exception_ptr) { errors.append(text); });
        };
        services.tunerDiscovery = tunerDiscovery;
        services.guideChanged = [this] {
            ++guideRefreshes;
        };
        return services;
    }

    ~FormFixture() override
    {
        kit().navigator().popAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename Form>
    Form* open(std::optional<ProviderDetails> record = std::nullopt)
    {
        glaze::Route* route = std::is_same_v<Form, AddXstream> ? pushAddXstream(kit().navigator(), *forms, record)
                                                               : pushAddM3U(kit().navigator(), *forms, record);
        QCoreApplication::processEvents();
        return qobject_cast<Form*>(route->widget());
    }

    // The form on top of the navigator, or null.
    [[nodiscard]] ProviderForm* topForm() const
    {
        glaze::Route* route = const_cast<FormFixture*>(this)->kit().navigator().current();
        return route ? qobject_cast<ProviderForm*>(route->widget()) : nullptr;
    }
    [[nodiscard]] widgets::AlertBox* topAlert() const
    {
        glaze::Route* route = const_cast<FormFixture*>(this)->kit().navigator().current();
        return route ? qobject_cast<widgets::AlertBox*>(route->widget()) : nullptr;
    }
    [[nodiscard]] QLineEdit* dialogField() const
    {
        widgets::AlertBox* box = topAlert();
        return box ? qobject_cast<QLineEdit*>(box->content()) : nullptr;
    }

    // Runs a form's flow to its end (dialogs it opens must be answered by the caller before).
    void run(QCoro::Task<> task) { korvid::test::runTask(std::move(task)); }
    // Starts a flow that waits for a dialog, and lets it show.
    void begin(QCoro::Task<> task)
    {
        glaze::startGuarded(std::move(task), [this](const QString& text, std::exception_ptr) { errors.append(text); });
        QCoreApplication::processEvents();
    }
    void settle(const std::function<bool()>& until)
    {
        korvid::test::waitUntil(until, 5000);
        korvid::test::settle(clock);
    }

    [[nodiscard]] QStringList storedNames() const
    {
        QStringList names;
        for (const auto& [name, provider] : globals.pds)
            names.append(name);
        return names;
    }

    // What the preferences file holds for the registry (after the store wrote it).
    [[nodiscard]] ProviderRegistry storedRegistry()
    {
        store.flush();
        glaze::PreferencesStore reader(store.filePath());
        const auto values = reader.snapshot();
        const auto it = values.find(QStringLiteral("providerDetails"));
        return it == values.end() ? ProviderRegistry{} : decodeProviderRegistry(it->second.string());
    }

    std::unique_ptr<SourceForms> forms;
    QWidget* home = nullptr;
    QStringList toasts;
    QStringList errors;
    bool mainScreenExists = true;
    int categoryLoads = 0;
    int refreshes = 0;
    bool linkedServer = false;
    int guideLoads = 0;
    int guideRefreshes = 0;
    TunerDiscoveryConfig tunerDiscovery = noTunerNetworks();
    int glazeViewShown = 0;
    QStringList openedPages;  // pages of other rooms, opened through the window
    struct Launch {
        QString url;
        ProviderDetails source;
        QString group;
    };
    std::vector<Launch> launches;
    QString launchFailure;  // when set, every launch fails with it
};

inline ProviderDetails xtreamRecord(const QString& name, const QString& url)
{
    ProviderDetails record;
    record.name = name;
    record.url = url;
    record.username = QStringLiteral("viewer");
    record.password = QStringLiteral("s3cret-pw");
    return record;
}

inline ProviderDetails m3uRecord(const QString& name, const QString& url)
{
    ProviderDetails record;
    record.name = name;
    record.m3uUrl = url;
    record.vodEnabled = false;
    return record;
}

}  // namespace korvid::onboarding::test
