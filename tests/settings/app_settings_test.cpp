// The settings screen driven by keys offscreen: defaults, focus order, sliders, the web-server fields, the
// selection dialogs and leaving with or without saving.
#include "tests/settings/settings_fixture.h"

#include "app/settings/app_settings.h"
#include "app/settings/setting_controls.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/focusable_dialog_option.h"
#include "tests/support/case_names.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

namespace korvid::settings::test {
namespace {

// Every test drives the screen through key presses and then settles, so an expectation sees the
// state after queued work has run. GoogleTest builds a new fixture object for each test, so edits
// made in one test don't reach the next. A helper that asserts must return void, and its fatal
// failure ends only the helper, not the test that called it.
class SettingsScreen : public testing::Test {
protected:
    // Puts the screen on top of one base page, so the depth is 2 while it is open and 1 once it
    // has closed. Values that a test wants the screen to start from have to be set before this
    // call.
    AppSettings* open() { return f.open(new AppSettings(f.services()), QStringLiteral("AppSettings")); }
    void tap(Qt::Key key)
    {
        f.press(key);
        f.settle();
    }
    // Jumps straight to a control by its label, so a test does not depend on how many arrow
    // presses lead there. Settling afterwards lets the focus change finish before the next key
    // goes out.
    void focusOn(AppSettings* screen, const QString& label)
    {
        QWidget* control = screen->control(label);
        ASSERT_NE(control, nullptr) << label.toStdString();
        control->setFocus(Qt::OtherFocusReason);
        f.settle();
    }
    widgets::AlertBox* topAlert() { return qobject_cast<widgets::AlertBox*>(f.top()); }
    // Answers the "Unsaved Changes" question by its button label.
    void answer(const QString& label)
    {
        // With no dialog on top the cast gives null and the helper stops here. A label that
        // matches no button clicks nothing, which then shows up in the caller's own expectations.
        widgets::AlertBox* box = topAlert();
        ASSERT_NE(box, nullptr);
        for (int i = 0; i < box->buttonCount(); ++i) {
            if (box->button(i)->text() == label)
                box->button(i)->click();
        }
        f.settle();
    }
    // Types into a field as a user would, then ends the editing with Return.
    void typeInto(AppSettings* screen, const QString& label, const QString& text, bool finish = true)
    {
        // With finish set to false the text stays in the field with editing still open, which lets
        // a test look at the state before the value is applied.
        auto* field = qobject_cast<QLineEdit*>(screen->control(label));
        ASSERT_NE(field, nullptr);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        // Clearing needs its own key press: typing an empty text sends no keys, so without the
        // Backspace the old content would stay and the empty password case would test nothing.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        if (finish)
            QTest::keyClick(field, Qt::Key_Return);
        f.settle();
    }
    // Returns a marker when the label is missing or names another kind of control. A getter with a
    // return value can't use ASSERT, and an empty string would look like a field that is really
    // empty, as the password is by default.
    QString fieldText(AppSettings* screen, const QString& label)
    {
        auto* field = qobject_cast<QLineEdit*>(screen->control(label));
        return field ? field->text() : QStringLiteral("<none>");
    }
    QString choiceText(AppSettings* screen, const QString& label)
    {
        auto* line = qobject_cast<ChoiceLine*>(screen->control(label));
        return line ? line->text() : QStringLiteral("<none>");
    }

