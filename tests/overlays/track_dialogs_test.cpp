// The audio and subtitle track dialogs: which track maps become rows and how they read, then the dialogs driven by
// keys and the mouse offscreen over a window with its UI kit: moving and stopping, held keys, choosing, closing.
#include "app/overlays/audio_selection_dialog.h"
#include "app/overlays/cc_selection_dialog.h"
#include "app/overlays/track_labels.h"
#include "tests/support/case_names.h"
#include "tests/support/kit_window.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace korvid::test {
namespace {

using overlays::TrackSelectionDialog;

// Wraps one track map in the value type the label and filter functions take. Callers leave keys
// out on purpose, since a missing key is itself a case under test.
glaze::Value track(std::initializer_list<glaze::ValueMap::Entry> entries)
{
    return glaze::Value(glaze::ValueMap(entries));
}

// Makes an integer value, used for channel counts as well as ids. The number is stored as qint64,
// so it stays distinct from a number given as text, such as text("5") in the audio filter test.
glaze::Value id(qint64 value)
{
    return glaze::Value(value);
}

glaze::Value text(const char* value)
{
    return glaze::Value(QString::fromUtf8(value));
}

// --- which maps are listed ---

QStringList labelsOf(const glaze::ValueList& tracks, QString (*label)(const glaze::Value&))
{
    // Labels come out in list order, so comparing the result with one string list checks which
    // tracks were kept, their order and how they read, all at once.
    QStringList labels;
    for (const glaze::Value& t : tracks)
        labels << label(t);
    return labels;
}

TEST(TrackFilters, AudioKeepsAudioInAnyCaseAndUntypedWithChannels)
{
    // Ids 0 and 1 pass on their type whatever its case, and id 2 passes untyped because it has a
    // channel count. Id 3 has neither type nor channels and drops out, as do the video track, the
    // track without an id and the one whose id is text. Id -1 needs no language: it is kept as the
    // row that disables audio.
    const glaze::ValueList info{
        track({{QStringLiteral("id"), id(0)},
               {QStringLiteral("type"), text("Audio")},
               {QStringLiteral("language"), text("a")}}),
        track({{QStringLiteral("id"), id(1)},
               {QStringLiteral("type"), text("audio")},
               {QStringLiteral("language"), text("b")}}),
        track({{QStringLiteral("id"), id(2)},
               {QStringLiteral("channelsNumber"), id(6)},
               {QStringLiteral("language"), text("c")}}),
        track({{QStringLiteral("id"), id(3)}, {QStringLiteral("language"), text("untyped without channels")}}),
        track({{QStringLiteral("id"), id(4)},
               {QStringLiteral("type"), text("video")},
               {QStringLiteral("language"), text("v")}}),
        track({{QStringLiteral("type"), text("audio")}, {QStringLiteral("language"), text("no id")}}),
        track({{QStringLiteral("id"), id(-1)}, {QStringLiteral("type"), text("audio")}}),
        track({{QStringLiteral("id"), text("5")},
               {QStringLiteral("type"), text("audio")},
               {QStringLiteral("language"), text("text id")}}),
    };
    // Eight tracks go in and four labels must come out. The bullet in "c • 6ch" comes from joining
    // the language with the channel count.
    EXPECT_EQ(labelsOf(overlays::audioTracksOf(info), &overlays::audioTrackLabel),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c • 6ch"),
                           QStringLiteral("Disable Audio")}));
}

