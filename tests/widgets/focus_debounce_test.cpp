// The window's focus debouncer, and a screen's debounced focus reactions: which reactions run, when, and what
// disposing the screen's helper stops.
#include "app/widgets/focus_debounce_mixin.h"
#include "app/widgets/focus_debouncer.h"

#include "glaze/clock.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QFocusEvent>
#include <QWidget>

#include <functional>
#include <map>

namespace korvid::widgets {
namespace {

// Counted from the clock's start, "list" is asked at 0 and again at 50, and "grid" at 50. The
// second request replaces the first and restarts the wait, so both keys fall due at 150. Nothing
// may have run at 149, and at 150 both run in the order they were asked for.
TEST(FocusDebouncerTest, OnlyTheLastActionOfAKeyRunsOneHundredMillisecondsAfterIt)
{
    glaze::VirtualClock clock;
    FocusDebouncer debouncer(clock);
    QStringList ran;
    debouncer.debounce(QStringLiteral("list"), [&] { ran << QStringLiteral("first"); });
    clock.advance(50);
    debouncer.debounce(QStringLiteral("list"), [&] { ran << QStringLiteral("second"); });
    debouncer.debounce(QStringLiteral("grid"), [&] { ran << QStringLiteral("grid"); });
    clock.advance(99);
    EXPECT_TRUE(ran.isEmpty());
    clock.advance(1);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("second"), QStringLiteral("grid")}));
    // A further second shows that an action runs once per request and that the replaced "first"
    // was dropped, not merely put off.
    clock.advance(1000);
    EXPECT_EQ(ran.size(), 2);
}

// A screen with two fields: "a" reacts under key "a"; "b" under key `keyOfB`.
struct Screen {
    // Both reactions capture `this`, so the screen has to stay where it was built. Passing "a" as
    // `keyOfB` puts both fields under one key, so that a change of either replaces the other's
    // waiting reaction.
    explicit Screen(const QString& keyOfB)
    {
        mixin.addDebouncedFocusListener(
            &a, [this] { ++runs["a"]; }, QStringLiteral("a"));
        mixin.addDebouncedFocusListener(
            &b, [this] { ++runs["b"]; }, keyOfB);
    }

    // The order of these members matters: the debouncer is built on the clock and the mixin on the
    // debouncer. They are destroyed in reverse, so the mixin goes before the fields it listens to
    // and before the debouncer.
    glaze::VirtualClock clock;
    FocusDebouncer debouncer{clock};
    QWidget a;
    QWidget b;
    FocusDebounceMixin mixin{debouncer};
    // An entry appears with the first run of its reaction. A field that never reacted is absent
    // rather than 0, so an expected `{}` means that nothing ran at all.
    std::map<std::string, int> runs;
};

// Delivers the event to the widget at once, without moving the real focus. The fields therefore
// need no shown or active window, and the reaction's wait starts at the clock's present time.
void focusChange(QWidget& node, QEvent::Type type)
{
    QFocusEvent event(type);
    QCoreApplication::sendEvent(&node, &event);
}

// One row: `steps` drives a fresh screen and may hold checks of its own midway, and `runs` is
// compared with the screen's whole map afterwards, so an unexpected reaction fails the row as much
// as a missing one.
struct DebounceCase {
    const char* name;
    QString keyOfB;
    std::function<void(Screen&)> steps;
    std::map<std::string, int> runs;
};

class FocusDebounce : public testing::TestWithParam<DebounceCase> {};

TEST_P(FocusDebounce, AReactionRunsOnce100MsAfterTheLastChangeOfItsKey)
{
    Screen screen(GetParam().keyOfB);
    GetParam().steps(screen);
    EXPECT_EQ(screen.runs, GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(Changes, FocusDebounce,
                         testing::Values(DebounceCase{"ABurstRunsOnce",
                                                      QStringLiteral("b"),
                                                      [](Screen& s) {
                                                          // The changes come at 0, 60 and 120, each within 100
                                                          // ms of the one before, so the single run is due at
                                                          // 220. The clock stands at 219 for the check below
                                                          // and reaches 220 with the last step.
                                                          focusChange(s.a, QEvent::FocusIn);
                                                          s.clock.advance(60);
                                                          focusChange(s.a, QEvent::FocusOut);
                                                          s.clock.advance(60);
                                                          focusChange(s.a, QEvent::FocusIn);
                                                          s.clock.advance(99);
                                                          EXPECT_TRUE(s.runs.empty())
                                                              << "not before 100 ms after the last change";
                                                          s.clock.advance(1);
                                                      },
                                                      {{"a", 1}}},
                                         DebounceCase{"ChangesApartRunEachTime",
                                                      QStringLiteral("b"),
                                                      [](Screen& s) {
                                                          // The wait from 0 ends at 100, before the next
                                                          // change, so that change starts a wait of its own
                                                          // and runs at 200. Gaining and losing the focus both
                                                          // count as changes.
                                                          focusChange(s.a, QEvent::FocusIn);
                                                          s.clock.advance(100);
                                                          focusChange(s.a, QEvent::FocusOut);
                                                          s.clock.advance(100);
                                                      },
                                                      {{"a", 2}}},
                                         DebounceCase{"KeysOfTheirOwnBothRun",
                                                      QStringLiteral("b"),
                                                      [](Screen& s) {
                                                          // The focus moves from "a" to "b" at one moment, yet
                                                          // neither change cancels the other because their
                                                          // keys differ.
                                                          focusChange(s.a, QEvent::FocusOut);
                                                          focusChange(s.b, QEvent::FocusIn);
                                                          s.clock.advance(100);
                                                      },
                                                      {{"a", 1}, {"b", 1}}},
                                         DebounceCase{"ASharedKeyRunsTheLastReaction",
                                                      QStringLiteral("a"),
                                                      [](Screen& s) {
                                                          // The same move under one key: the change of "b"
                                                          // replaces the waiting reaction of "a", which never
                                                          // runs.
                                                          focusChange(s.a, QEvent::FocusOut);
                                                          focusChange(s.b, QEvent::FocusIn);
                                                          s.clock.advance(100);
                                                      },
                                                      {{"b", 1}}},
                                         DebounceCase{"DisposeCancelsWhatIsPending",
                                                      QStringLiteral("b"),
                                                      [](Screen& s) {
                                                          focusChange(s.a, QEvent::FocusIn);
                                                          focusChange(s.b, QEvent::FocusIn);
                                                          // Both reactions are still waiting here, due at 100.
                                                          // Going on to 200 would show either one if it had
                                                          // outlived the call.
                                                          s.mixin.dispose();
                                                          s.clock.advance(200);
                                                      },
                                                      {}},
                                         DebounceCase{"OtherEventsAreNoFocusChange",
                                                      QStringLiteral("b"),
                                                      [](Screen& s) {
                                                          // The resize reaches the field by the same route as
                                                          // the focus events, so only its type can keep the
                                                          // reaction from starting. Twice the delay then
                                                          // passes to show that none was waiting.
                                                          QEvent resize(QEvent::Resize);
                                                          QCoreApplication::sendEvent(&s.a, &resize);
                                                          s.clock.advance(200);
                                                      },
                                                      {}}),
                         korvid::test::CaseName());

}  // namespace
}  // namespace korvid::widgets