    SettingsFixture f;
};

// Pins the values that later tests count from: 5.0 seconds of cache, 4.0 hours between updates,
// the Stable channel and port 6969. Changing a default means changing those expectations too.
TEST_F(SettingsScreen, AFirstRunShowsTheDefaultsWithFocusOnTheLandscapeSwitch)
{
    AppSettings* screen = open();
    EXPECT_EQ(f.focusedName(), QStringLiteral("ForceLandscapeSwitch"));
    EXPECT_TRUE(qobject_cast<SettingSwitch*>(screen->control(QStringLiteral("ForceLandscapeSwitch")))->isOn());
    EXPECT_EQ(screen->cacheLine(), QStringLiteral("Cache Duration: 5.0 seconds"));
    EXPECT_EQ(screen->guideLine(), QStringLiteral("Update Interval: 4.0 hours"));
    EXPECT_EQ(choiceText(screen, QStringLiteral("UpdateChannelControl")), QStringLiteral("Channel: Stable"));
    EXPECT_EQ(choiceText(screen, QStringLiteral("DefaultLangDropdown")), QStringLiteral("Language: English"));
    EXPECT_EQ(choiceText(screen, QStringLiteral("DefaultSubtitleLangDropdown")),
              QStringLiteral("Language: Don't show subtitles"));
    EXPECT_EQ(fieldText(screen, QStringLiteral("WebServerPort")), QStringLiteral("6969"));
    EXPECT_EQ(fieldText(screen, QStringLiteral("WebServerPassword")), QString());
    EXPECT_FALSE(screen->hasUnsavedChanges());
    tap(Qt::Key_Escape);
    EXPECT_EQ(f.depth(), 1) << "leaving without an edit closes at once";
}

TEST_F(SettingsScreen, UpAndDownWalkTheTwentyFourControlsAndWrap)
{
    open();
    // Up from the first control wraps to the last, and Down wraps back, so the walk below starts
    // from the landscape switch again.
    tap(Qt::Key_Up);
    EXPECT_EQ(f.focusedName(), QStringLiteral("ResetWebServerPasswordButton"));
    tap(Qt::Key_Down);
    EXPECT_EQ(f.focusedName(), QStringLiteral("ForceLandscapeSwitch"));
    // The list starts at the second control and ends with the first, so its 24 presses of Down
    // make one full circle, including the wrap. It also shows that Down leaves the two text fields
    // instead of being kept by them. A new control has to be added here at its place in the focus
    // order.
    const QStringList order{
        QStringLiteral("ResetLandscapeButton"),
        QStringLiteral("NetworkCacheSlider"),
        QStringLiteral("ResetNetworkCacheButton"),
        QStringLiteral("PreferHighQualitySwitch"),
        QStringLiteral("ResetPreferHighQualityButton"),
        QStringLiteral("GuideUpdateSlider"),
        QStringLiteral("ResetGuideUpdateButton"),
        QStringLiteral("UpdateChannelControl"),
        QStringLiteral("ResetUpdateChannelButton"),
        QStringLiteral("ExperimentalSwitch"),
        QStringLiteral("ResetExperimentalButton"),
        QStringLiteral("ErrorReportingSwitch"),
        QStringLiteral("ResetErrorReportingButton"),
        QStringLiteral("PiPSwitch"),
        QStringLiteral("ResetPiPButton"),
        QStringLiteral("DefaultLangDropdown"),
        QStringLiteral("ResetDefaultLangButton"),
        QStringLiteral("DefaultSubtitleLangDropdown"),
        QStringLiteral("ResetDefaultSubtitleLangButton"),
        QStringLiteral("WebServerPort"),
        QStringLiteral("ResetWebServerPortButton"),
        QStringLiteral("WebServerPassword"),
        QStringLiteral("ResetWebServerPasswordButton"),
        QStringLiteral("ForceLandscapeSwitch"),
    };
    for (const QString& label : order) {
        tap(Qt::Key_Down);
        EXPECT_EQ(f.focusedName(), label);
    }
}

// Uses the fixture's clock to hold the delay at its exact edge: 99 ms gives no new line, one more
// gives both. The reset button gained and lost focus within the wait, yet only its final state is
// written, as hasFocus: false.
TEST_F(SettingsScreen, FourFocusLinesWaitForTheFocusToSettleTheOthersAreWrittenAtOnce)
{
    QStringList lines;
    // The sink is set before the screen opens, so lines from the opening focus would be caught as
    // well. Cutting each line at "Focus: " drops any prefix the logger puts in front and keeps the
    // comparison exact.
    f.globals.logger().setLineSink([&lines](const QString& line) {
        if (line.contains(QStringLiteral("Focus: ")))
            lines << line.mid(line.indexOf(QStringLiteral("Focus: ")));
    });
    open();
    tap(Qt::Key_Down);  // from the landscape switch to its reset button
    tap(Qt::Key_Down);  // on to the cache slider, logged at once
    EXPECT_EQ(lines, QStringList{QStringLiteral("Focus: NetworkCacheSlider hasFocus: true")});
    f.advance(99);
    EXPECT_EQ(lines.size(), 1);
    f.advance(1);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Focus: NetworkCacheSlider hasFocus: true"),
                                  QStringLiteral("Focus: LandscapeSwitch hasFocus: false"),
                                  QStringLiteral("Focus: ResetLandscapeButton hasFocus: false")}))
        << "one line per key, 100 ms after its last change, as the focus then stands";

    // Leaving the page drops what is still waiting.
    tap(Qt::Key_Up);
    // The earlier lines already name ResetLandscapeButton, so they must go before the filter below
    // can prove that no new one came. The Up just before has given that button focus again and
    // started its wait.
    lines.clear();
    f.kit().navigator().popAll();
    // Carries out deletions queued with deleteLater now, so they are done before the clock moves
    // past the 100 ms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.advance(200);
    EXPECT_TRUE(lines.filter(QStringLiteral("ResetLandscapeButton")).isEmpty()) << lines.join(u'\n').toStdString();
}