TEST(TrackFilters, SubtitlesKeepExactlyTextOrUntypedWithAnId)
{
    // Stricter than the audio filter: the type is matched by exact case, so "Text" is refused, and
    // so is "subtitle". Id 1 is kept with no type and no further evidence. Id -1 is dropped here,
    // because the subtitle dialog has its own row for turning subtitles off.
    const glaze::ValueList info{
        track({{QStringLiteral("id"), id(0)},
               {QStringLiteral("type"), text("text")},
               {QStringLiteral("language"), text("a")}}),
        track({{QStringLiteral("id"), id(1)}, {QStringLiteral("language"), text("b")}}),
        track({{QStringLiteral("id"), id(2)},
               {QStringLiteral("type"), text("subtitle")},
               {QStringLiteral("language"), text("s")}}),
        track({{QStringLiteral("id"), id(3)},
               {QStringLiteral("type"), text("Text")},
               {QStringLiteral("language"), text("T")}}),
        track({{QStringLiteral("id"), id(-1)},
               {QStringLiteral("type"), text("text")},
               {QStringLiteral("language"), text("off")}}),
        track({{QStringLiteral("id"), id(4)},
               {QStringLiteral("type"), text("audio")},
               {QStringLiteral("language"), text("au")}}),
    };
    EXPECT_EQ(labelsOf(overlays::subtitleTracksOf(info), &overlays::subtitleTrackLabel),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

// --- row labels ---

struct LabelCase {
    // Not read by the test bodies. The suffix of a parameterised test name must be unique in its
    // suite and hold only letters, digits or underscores, hence the run-together words in the
    // tables.
    const char* name;
    glaze::Value track;
    QString label;
};

// Audio and subtitle labels share LabelCase but need separate suites, because each suite calls its
// own label function. A track with nothing but an id reads "Track 7" in one and "Subtitle Track 2"
// in the other.
class AudioLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(AudioLabels, Read)
{
    EXPECT_EQ(overlays::audioTrackLabel(GetParam().track), GetParam().label);
}

// The order is language, channels, description, joined by bullets. A generic name such as "Audio
// Track 1" counts as no name, so id 3 falls back to "Track 3". The id is used only when nothing
// else is left: id 4 with a generic name and six channels reads "6ch", without "Track 4". Id -1
// overrides every other text.
INSTANTIATE_TEST_SUITE_P(
    TrackDialogs, AudioLabels,
    testing::Values(LabelCase{"LanguageChannelsDescription",
                              track({{QStringLiteral("id"), id(1)},
                                     {QStringLiteral("language"), text("English")},
                                     {QStringLiteral("channelsNumber"), id(2)},
                                     {QStringLiteral("description"), text("Stereo")}}),
                              QStringLiteral("English • 2ch • Stereo")},
                    LabelCase{"GenericNameOnlyReadsTrackId",
                              track({{QStringLiteral("id"), id(3)}, {QStringLiteral("name"), text("Audio Track 1")}}),
                              QStringLiteral("Track 3")},
                    LabelCase{"GenericNameInAnyCaseIsNotUsed",
                              track({{QStringLiteral("id"), id(4)},
                                     {QStringLiteral("name"), text("AUDIO TRACK 2")},
                                     {QStringLiteral("channels"), id(6)}}),
                              QStringLiteral("6ch")},
                    LabelCase{
                        "NameStandsInForMissingLanguage",
                        track({{QStringLiteral("id"), id(0)}, {QStringLiteral("name"), text("Director's commentary")}}),
                        QStringLiteral("Director's commentary")},
                    LabelCase{"DisableWhateverItsTexts",
                              track({{QStringLiteral("id"), id(-1)},
                                     {QStringLiteral("language"), text("English")},
                                     {QStringLiteral("channelsNumber"), id(2)}}),
                              QStringLiteral("Disable Audio")},
                    LabelCase{"DescriptionEqualToLabelIsNotRepeated",
                              track({{QStringLiteral("id"), id(1)},
                                     {QStringLiteral("language"), text("eng")},
                                     {QStringLiteral("description"), text("eng")}}),
                              QStringLiteral("eng")},
                    LabelCase{"ChannelsNumberBeforeChannels",
                              track({{QStringLiteral("id"), id(1)},
                                     {QStringLiteral("channelsNumber"), id(2)},
                                     {QStringLiteral("channels"), id(6)}}),
                              QStringLiteral("2ch")},
                    LabelCase{"NothingKnown", track({{QStringLiteral("id"), id(7)}}), QStringLiteral("Track 7")}),
    CaseName());

class SubtitleLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(SubtitleLabels, Read)
{
    EXPECT_EQ(overlays::subtitleTrackLabel(GetParam().track), GetParam().label);
}

// Here the name is a third part of the label and not a substitute for the language, and "Track 1"
// is shown as it stands. A part equal to one already shown is left out, whether the name repeats
// the language or the description.
INSTANTIATE_TEST_SUITE_P(TrackDialogs, SubtitleLabels,
                         testing::Values(LabelCase{"AllThree",
                                                   track({{QStringLiteral("id"), id(0)},
                                                          {QStringLiteral("language"), text("eng")},
                                                          {QStringLiteral("description"), text("SDH")},
                                                          {QStringLiteral("name"), text("Track 1")}}),
                                                   QStringLiteral("eng • SDH • Track 1")},
                                         LabelCase{"LanguageAndNameEqual",
                                                   track({{QStringLiteral("id"), id(0)},
                                                          {QStringLiteral("language"), text("eng")},
                                                          {QStringLiteral("name"), text("eng")}}),
                                                   QStringLiteral("eng")},
                                         LabelCase{"DescriptionAndNameEqual",
                                                   track({{QStringLiteral("id"), id(0)},
                                                          {QStringLiteral("language"), text("fra")},
                                                          {QStringLiteral("description"), text("Forced")},
                                                          {QStringLiteral("name"), text("Forced")}}),
                                                   QStringLiteral("fra • Forced")},
                                         LabelCase{"NothingKnown", track({{QStringLiteral("id"), id(2)}}),
                                                   QStringLiteral("Subtitle Track 2")}),
                         CaseName());

// --- the dialogs on screen ---

glaze::ValueList tracksInfo(int audio, int subtitles)
{
    // Both groups number their ids from 0, so an audio and a subtitle track can share an id and
    // only the type separates them. For example, (3, 1) gives Audio 0 to Audio 2 and Sub 0. An
    // audio row's index therefore equals its id, while a subtitle row's index is its id plus one,
    // after the row that turns subtitles off.
    glaze::ValueList info;
    for (int i = 0; i < audio; ++i)
        info.push_back(track({{QStringLiteral("id"), id(i)},
                              {QStringLiteral("type"), text("audio")},
                              {QStringLiteral("language"), glaze::Value(QStringLiteral("Audio %1").arg(i))}}));
    for (int i = 0; i < subtitles; ++i)
        info.push_back(track({{QStringLiteral("id"), id(i)},
                              {QStringLiteral("type"), text("text")},
                              {QStringLiteral("language"), glaze::Value(QStringLiteral("Sub %1").arg(i))}}));
    return info;
}

// Puts a real dialog over a shown window and records what it reports. The base classes are built
// before the constructor body runs, so the window can already be shown there.
class TrackDialogScreen : public testing::Test, protected test::KitWindow {
protected:
    TrackDialogScreen() { showAt(QSize(1000, 600)); }

    // The callback holds a pointer to the fixture, so the dialog must not report a choice after
    // the fixture is gone. The language feeds the auto-selection line of the dialog, not its rows.
    overlays::TrackDialogInputs inputs(int audio, int subtitles, const char* language = "English")
    {
        return {tracksInfo(audio, subtitles), QString::fromUtf8(language), [this](int chosen) {
                    sent.push_back(chosen);
                }};
    }
    // Takes a route that has already been opened and must not be null. The cast gives null when
    // the route's widget is not a track dialog, which is why tests assert on the result before
    // using it.
    TrackSelectionDialog* open(glaze::Route* route)
    {
        QCoreApplication::processEvents();  // the focus after the first frame
        return qobject_cast<TrackSelectionDialog*>(route->widget());
    }
    // Sends one real press, the given number of repeats and one release. The target is looked up
    // once, so this suits keys that leave the dialog open; a widget must have focus beforehand.
    void heldKey(Qt::Key k, int repeats)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyPress(target, k);
        for (int i = 0; i < repeats; ++i) {
            // Built by hand because the final argument marks the event as an auto-repeat. Without
            // that flag the dialog would see a series of separate presses.
            QKeyEvent repeat(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(target, &repeat);
        }
        QTest::keyRelease(target, k);
    }
    // With no dialog open the navigator's depth is 1, so anything deeper means a dialog is still
    // on top.
    [[nodiscard]] bool dialogOpen() const { return kit->navigator().depth() > 1; }

    // Chosen track ids in the order reported. Comparing the whole vector also catches a choice
    // that is sent twice.
    std::vector<int> sent;
};

TEST_F(TrackDialogScreen, SubtitleDownStopsOnTheLastTrackAndEnterOnRowZeroTurnsOff)
{
    TrackSelectionDialog* dialog = open(overlays::CCSelectionDialog::open(kit->navigator(), inputs(2, 3)));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), dialog) << "the dialog's focus node has no focus";
    EXPECT_EQ(dialog->objectName(), QStringLiteral("CCSelectionDialog"));
    // Three subtitle tracks plus the row that turns them off; the two audio tracks add nothing.
    ASSERT_EQ(dialog->rowCount(), 4);
    EXPECT_EQ(dialog->row(0)->label(), QStringLiteral("Turn off subtitles"));
    EXPECT_EQ(dialog->row(3)->label(), QStringLiteral("Sub 2"));
    // One press more than there are rows. A highlight that wrapped round from row 0 would end on
    // row 1 and not on the last row.
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(dialog->selectedIndex(), 3);
    EXPECT_TRUE(dialog->row(3)->isHighlighted());
    // Again one press too many: from row 3 the third press reaches row 0 and the fourth must stay
    // there.
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Up);
    EXPECT_EQ(dialog->selectedIndex(), 0);
    // Moving the highlight must not report anything; only confirming does.
    EXPECT_TRUE(sent.empty());
    key(Qt::Key_Return);
    // Row 0 reports -1, the id that stands for no subtitle track.
    EXPECT_EQ(sent, std::vector<int>{-1});
    EXPECT_FALSE(dialogOpen());
}

TEST_F(TrackDialogScreen, AudioChoosesTheHighlightedTrackAndAHeldDownMovesOnce)
{
    TrackSelectionDialog* dialog = open(overlays::AudioSelectionDialog::open(kit->navigator(), inputs(3, 1)));
    // No row is added for turning audio off, so the row count equals the number of audio tracks.
    ASSERT_EQ(dialog->rowCount(), 3);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("AudioSelectionDialog"));
    // Three rows are enough to tell the outcomes apart: if the six repeats counted, the highlight
    // would run on to row 2.
    heldKey(Qt::Key_Down, 6);
    EXPECT_EQ(dialog->selectedIndex(), 1) << "key repeats moved the highlight";
    key(Qt::Key_Select);
    EXPECT_EQ(sent, std::vector<int>{1});
    EXPECT_FALSE(dialogOpen());
}

struct CloseCase {
    const char* name;
    Qt::Key key;
};

// The screen fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base and make the class ambiguous.
class ClosingKeys : public TrackDialogScreen, public testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingKeys, CloseWithoutAChoice)
{
    TrackSelectionDialog* dialog = open(overlays::AudioSelectionDialog::open(kit->navigator(), inputs(2, 0)));
    ASSERT_NE(dialog, nullptr);
    // Moves the highlight first, so that a closing key which wrongly confirmed the current row
    // would show up in the sent ids.
    key(Qt::Key_Down);
    key(GetParam().key);
    EXPECT_FALSE(dialogOpen());
    EXPECT_TRUE(sent.empty());
}