// One press moves the cache by 100 ms: 5000 becomes 4900. The edit goes to the shared settings and
// the app state at once, before any save, which is why discarding later has something to undo.
TEST_F(SettingsScreen, SlidersStepByArrowsAndClampIntoTheirRange)
{
    AppSettings* screen = open();
    focusOn(screen, QStringLiteral("NetworkCacheSlider"));
    tap(Qt::Key_Left);
    EXPECT_EQ(screen->cacheLine(), QStringLiteral("Cache Duration: 4.9 seconds"));
    EXPECT_TRUE(screen->hasUnsavedChanges());
    EXPECT_EQ(f.globals.settings.networkCacheDurationMs, 4900);
    EXPECT_EQ(f.globals.appState().values().networkCacheDurationMs, 4900);
}

// A step from 10,000 would give 10,100, which is clamped back to 10,000. As the value stays the
// same, the press does not count as an edit, unlike a reset button pressed at its reset value.
TEST_F(SettingsScreen, RightAtTheTopLeavesTheFlagClear)
{
    f.globals.appState().updateAppSettings(oneSetting(&AppState::Update::networkCacheDurationMs, 10'000));
    AppSettings* screen = open();
    focusOn(screen, QStringLiteral("NetworkCacheSlider"));
    tap(Qt::Key_Right);
    EXPECT_EQ(screen->cacheLine(), QStringLiteral("Cache Duration: 10.0 seconds"));
    EXPECT_FALSE(screen->hasUnsavedChanges());
}

// Opening does not correct an out-of-range value. The first step left takes 20,000 to 19,900, and
// the clamp then brings it down to 10,000, so a single press shows 10.0 seconds and not 19.9.
TEST_F(SettingsScreen, AStoredValueAboveTheRangeShowsAsStoredAndTheFirstStepClamps)
{
    f.globals.appState().updateAppSettings(oneSetting(&AppState::Update::networkCacheDurationMs, 20'000));
    AppSettings* screen = open();
    EXPECT_EQ(screen->cacheLine(), QStringLiteral("Cache Duration: 20.0 seconds"));
    focusOn(screen, QStringLiteral("NetworkCacheSlider"));
    tap(Qt::Key_Left);
    EXPECT_EQ(screen->cacheLine(), QStringLiteral("Cache Duration: 10.0 seconds"));
}

TEST_F(SettingsScreen, ResetAtTheResetValueStillSetsTheFlagAndEnterOnASliderExplains)
{
    AppSettings* screen = open();
    focusOn(screen, QStringLiteral("ResetNetworkCacheButton"));
    tap(Qt::Key_Return);
    EXPECT_TRUE(screen->hasUnsavedChanges());
    focusOn(screen, QStringLiteral("GuideUpdateSlider"));
    tap(Qt::Key_Return);
    ASSERT_FALSE(f.toasts.isEmpty());
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Use left/right arrows to adjust value"));
    EXPECT_EQ(f.toastDurations.back(), 2000);
}

// One typed text with the port expected in the working copy, the shared settings and the app
// state. A rejected text expects 6969, the port the screen opened with.
struct PortCase {
    // Labels the case and is not read by the test body. GoogleTest needs parameter names that are
    // unique within the suite and made of letters, digits or underscores.
    const char* name;
    QString typed;
    qint64 port;
    QString fieldAfter;
};

// Adds only the parameter interface, because SettingsScreen already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class PortField : public SettingsScreen, public testing::WithParamInterface<PortCase> {};

TEST_P(PortField, AppliesOnlyWhenEditingEnds)
{
    const PortCase& c = GetParam();
    AppSettings* screen = open();
    typeInto(screen, QStringLiteral("WebServerPort"), c.typed, false);
    EXPECT_EQ(screen->workingCopy().port, 6969) << "nothing changes while typing";
    EXPECT_FALSE(screen->hasUnsavedChanges());
    QTest::keyClick(screen->control(QStringLiteral("WebServerPort")), Qt::Key_Return);
    f.settle();
    EXPECT_EQ(screen->workingCopy().port, c.port);
    EXPECT_EQ(f.globals.settings.webServerPort, c.port);
    EXPECT_EQ(f.globals.appState().values().webServerPort, c.port);
    EXPECT_EQ(fieldText(screen, QStringLiteral("WebServerPort")), c.fieldAfter);
    // A rejected text puts the old port back in the field and leaves the flag clear, so leaving
    // the screen afterwards would raise no question.
    EXPECT_EQ(screen->hasUnsavedChanges(), c.port != 6969);
}

// Covers both sides of the upper limit, 65535 and 65536, along with zero and a text that is no
// number.
INSTANTIATE_TEST_SUITE_P(Settings, PortField,
                         testing::Values(PortCase{"Valid", QStringLiteral("7000"), 7000, QStringLiteral("7000")},
                                         PortCase{"Zero", QStringLiteral("0"), 6969, QStringLiteral("6969")},
                                         PortCase{"TooHigh", QStringLiteral("65536"), 6969, QStringLiteral("6969")},
                                         PortCase{"Letters", QStringLiteral("abc"), 6969, QStringLiteral("6969")},
                                         PortCase{"Highest", QStringLiteral("65535"), 65535, QStringLiteral("65535")}),
                         korvid::test::CaseName());

// The second way to end editing: moving focus away applies the port just as Return does. No Return
// is sent here, so the 7000 can only come from the focus change.
TEST_F(SettingsScreen, APortAppliesWhenFocusLeavesTheField)
{
    AppSettings* screen = open();
    typeInto(screen, QStringLiteral("WebServerPort"), QStringLiteral("7000"), false);
    tap(Qt::Key_Down);
    EXPECT_EQ(f.focusedName(), QStringLiteral("ResetWebServerPortButton"));
    EXPECT_EQ(screen->workingCopy().port, 7000);
}

struct PasswordCase {
    const char* name;
    QString typed;
    bool taken;
};

class PasswordField : public SettingsScreen, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordField, TakesEmptyOrEightToSixtyFourCharacters)
{
    const PasswordCase& c = GetParam();
    // Set before opening so that a rejected text has something visible to fall back to. With the
    // default empty password, a refusal of "abc" and a cleared field would look the same.
    f.globals.settings.webServerPassword = QStringLiteral("previous-pw");
    AppSettings* screen = open();
    typeInto(screen, QStringLiteral("WebServerPassword"), c.typed);
    const QString expected = c.taken ? c.typed : QStringLiteral("previous-pw");
    EXPECT_EQ(screen->workingCopy().password, expected);
    EXPECT_EQ(f.globals.settings.webServerPassword, expected);
    EXPECT_EQ(fieldText(screen, QStringLiteral("WebServerPassword")), expected);
    // The hint has to appear exactly when the text is refused, so an accepted password, the empty
    // one included, must not raise it.
    EXPECT_EQ(f.toasts.contains(QStringLiteral("Use 8 or more characters, or leave it empty.")), !c.taken);
}

INSTANTIATE_TEST_SUITE_P(Settings, PasswordField,
                         testing::Values(PasswordCase{"TooShort", QStringLiteral("abc"), false},
                                         PasswordCase{"Empty", QString(), true},
                                         PasswordCase{"Eight", QStringLiteral("abcdefgh"), true},
                                         PasswordCase{"SixtyFour", QString(64, QLatin1Char('p')), true}),
                         korvid::test::CaseName());

TEST_F(SettingsScreen, EnterOnTheUpdateChannelOpensOneDialogAndAChoiceApplies)
{
    AppSettings* screen = open();
    focusOn(screen, QStringLiteral("UpdateChannelControl"));
    auto* line = qobject_cast<ChoiceLine*>(screen->control(QStringLiteral("UpdateChannelControl")));
    // Activated twice with no settling in between, as a fast double press would do. The second
    // call must not stack another dialog, so the depth is 3: base page, screen and one dialog.
    line->activate();
    line->activate();
    f.settle();
    EXPECT_EQ(f.depth(), 3) << "one dialog over the screen";
    auto* option = qobject_cast<widgets::FocusableDialogOption*>(f.focused());
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->title(), QStringLiteral("Stable")) << "the option of the current value has focus";
    tap(Qt::Key_Down);
    tap(Qt::Key_Return);
    EXPECT_EQ(f.depth(), 2);
    EXPECT_EQ(line->text(), QStringLiteral("Channel: Beta"));
    // The two stores spell the channel differently: the shared settings hold "beta" in lower case,
    // the app state holds "Beta". Code that compares channels has to know which one it reads.
    EXPECT_EQ(f.globals.settings.updateChannel, QStringLiteral("beta"));
    EXPECT_EQ(f.globals.appState().values().updateChannel, QStringLiteral("Beta"));
    EXPECT_EQ(f.focusedName(), QStringLiteral("UpdateChannelControl"));
}

TEST_F(SettingsScreen, PictureInPictureIsSentToTheHost)
{
    AppSettings* screen = open();
    focusOn(screen, QStringLiteral("PiPSwitch"));
    tap(Qt::Key_Return);
    focusOn(screen, QStringLiteral("ResetPiPButton"));
    tap(Qt::Key_Return);
    // The switch starts on, so Return sends false, and the reset button then sends true. The host
    // hears of each change at once, with no save in between.
    EXPECT_EQ(f.pipCalls, (std::vector<bool>{false, true}));
}

TEST_F(SettingsScreen, SaveWritesTheSixteenKeysWithBetaAndNoLanguageAsEmpty)
{
    AppSettings* screen = open();
    // "No preference" is chosen in the dialog for the audio language; the update channel becomes Beta.
    focusOn(screen, QStringLiteral("DefaultLangDropdown"));
    tap(Qt::Key_Return);
    // Three steps up lead from the focused option to "No preference". The count depends on the
    // order of the options in the dialog, so a change there may need a new number here.
    for (int i = 0; i < 3; ++i)
        tap(Qt::Key_Up);
    tap(Qt::Key_Return);
    EXPECT_EQ(choiceText(screen, QStringLiteral("DefaultLangDropdown")), QStringLiteral("Language: No preference"));
    focusOn(screen, QStringLiteral("UpdateChannelControl"));
    tap(Qt::Key_Return);
    tap(Qt::Key_Down);
    tap(Qt::Key_Return);
    focusOn(screen, QStringLiteral("NetworkCacheSlider"));
    tap(Qt::Key_Right);

    tap(Qt::Key_Escape);
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->objectName(), QStringLiteral("UnsavedChangesDialog"));
    answer(QStringLiteral("Save"));
    // Waits on a condition because the screen closes only once the save has gone through, which
    // may take longer than a plain settle.
    f.settle([&] { return f.depth() == 1; });
    EXPECT_EQ(f.depth(), 1);

    // Pushes pending writes to disk first, since the file is read directly below and not through
    // the store.
    ASSERT_TRUE(f.store.flush());
    QFile file(f.store.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    // Looks for every key in the table, including those of settings nobody touched here: a save
    // writes the full set, not just the edits.
    for (const SettingRow& row : kSettingsTable)
        EXPECT_TRUE(json.contains(QString::fromUtf16(row.key).toUtf8())) << QString::fromUtf16(row.key).toStdString();
    EXPECT_EQ(f.prefs.getInt(QStringLiteral("network_cache_duration_ms")), 5100);
    EXPECT_EQ(f.prefs.getString(QStringLiteral("update_channel")), QStringLiteral("beta"));
    // The fallback "x" tells a stored empty string from a missing key: a missing key would return
    // "x". "No preference" for audio and "Don't show subtitles" are both stored as empty.
    EXPECT_EQ(f.prefs.getString(QStringLiteral("default_audio_language"), QStringLiteral("x")), QString());
    EXPECT_EQ(f.prefs.getString(QStringLiteral("default_subtitle_language"), QStringLiteral("x")), QString());
    EXPECT_EQ(f.prefs.getInt(QStringLiteral("web_server_port")), 6969);
}

// The edits are live before the question is asked, so discarding must put back both the shared
// settings and the app state. Dismissing the dialog must do neither: the screen stays and the flag
// stays set.
TEST_F(SettingsScreen, DiscardRestoresTheOpeningValuesAndAClickOutsideStays)
{
    AppSettings* screen = open();
    focusOn(screen, QStringLiteral("ExperimentalSwitch"));
    tap(Qt::Key_Return);
    typeInto(screen, QStringLiteral("WebServerPort"), QStringLiteral("7100"));
    EXPECT_TRUE(f.globals.settings.experimental);

    tap(Qt::Key_Escape);
    ASSERT_NE(topAlert(), nullptr);
    // A click outside the dialog dismisses it without an answer.
    f.kit().navigator().removeRoute(f.kit().navigator().current());
    f.settle();
    EXPECT_EQ(f.top(), screen);
    EXPECT_TRUE(screen->hasUnsavedChanges());

    tap(Qt::Key_Escape);
    answer(QStringLiteral("Discard"));
    EXPECT_EQ(f.depth(), 1);
    EXPECT_FALSE(f.globals.settings.experimental);
    EXPECT_FALSE(f.globals.appState().values().experimental);
    EXPECT_EQ(f.globals.settings.webServerPort, 6969);
    EXPECT_EQ(f.globals.appState().values().webServerPort, 6969);
    // The edited value never reached the preferences, which shows that only a save writes there.
    EXPECT_FALSE(f.prefs.contains(QStringLiteral("experimental")));
}

// Stands apart from SettingsScreen because the preferences path has to be given when the fixture
// is built, while that class builds its own with the default path.
TEST(SettingsSaveFailure, AFailedSaveIsToldAndKeepsTheScreenAndFlag)
{
    // A preferences folder that cannot be written: its path runs through a plain file.
    const QString blocker = korvid::test::uniquePreferencesPath();
    // A plain file where a folder is expected makes the path impossible to create, whatever rights
    // the user running the tests has.
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SettingsFixture f(blocker + QStringLiteral("/preferences.json"));
    auto* screen = f.open(new AppSettings(f.services()), QStringLiteral("AppSettings"));
    screen->control(QStringLiteral("NetworkCacheSlider"))->setFocus();
    f.press(Qt::Key_Left);
    f.settle();
    f.press(Qt::Key_Escape);
    f.settle();
    auto* box = qobject_cast<widgets::AlertBox*>(f.top());
    ASSERT_NE(box, nullptr);
    // Picks Save by position, so this index has to follow any change in the order of the dialog's
    // buttons.
    box->button(1)->click();
    f.settle([&] { return !f.toasts.isEmpty(); });
    ASSERT_FALSE(f.toasts.isEmpty());
    EXPECT_TRUE(f.toasts.last().startsWith(QStringLiteral("Could not save settings: ")))
        << f.toasts.last().toStdString();
    // The question has closed but the screen is still there with its flag set, so the user can try
    // the save again without redoing the edit.
    EXPECT_EQ(f.top(), screen);
    EXPECT_TRUE(screen->hasUnsavedChanges());
}

}  // namespace
}  // namespace korvid::settings::test