INSTANTIATE_TEST_SUITE_P(TrackDialogs, ClosingKeys,
                         testing::Values(CloseCase{"Escape", Qt::Key_Escape}, CloseCase{"Backspace", Qt::Key_Backspace},
                                         CloseCase{"GoBack", Qt::Key_Back}),
                         CaseName());

TEST_F(TrackDialogScreen, ABackdropClickClosesAndARowClickChoosesAtOnce)
{
    TrackSelectionDialog* dialog = open(overlays::CCSelectionDialog::open(kit->navigator(), inputs(0, 2)));
    ASSERT_NE(dialog, nullptr);
    // The dialog's parent is the backdrop that covers the window; a point close to its corner lies
    // outside the panel.
    QWidget* barrier = dialog->parentWidget();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(dialogOpen());
    EXPECT_TRUE(sent.empty());
    // Deletes widgets waiting on deleteLater now, so the first dialog does not linger beside the
    // second. The old pointer must not be used from here until it is assigned again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    dialog = open(overlays::CCSelectionDialog::open(kit->navigator(), inputs(0, 2)));
    // A click needs no highlight or Enter beforehand. Row 2 is the second subtitle track, because
    // row 0 turns subtitles off, so the id sent is 1.
    QTest::mouseClick(dialog->row(2), Qt::LeftButton);
    EXPECT_EQ(sent, std::vector<int>{1});
    EXPECT_FALSE(dialogOpen());
}

TEST_F(TrackDialogScreen, WithoutTracksAudioEnterDoesNothingAndSubtitlesCanStillTurnOff)
{
    // The language is two spaces, which must count as not configured, just like no language at
    // all.
    TrackSelectionDialog* audio = open(overlays::AudioSelectionDialog::open(kit->navigator(), inputs(0, 0, "  ")));
    ASSERT_NE(audio, nullptr);
    auto* empty = audio->findChild<QLabel*>(QStringLiteral("TrackDialogEmptyText"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No audio tracks found"));
    // Gathers the text of every label, as the auto-selection line is looked for by its wording and
    // not by an object name.
    QStringList texts;
    for (const QLabel* label : audio->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No auto-selection configured"))) << texts.join(u'|').toStdString();
    // With no rows there is nothing to confirm or move to, so both keys must leave the dialog open
    // and report nothing.
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    EXPECT_TRUE(dialogOpen());
    EXPECT_TRUE(sent.empty());
    // Closes the audio dialog so the subtitle dialog opens alone and receives the keys that
    // follow.
    key(Qt::Key_Escape);

    TrackSelectionDialog* subtitles = open(overlays::CCSelectionDialog::open(kit->navigator(), inputs(0, 0)));
    EXPECT_EQ(subtitles->findChild<QLabel*>(QStringLiteral("TrackDialogEmptyText"))->text(),
              QStringLiteral("No subtitle tracks found"));
    texts.clear();
    for (const QLabel* label : subtitles->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Auto-selecting: English")));
    key(Qt::Key_Return);
    // The row for turning off exists even beside the empty text, so Enter confirms it. The vector
    // holds just this one entry, which also shows that the audio dialog sent nothing.
    EXPECT_EQ(sent, std::vector<int>{-1});
}

TEST_F(TrackDialogScreen, NamesThatLookLikeMarkupAreShownAsWritten)
{
    // A QLabel left on its default automatic format would treat this string as rich text and
    // render the tags.
    const char* markup = "<img src=x.png><b>B</b>";
    const QString written = QString::fromUtf8(markup);
    // The same string serves as the preferred language and, below, as the language of one track of
    // each type, so it passes through both the auto-selection line and a row.
    overlays::TrackDialogInputs both = inputs(0, 0, markup);
    both.tracksInfo = {track({{QStringLiteral("id"), id(1)},
                              {QStringLiteral("type"), text("audio")},
                              {QStringLiteral("language"), text(markup)}}),
                       track({{QStringLiteral("id"), id(2)},
                              {QStringLiteral("type"), text("text")},
                              {QStringLiteral("language"), text(markup)}})};
    using Opener = glaze::Route* (*)(glaze::Navigator&, const overlays::TrackDialogInputs&);
    // The shared function pointer type lets both dialogs go through the same checks.
    for (Opener opener : {Opener(&overlays::AudioSelectionDialog::open), Opener(&overlays::CCSelectionDialog::open)}) {
        TrackSelectionDialog* dialog = open(opener(kit->navigator(), both));
        ASSERT_NE(dialog, nullptr);
        // The last row is the track in both dialogs: index 0 for audio, index 1 for subtitles
        // after the row that turns them off.
        const int last = dialog->rowCount() - 1;
        EXPECT_TRUE(dialog->row(last)->label().contains(written)) << dialog->row(last)->label().toStdString();
        // Adds one for each label that has both the exact text and the plain format. A label with
        // the right text but another format leaves the count at 0.
        int plain = 0;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            plain +=
                label->text() == QStringLiteral("Auto-selecting: ") + written && label->textFormat() == Qt::PlainText;
        EXPECT_EQ(plain, 1);
        key(Qt::Key_Escape);
    }
}

TEST_F(TrackDialogScreen, ALongListCentresTheHighlightedRow)
{
    view.resize(1000, 500);  // the panel at most 350 high: the list scrolls
    TrackSelectionDialog* dialog = open(overlays::AudioSelectionDialog::open(kit->navigator(), inputs(20, 0)));
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->height(), 350);
    EXPECT_EQ(dialog->width(), TrackSelectionDialog::kMaxWidth);
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Down);
    // Scrolling is animated on the virtual clock. One frame beyond the full duration lets the
    // final step run before positions are measured.
    clock.advance(TrackSelectionDialog::kScrollMs + TrackSelectionDialog::kScrollFrameMs);
    auto* list = dialog->row(10)->parentWidget();
    // Row geometry is relative to the whole list, so subtracting the scroll offset gives the
    // position within the visible part. The tolerance of 1 below absorbs integer halving.
    const int rowCentre = dialog->row(10)->geometry().center().y() - dialog->scrollOffset();
    const int viewport = list->parentWidget()->height();
    EXPECT_NEAR(rowCentre, viewport / 2, 1) << "the highlighted row is not in the middle of the list";
    // Twelve presses from row 10 would lead to row 22, so the highlight has to stop at row 19.
    for (int i = 0; i < 12; ++i)
        key(Qt::Key_Down);
    clock.advance(TrackSelectionDialog::kScrollMs + TrackSelectionDialog::kScrollFrameMs);
    EXPECT_EQ(dialog->selectedIndex(), 19);
    // The largest offset is the height of all 20 rows less the visible height. Centring row 19
    // would need more than that and leave blank space under the list.
    EXPECT_EQ(dialog->scrollOffset(), 20 * overlays::TrackRow::kHeight - viewport) << "not clamped at the end";
}

}  // namespace
}  // namespace korvid::test
