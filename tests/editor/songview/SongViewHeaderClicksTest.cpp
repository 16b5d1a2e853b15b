// Presses on the track headers through a headless window: selection, mute and solo with their folder and
// solo rules, renaming, folding, the double-click zoom and the reorder drag.
#include "SongViewMouseFixture.h"

#include "editor/LiveTargetRouting.h"
#include "editor/songview/TrackDrag.h"
#include "framework/Context.h"
#include "framework/PBuffer.h"
#include "framework/PValue.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "platform/kit/KeyCodes.h"
#include "playback/RTMidiEventHandler.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// Packs the first four characters big-endian, so the first one lands in the top byte: "mute" is
// 0x6D, 0x75, 0x74, 0x65 and becomes 0x6D757465. The id must hold at least four characters, since
// all four are read without a length check; anything after them is ignored.
uint32_t HeaderClickCode(const char* id)
{
    // Each character goes through uint8_t first, so that one above 0x7F is not sign-extended into
    // the bytes above it. The widening to uint32_t comes before the shift, because a shift by 24
    // in a signed int could reach the sign bit.
    return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 8 | static_cast<uint8_t>(id[3]);
}

// Base of the header fixtures below. It finds a header control or free spot by what the view has
// laid out, presses there through the window, and keeps the names of the tracks the view was told
// to silence. The composite, right-click, menu and generation fixtures add their own state on top
// of its SetUp.
class SongViewHeaderClicksTest : public SongViewMouseTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to run first: it makes the view that the next line hangs its hook on.
        SongViewMouseTest::SetUp();
        // Stands in for the real stopping of notes: a track's name is taken when the view silences
        // it. The lambda holds the fixture's `this`, so it must not be called after the fixture is
        // gone.
        v->track_notes_off = [this](Track* track) { notesOff.push_back(track->GetName().String()); };
    }

    // The centre of a control of a track's header as the last paint placed it (window units).
    PPoint HeaderClickControl(const Track* track, uint32_t id)
    {
        // Tests change flags and layout directly, so a repaint is forced before the positions are
        // read; without it a control could still carry the place it had before the change.
        v->Invalidate();
        window->RunFrame();
        const segmentinfo* band = BandOf(track);
        // (-1, -1) stands for "nothing to press": the track has no row, for example inside a
        // closed folder, its row has no controls, or the control is hidden or unavailable. Callers
        // must test x before pressing.
        if (band == nullptr || !band->controls) return PPoint(-1, -1);
        for (const mini_element_info* control : *band->controls)
            if (control->id == id && control->visible != 0 && control->available != 0)
                return PPoint(control->x + control->width / 2, control->y + control->height / 2);
        return PPoint(-1, -1);
    }
    // Presses the middle of a control given by its four-character id. A clicks value of 2 sends a
    // double press, any other value a single one. The ASSERT leaves only this helper: with the
    // control missing, the failure is recorded, nothing is pressed and the calling test runs on.
    void ClickHeaderControl(const Track* track, const char* id, uint32_t modifiers = 0, int clicks = 1)
    {
        const PPoint at = HeaderClickControl(track, HeaderClickCode(id));
        ASSERT_GE(at.x, 0) << id << " of " << track->name.String();
        if (clicks == 2)
            DoubleClick(at.x, at.y, modifiers);
        else
            Press(at.x, at.y, modifiers);
    }
    // A point of the header's free space: right of the controls, above the bottom edge.
    PPoint HeaderFreeSpace(const Track* track)
    {
        // Runs a frame so that the rows are laid out before the band is read. The band is used
        // without a null check, so the track must have a row on show.
        window->RunFrame();
        const segmentinfo* band = BandOf(track);
        // Bands are kept in content units while presses take window units, hence the subtraction:
        // a band at y 300 with height 80 and a scroll of 50 gives 300 + 80 - 10 - 50 = 320.
        const float scroll = v->RoundedScroll().y;
        return PPoint(static_cast<float>(v->header_width) - 30,
                      static_cast<float>(band->y + band->height - 10) - scroll);
    }
    // Names in the order of the song's own list, not of the rows on screen, so members of a closed
    // folder are still in it.
    std::vector<std::string> TrackOrder() const
    {
        std::vector<std::string> names;
        for (const Track* track : song.tracks)
            names.emplace_back(track->name.String());
        return names;
    }

    // The window's timers step only when the test ticks them, by the scripted clock.
    void TickByHand()
    {
        // The lambda reads clock.now at each call, so a test moves time by adding to clock.now and
        // then runs a tick. Moving the clock alone steps no timer.
        window->SetTickClock([this] { return clock.now; }, true);
    }
    // Ticks every 17 ms until no timer is left (at most limit ticks); the lane's height after each tick.
    std::vector<int32_t> TickHeights(const Track* track, int limit = 40)
    {
        // One entry per tick taken, so the size tells how many steps an animation needed. It is
        // empty when no timer was pending, which is why callers assert that it is not before using
        // front(). The limit ends the loop if a timer never finishes.
        std::vector<int32_t> heights;
        for (int i = 0; i < limit && window->CountTimedCallbacks() > 0; ++i)
        {
            // The clock moves before the tick, so that a timer due 17 ms after the last step is
            // due when the tick looks at it.
            clock.now += 17000;
            window->RunTick();
            heights.push_back(track->laneHeight);
        }
        return heights;
    }
    // The heights of the rows that show the track: one double press makes them fill the scrolling area.
    int32_t RowsOf(const Track* track) const
    {
        // Adds up the track's own lane with its envelope and controller lanes. Other kinds of row
        // are left out, and a track with no row gives 0.
        int32_t sum = 0;
        for (const segmentinfo& band : v->segments)
            if (band.track == track &&
                (band.kind == segment_kind::SEG_TRACK || band.kind == segment_kind::SEG_ENVELOPE_LANE ||
                 band.kind == segment_kind::SEG_CONTROLLER_LANE))
                sum += band.height;
        return sum;
    }

    // In call order, with repeats kept. Some checks compare the whole list, so a test that makes
    // several presses must clear it before the one it looks at.
    std::vector<std::string> notesOff;
};

// A table of presses. Each row prepares the flags, presses one header control and checks the flags
// and silenced tracks; the loop adds that the press left exactly one undo step with the given
// label.
TEST_F(SongViewHeaderClicksTest, MuteAndSoloFollowTheSoloAndFolderRules)
{
    struct row
    {
        const char* label;
        // May be empty, for a row that starts from the flags the loop sets.
        std::function<void()> before;
        std::function<Track*()> track;
        const char* control;
        uint32_t modifiers;
        std::function<void()> check;
        const char* undo;
    };
    // The loop leaves the bass solo, which silences the tracks outside it and gives a press on
    // "mute" another meaning, as the third row shows. Rows about plain muting clear that solo
    // first.
    auto noSolo = [this] { childSoloed->solo = 0; };
    // Lives outside the table because the Shift row creates the track in one lambda and checks it
    // in another. Both capture it by reference, and the loop removes the track before the next
    // row.
    Track* preview = nullptr;
    const row rows[] = {
        {"mute with no solo anywhere mutes and silences the track", noSolo, [this] { return instrument; },
         "mute", 0,
         [this]
         {
             EXPECT_EQ(instrument->muted, 1);
             // The whole list is compared, so this also checks that no other track was silenced by
             // the press.
             EXPECT_EQ(notesOff, std::vector<std::string>{"Piano"});
         },
         "Track 'Piano' muted"},
        {"mute on a muted track unmutes it",
         [this, noSolo]
         {
             noSolo();
             instrument->muted = 1;
         },
         [this] { return instrument; }, "mute", 0,
         [this]
         {
             EXPECT_EQ(instrument->muted, 0);
             // Unmuting must not stop notes, so the hook may not have been called at all.
             EXPECT_TRUE(notesOff.empty());
         },
         "Track 'Piano' unmuted"},
        {"mute on a track another's solo silences makes it solo", nullptr, [this] { return instrument; },
         "mute", 0,
         [this]
         {
             // The piano's own flag is clear here and it is silent only through the bass's solo.
             // Setting the flag would keep it silent, so the press makes it solo instead, and it
             // is heard again.
             EXPECT_EQ(instrument->solo, 1);
             EXPECT_EQ(instrument->muted, 0);
             EXPECT_FALSE(instrument->IsEffectivelyMuted());
         },
         "Track 'Piano' solo set"},
        {"solo silences every other track and stops its notes", noSolo, [this] { return percussion; }, "solo",
         0,
         [this]
         {
             EXPECT_EQ(percussion->solo, 1);
             EXPECT_TRUE(instrument->IsEffectivelyMuted());
             EXPECT_NE(std::find(notesOff.begin(), notesOff.end(), "Piano"), notesOff.end());
             // The track that was made solo goes on sounding, so its notes must not be stopped
             // along with the others.
             EXPECT_EQ(std::find(notesOff.begin(), notesOff.end(), "Drums"), notesOff.end());
         },
         "Track 'Drums' solo set"},
        {"solo again unsets it", [this] { percussion->solo = 1; }, [this] { return percussion; }, "solo", 0,
         [this] { EXPECT_EQ(percussion->solo, 0); }, "Track 'Drums' solo unset"},
        {"muting a folder mutes its tracks", noSolo, [this] { return folder; }, "mute", 0,
         [this]
         {
             EXPECT_EQ(folder->muted, 1);
             EXPECT_EQ(childMuted->muted, 1);
             EXPECT_EQ(childSoloed->muted, 1);
             // The piano stands outside the folder, so a folder's mute must not reach it.
             EXPECT_EQ(instrument->muted, 0);
             EXPECT_NE(std::find(notesOff.begin(), notesOff.end(), "Bass"), notesOff.end());
         },
         "Track 'Folder' muted"},
        {"soloing a folder solos its tracks", noSolo, [this] { return folder; }, "solo", 0,
         [this]
         {
             EXPECT_EQ(folder->solo, 1);
             EXPECT_EQ(childMuted->solo, 1);
             EXPECT_EQ(childSoloed->solo, 1);
             // The folder's solo also silences the tracks outside it, while both members carry a
             // solo flag of their own.
             EXPECT_TRUE(instrument->IsEffectivelyMuted());
         },
         "Track 'Folder' solo set"},
        {"Shift on mute clears mute and solo everywhere but on the preview track",
         [this, &preview]
         {
             // Together with the flags the loop sets, this leaves a mute outside the folder and a
             // mute and a solo inside it, so the clearing has to reach all three places.
             instrument->muted = 1;
             preview = AddTrack(Track::kTypeMIDI, "Preview", 40);
             // The id is what makes this the preview track; the name given above plays no part in
             // the check. Both its flags are set, so that losing either one would show.
             preview->SetID(Track::kPreviewTrackId);
             preview->muted = 1;
             preview->solo = 1;
             // The track list changed, so the rows are laid out again before the press looks for
             // its control.
             v->RebuildLayout();
         },
         [this] { return instrument; }, "mute", key_modifier::kShift,
         [this, &preview]
         {
             for (const Track* track : song.tracks)
                 if (track != preview)
                 {
                     EXPECT_EQ(track->muted, 0) << track->name.String();
                     EXPECT_EQ(track->solo, 0) << track->name.String();
                 }
             EXPECT_EQ(preview->muted, 1);
             EXPECT_EQ(preview->solo, 1);
         },
         "Mute and solo disabled in all tracks"},
        {"Shift on solo does the same", [this] { instrument->solo = 1; }, [this] { return guitar; }, "solo",
         key_modifier::kShift,
         [this]
         {
             // The press is on the guitar, which has no flag set itself: the clearing goes over
             // the whole song and not just the pressed track.
             EXPECT_EQ(instrument->solo, 0);
             EXPECT_EQ(childSoloed->solo, 0);
             EXPECT_EQ(childMuted->muted, 0);
         },
         "Mute and solo disabled in all tracks"},
    };
    for (const row& r : rows)
    {
        // Every row starts from the fixture's state: one muted and one soloed track inside the folder.
        for (Track* track : song.tracks)
            track->muted = track->solo = 0;
        childMuted->muted = 1;
        childSoloed->solo = 1;
        // The extra track is taken out by its id and the pointer cleared at once, so that later
        // rows neither see it in the song nor reach for it. The new layout drops its row.
        if (preview != nullptr)
        {
            song.DeleteTrack(preview->id);
            preview = nullptr;
            v->RebuildLayout();
        }
        // An empty std::function throws when called, so rows without a preparation step are
        // skipped here.
        if (r.before) r.before();
        // Cleared after the preparation and just before the press, so that the list holds only
        // what the press silenced.
        notesOff.clear();
        // Read after the preparation, so that only an undo step of the press itself is counted.
        const int32_t steps = v->recorded_undo_steps;
        ClickHeaderControl(r.track(), r.control, r.modifiers);
        r.check();
        EXPECT_EQ(v->recorded_undo_steps, steps + 1) << r.label;
        EXPECT_STREQ(v->last_undo_label.String(), r.undo) << r.label;
    }
}

// Follows one selection through three presses: free header space, a track's name and the empty
// area below the rows. Each must replace what the press before it left.
TEST_F(SongViewHeaderClicksTest, APressSelectsATrackAndBelowTheLastRowDeselectsAll)
{
    const PPoint free = HeaderFreeSpace(percussion);
    Press(free.x, free.y);
    EXPECT_EQ(percussion->selected, 1);
    EXPECT_EQ(instrument->selected, 0);
    EXPECT_TRUE(Broadcast("TrackSelectionChanged"));

    // A single press on the name selects too: renaming takes a double press.
    ClickHeaderControl(guitar, "name");
    EXPECT_EQ(guitar->selected, 1);
    EXPECT_EQ(percussion->selected, 0);
    EXPECT_EQ(window->EditState(), 0);

    // The earlier presses already sent the same message, so the count is kept to prove that the
    // last press sent one more.
    const size_t heard = listener->Received().size();
    const segmentinfo& last = v->segments.back();
    // Ten pixels under the bottom of the last row. The band's y serves as a window position
    // without a correction, which holds only while the view is not scrolled; the assertion after
    // it makes sure that the point is still inside the window.
    const float below = static_cast<float>(last.y + last.height + 10);
    ASSERT_LT(below, kHeight);
    Press(20, below);
    for (const Track* track : song.tracks)
        EXPECT_EQ(track->selected, 0) << track->name.String();
    const std::vector<ReceivedMessage> received = listener->Received();
    // Also guards the back() after it, which needs a list that is not empty.
    ASSERT_GT(received.size(), heard);
    EXPECT_EQ(received.back().Name(), "TrackSelectionChanged");
}

// The track a press selects takes the live MIDI input, on its own channel; a press below the last row
// leaves the input on no track.
TEST_F(SongViewHeaderClicksTest, APressedTrackTakesTheLiveInputAndDeselectingAllLeavesNone)
{
    // Installs the hook through which a track selection sets the live target. It is global to
    // Song, so the guard below must take it out again for the tests that follow.
    InstallLiveTargetRouting();
    editor.SetSong(&song);
    // A selection sets the target of the editor's own input, which a device's notes reach: read on its bus.
    const Context::BusScope onEditorsBus(editor.GetBusContext()->Bus());
    RTMidiEventHandler& input = editor.InputHub();
    // Undoes the global and shared state on every way out, a failed ASSERT included. It is
    // declared after the bus scope and so is destroyed before it, which means that the target is
    // cleared while the editor's bus is still the current one.
    struct Restore
    {
        TESKEditor& editor;
        RTMidiEventHandler& input;
        ~Restore()
        {
            input.SetLiveTarget(nullptr, nullptr);
            Song::SetLiveTargetHook(nullptr);
            editor.SetSong(nullptr);
        }
    } restore{editor, input};
    // Starts from no target, so that whatever is read later was set by a press.
    input.SetLiveTarget(nullptr, nullptr);
    // A channel of its own for the guitar, so that the second press can be told from the first by
    // the channel too.
    guitar->channel = 4;

    const PPoint free = HeaderFreeSpace(percussion);
    Press(free.x, free.y);
    uint8_t channel = 0xFF;
    EXPECT_EQ(input.GetLiveTarget(&channel), &percussion->instrument);
    // Masked to its low eight bits, because the channel comes back through a uint8_t.
    EXPECT_EQ(channel, percussion->channel & 0xFF);

    ClickHeaderControl(guitar, "name");
    EXPECT_EQ(input.GetLiveTarget(&channel), &guitar->instrument);
    EXPECT_EQ(channel, 4);

    const segmentinfo& last = v->segments.back();
    Press(20, static_cast<float>(last.y + last.height + 10));
    EXPECT_EQ(input.GetLiveTarget(&channel), nullptr) << "no track, and no default setting was given";
}

TEST_F(SongViewHeaderClicksTest, ADoublePressOnTheNameRenamesAndAnEmptyNameChangesNothing)
{
    // Covers both ends of an edit: text that is taken as the new name, and an emptied field that
    // is refused. Ctrl+A comes before the typing in each case, so that the whole old name is
    // replaced and not added to.
    ClickHeaderControl(guitar, "name", 0, 2);
    ASSERT_EQ(window->EditState(), 1);
    EXPECT_STREQ(window->GetEditedText().String(), "Guitar");
    window->OnKeyDown('A', key_modifier::kControl, false);
    // Track names are user text: a format directive in one is kept as it is, in the name and in the undo
    // step the rename leaves.
    const int32_t steps = v->recorded_undo_steps;
    // With a label built by using the name as a format, %s and %n would read or write through
    // arguments that do not exist. The checks after this want the text back letter for letter.
    window->OnTextInput("Lead %s %n");
    window->EndEditing(true);
    EXPECT_STREQ(guitar->name.String(), "Lead %s %n");
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_STREQ(v->last_undo_label.String(), "Track 'Lead %s %n' renamed");

    ClickHeaderControl(guitar, "name", 0, 2);
    ASSERT_EQ(window->EditState(), 1);
    // Selecting everything and pressing backspace leaves the field empty before it is committed.
    window->OnKeyDown('A', key_modifier::kControl, false);
    window->OnKeyDown(key_code::kBackspace, 0, false);
    window->EndEditing(true);
    EXPECT_STREQ(guitar->name.String(), "Lead %s %n");
    EXPECT_EQ(v->recorded_undo_steps, steps + 1) << "an emptied name leaves no undo step";

    // The undo label of a later mute names the track through an argument, not as a format.
    childSoloed->solo = 0;
    // The bass's solo had to be cleared first: with it, this press would make the guitar solo and
    // the label would say so.
    ClickHeaderControl(guitar, "mute");
    EXPECT_STREQ(v->last_undo_label.String(), "Track 'Lead %s %n' muted");
}

TEST_F(SongViewHeaderClicksTest, FoldHidesAndShowsTheFoldersTracks)
{
    // Guards against a folder that starts closed, for which the missing rows after the press would
    // prove nothing.
    ASSERT_NE(BandOf(childMuted), nullptr);
    ClickHeaderControl(folder, "fold");
    EXPECT_EQ(folder->folderOpen, 0);
    // The members lose their rows altogether and are not just drawn smaller, so anything that asks
    // for a band must be ready for null. The folder keeps its own row, which is why its fold
    // button can be found again for the second press.
    EXPECT_EQ(BandOf(childMuted), nullptr);
    EXPECT_EQ(BandOf(childSoloed), nullptr);
    ClickHeaderControl(folder, "fold");
    EXPECT_EQ(folder->folderOpen, 1);
    EXPECT_NE(BandOf(childMuted), nullptr);
}

TEST_F(SongViewHeaderClicksTest, TheEyeTakesTheFoldersNoteViewAwayAndBringsItBack)
{
    // The folder shows the note view at the start; each press on the eye must flip both the stored
    // setting and the view that belongs to the row.
    ASSERT_NE(BandOf(folder)->piano_roll, nullptr);
    ClickHeaderControl(folder, "eye_");
    EXPECT_EQ(folder->showChordNotes, 0);
    EXPECT_EQ(BandOf(folder)->piano_roll, nullptr);
    // The view's list of folder note views has to lose its entry along with the row, since
    // IsFolderNoteView is asked about views again below.
    EXPECT_TRUE(v->folder_note_views.empty());
    window->RunFrame();
    ClickHeaderControl(folder, "eye_");
    EXPECT_EQ(folder->showChordNotes, 1);
    ASSERT_NE(BandOf(folder)->piano_roll, nullptr);
    EXPECT_TRUE(v->IsFolderNoteView(BandOf(folder)->piano_roll));
    // A press on the folder's notes edits nothing: the tracks' own lanes take the presses.
    const segmentinfo* band = BandOf(folder);
    // The band's place is in content units, so the scroll is taken off before the press.
    const float scroll = v->RoundedScroll().y;
    // Hands out a copy of the label, so that the text from before the press can still be compared
    // after the view may have changed its own.
    auto label = [this]
    { return std::string(v->last_undo_label.IsEmpty() ? "" : v->last_undo_label.String()); };
    const std::string before = label();
    Press(static_cast<float>(band->x + 40), static_cast<float>(band->y + band->height / 2) - scroll);
    EXPECT_EQ(label(), before);
    EXPECT_TRUE(v->IsFolderNoteView(BandOf(folder)->piano_roll));
}

TEST_F(SongViewHeaderClicksTest, DoublePressingAHeaderTwiceGivesTheLaneItsHeightBack)
{
    // With the timers under the test's control, the state right after the double press can be
    // looked at before any step of the animation has run.
    TickByHand();
    const int32_t before = percussion->laneHeight;
    const PPoint free = HeaderFreeSpace(percussion);
    DoubleClick(free.x, free.y);
    EXPECT_EQ(percussion->laneHeight, before) << "the lane grows by the window's timer, not in the press";
    // savedLaneHeight remembers the height to go back to for as long as the lane is zoomed. It is
    // 0 again once the second double press has started the way back.
    EXPECT_EQ(percussion->savedLaneHeight, before);

    const std::vector<int32_t> growing = TickHeights(percussion);
    ASSERT_FALSE(growing.empty());
    EXPECT_LE(growing.size(), 20u) << "twenty steps 17 ms apart at most";
    // A set drops equal heights, so five members mean five different heights: a lane that jumped
    // to its end in one step would give a single one.
    EXPECT_GE(std::set<int32_t>(growing.begin(), growing.end()).size(), 5u) << "seen on its way";
    EXPECT_TRUE(std::is_sorted(growing.begin(), growing.end()));
    const int32_t filled = percussion->laneHeight;
    EXPECT_GT(filled, before);
    // The pinned rows do not scroll, so they are taken off the view's height; what is left must be
    // covered exactly by the track's lane and the controller and envelope lanes that belong to it.
    EXPECT_EQ(RowsOf(percussion),
              static_cast<int32_t>(v->GetFrame().Height() - static_cast<float>(v->pinned_rows_height)))
        << "the track's rows fill the scrolling area";
    // A row near the top may ask for a scroll below zero, which the view cannot take, hence the
    // floor of 0.
    EXPECT_FLOAT_EQ(v->RoundedScroll().y, std::max(0.0f, v->fLaneZoom.GetTrackRowY(percussion)))
        << "its row scrolled to the top";

    // The row has grown and the view has scrolled since the first press, so the free spot is
    // worked out anew.
    const PPoint again = HeaderFreeSpace(percussion);
    DoubleClick(again.x, again.y);
    EXPECT_EQ(percussion->savedLaneHeight, 0);
    const std::vector<int32_t> shrinking = TickHeights(percussion);
    ASSERT_FALSE(shrinking.empty());
    // Sorted when read from the back means that the heights never rise on the way down.
    EXPECT_TRUE(std::is_sorted(shrinking.rbegin(), shrinking.rend()));
    // 40 % of what is left, rounded, would stop a pixel short: the last step lands on the height itself.
    EXPECT_EQ(percussion->laneHeight, before);
}

TEST_F(SongViewHeaderClicksTest, ADoublePressDuringTheZoomTurnsItBackFromWhereItGot)
{
    TickByHand();
    const int32_t before = percussion->laneHeight;
    const PPoint free = HeaderFreeSpace(percussion);
    DoubleClick(free.x, free.y);
    // Four steps of 17 ms, which leaves the zoom well short of its twenty, so that the next double
    // press meets an animation that is still running.
    for (int i = 0; i < 4; ++i)
    {
        clock.now += 17000;
        window->RunTick();
    }
    const int32_t halfway = percussion->laneHeight;
    EXPECT_GT(halfway, before);
    DoubleClick(free.x, free.y);
    const std::vector<int32_t> back = TickHeights(percussion);
    ASSERT_FALSE(back.empty());
    // If the first animation went on beside the second, the first tick after the turn could still
    // raise the lane above the height it had at the press.
    EXPECT_LE(back.front(), halfway) << "the first zoom's steps no longer push the lane";
    EXPECT_TRUE(std::is_sorted(back.rbegin(), back.rend()));
    // The lane goes back to its height from before the first press, not to the one it had when it
    // was turned round, so the second press must not overwrite the saved height.
    EXPECT_EQ(percussion->laneHeight, before);
    // Neither of the two animations may leave a timer behind.
    EXPECT_EQ(window->CountTimedCallbacks(), 0);
}

// A quick click must show its button pressed for a moment, so the command waits for a timer. The
// test looks 60 ms and 120 ms after the press and expects the message, the released button and the
// end of the timer all to come between the two.
TEST_F(SongViewHeaderClicksTest, AnAddTrackButtonIsSeenPressedBeforeItAddsItsTrack)
{
    TickByHand();
    // Listens on the editor's bus under the name "Track", where the add-track buttons send their
    // commands.
    auto* tracks = new RecordingContext(editor.GetBusContext(), "Track");
    window->RunFrame();
    // Index 5 is the button that sends "+fol", as the end of the test confirms.
    UIButton* folderButton = v->add_track_buttons[5];
    ASSERT_NE(folderButton, nullptr);
    const PRect frame = folderButton->GetFrame();
    ASSERT_LT(frame.bottom, kHeight) << "the add-track row is on screen";
    Press(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    EXPECT_EQ(folderButton->GetState(), 1) << "still pressed after a quick click";
    EXPECT_EQ(tracks->Count(), 0);
    clock.now += 60000;
    window->RunTick();
    EXPECT_EQ(folderButton->GetState(), 1);
    EXPECT_EQ(tracks->Count(), 0);
    clock.now += 60000;
    window->RunTick();
    // Exactly one message, and the count is asserted because the next line reads the first entry.
    ASSERT_EQ(tracks->Count(), 1);
    EXPECT_EQ(Code(tracks->Received()[0].what), "+fol");
    EXPECT_EQ(folderButton->GetState(), 0);
    EXPECT_EQ(window->CountTimedCallbacks(), 0);
}

TEST_F(SongViewHeaderClicksTest, AnAddTrackButtonWaitingWhenItsViewGoesAddsNothing)
{
    TickByHand();
    auto* tracks = new RecordingContext(editor.GetBusContext(), "Track");
    window->RunFrame();
    const PRect frame = v->add_track_buttons[0]->GetFrame();
    Press(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    window->SetRootElement(nullptr, nullptr, true, false); // deletes the view
    // The view was deleted with the root element, so the fixture's pointer is cleared before
    // anything can use it again.
    v = nullptr;
    // 200 ms is past the 120 ms by which the test above has seen the command arrive, so a timer
    // that had outlived its view would have fired here, on a deleted object.
    clock.now += 200000;
    window->RunTick();
    EXPECT_EQ(tracks->Count(), 0);
}

TEST_F(SongViewHeaderClicksTest, CtrlOnAHeaderControlZoomsTheLanesInsteadOfPressingIt)
{
    ClickHeaderControl(instrument, "mute", key_modifier::kControl);
    // With Ctrl held the press is taken by the lane zoom before any header control sees it, so the
    // control under the pointer keeps its state.
    EXPECT_STREQ(v->last_press_handler, "zoom tracks manually");
    EXPECT_EQ(instrument->muted, 0);
}

// The track menu's zoom all in and out resize every lane row alike: the tracks' lanes with their controller
// and envelope lanes, and the composite lane; zoomed in, the lanes share what the other rows leave of the
// view.
TEST_F(SongViewHeaderClicksTest, ZoomAllInAndOutResizeTheControllerEnvelopeAndCompositeLanesWithTheTracks)
{
    // Takes the rows that are meant to zoom together. Rows such as the timeline or the master
    // track are left out, since they keep their own heights.
    const auto laneHeights = [&]
    {
        std::vector<std::pair<int32_t, int32_t>> rows; // kind, height
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK || band.kind == segment_kind::SEG_COMPOSITE_TRACK ||
                band.kind == segment_kind::SEG_CONTROLLER_LANE ||
                band.kind == segment_kind::SEG_ENVELOPE_LANE)
                rows.emplace_back(band.kind, band.height);
        return rows;
    };
    // The setups build on each other: nothing is undone between them, so the envelope case still
    // has the controller lane, and the composite case is laid out with the state of both.
    const struct
    {
        const char* what;
        // The kind of row this setup must bring on screen.
        int32_t shows;
        std::function<void()> setUp;
    } setups[] = {
        {"a controller lane", segment_kind::SEG_CONTROLLER_LANE,
         [&]
         {
             MIDICCCurve* volume = guitar->AddCCCurve(7, 0);
             ASSERT_NE(volume, nullptr);
             // A curve gets a lane only when it is flagged as shown; adding it is not enough.
             volume->SetFlags(MIDICCCurve::kShown);
         }},
        {"an envelope lane", segment_kind::SEG_ENVELOPE_LANE,
         [&]
         {
             // One processor with one parameter, flagged to show its envelope, is enough for a
             // lane under the guitar.
             auto* processor = new PhraseController();
             PhraseParameter& parameter = processor->parameters.emplace_back();
             parameter.label = "Level";
             parameter.flags = PhraseParameter::kEnvelopeShown;
             parameter.min = 0;
             parameter.max = 127;
             guitar->processors.AddItem(processor);
         }},
        {"the composite lane", segment_kind::SEG_COMPOSITE_TRACK,
         [&]
         {
             // The composite lane needs tracks listed in it as well as the song's switch.
             instrument->SetInComposite(true);
             childMuted->SetInComposite(true);
             song.showCompositeTrack = 1;
         }},
    };
    for (const auto& setup : setups)
    {
        SCOPED_TRACE(setup.what);
        setup.setUp();
        // Layout and zoom are called here directly and not from the window's own event handling,
        // so the test takes the window lock around them itself.
        ASSERT_TRUE(window->LockWindow());
        v->RebuildLayout();
        window->UnlockWindow();
        const auto kinds = laneHeights();
        // Without this the comparison of the heights would pass just as well if the lane under
        // test had never appeared.
        ASSERT_TRUE(std::any_of(kinds.begin(), kinds.end(),
                                [&](const auto& row) { return row.first == setup.shows; }));
        const int32_t before = kinds.front().second;
        // Out comes before in: the height before the zoom is the measure for the shrinking, and
        // the larger zoom then starts from the small lanes and has to reach the full view.
        for (const bool in : {false, true})
        {
            SCOPED_TRACE(in ? "in" : "out");
            ASSERT_TRUE(window->LockWindow());
            in ? v->fLaneZoom.TrackZoomIn() : v->fLaneZoom.TrackZoomOut();
            window->UnlockWindow();
            const auto rows = laneHeights();
            ASSERT_EQ(rows.size(), kinds.size());
            // All rows are held against the first one, so a kind of lane that the zoom forgot
            // stands out by its number.
            for (const auto& [kind, height] : rows)
                EXPECT_EQ(height, rows.front().second) << "row kind " << kind;
            if (!in)
            {
                EXPECT_LT(rows.front().second, before);
            }
        }
        // Zoomed in, the rows fill the view to less than a pixel a lane.
        const auto frame = static_cast<int32_t>(v->GetFrame().Height());
        // Whole pixels cannot always be shared out evenly, and the remainder is smaller than the
        // number of lanes. With 9 lanes in a view of 900 pixels the content must be between 892
        // and 900 high.
        EXPECT_LE(v->content_height, frame);
        EXPECT_GT(v->content_height, frame - static_cast<int32_t>(kinds.size()));
    }
}

// Zoom all in and out take the zoom animation's twenty steps, 17 ms apart: each step the lanes go half the
// way to their height and the scale 40 % of the way to the fit of the song, both landing on their targets at
// the last step; what the view lays out at each step is what it draws then.
TEST_F(SongViewHeaderClicksTest, ZoomAllInAndOutStepTheLanesAndTheScaleTowardTheirTargets)
{
    for (const bool in : {false, true})
    {
        SCOPED_TRACE(in ? "in" : "out");
        // Both the height and the scale get a fixed start, because the replay at the end counts
        // from the same 60 and 32.
        instrument->laneHeight = 60;
        v->pixels_per_beat = 32;
        ASSERT_TRUE(window->LockWindow());
        v->RebuildLayout();
        window->UnlockWindow();
        std::vector<std::pair<int32_t, float>> steps; // the lane's laid-out height and the scale
        // The clock's own callback is kept and put back after the zoom. In between, each advance
        // of the clock takes a reading, which is the state left by the step just before it.
        const std::function<void(int64_t)> feed = clock.onAdvance;
        clock.onAdvance = [&](int64_t)
        { steps.emplace_back(BandOf(instrument)->height, v->pixels_per_beat); };
        const float fit = v->fWidthFit.SongFitZoom();
        const int64_t before = clock.now;
        ASSERT_TRUE(window->LockWindow());
        in ? v->fLaneZoom.TrackZoomIn() : v->fLaneZoom.TrackZoomOut();
        window->UnlockWindow();
        clock.onAdvance = feed;
        // Twenty steps have nineteen waits between them, 19 * 17000 = 323000 microseconds, and so
        // nineteen readings. The last step is followed by no wait; its result is checked through
        // the final height and scale.
        EXPECT_EQ(clock.now - before, 19 * 17000) << "twenty steps 17 ms apart";
        ASSERT_EQ(steps.size(), 19u);
        const int32_t target = instrument->laneHeight;
        EXPECT_EQ(BandOf(instrument)->height, target);
        EXPECT_FLOAT_EQ(v->pixels_per_beat, fit);
        EXPECT_EQ(target > 60, in) << "zoomed " << (in ? "in" : "out") << " to " << target;
        int32_t height = 60;
        float zoom = 32;
        // Replays the animation beside the readings. With a target of 200 the height goes 60, 130,
        // 165, 182, halves being cut off by the integer division; with a fit of 12 the scale goes
        // 32, 24, 19.2.
        for (const auto& [shown, scale] : steps)
        {
            height = (target + height) / 2;
            zoom -= (zoom - fit) * 0.4f;
            EXPECT_EQ(shown, height);
            EXPECT_NEAR(scale, zoom, 0.01f);
        }
        EXPECT_NE(steps.front().first, target) << "the first step is no jump";
    }
}

// The scroll bar's zoom scales the lanes in proportion, controller lanes with them, so that all rows take
// the height asked for; no lane grows past 128 times "noteheight2" (nor past the tallest stored lane).
TEST_F(SongViewHeaderClicksTest, TheScrollBarZoomScalesTheLanesInProportion)
{
    MIDICCCurve* volume = guitar->AddCCCurve(7, 0);
    ASSERT_NE(volume, nullptr);
    volume->SetFlags(MIDICCCurve::kShown);
    ASSERT_TRUE(window->LockWindow());
    v->RebuildLayout();
    window->UnlockWindow();
    // Takes the track and controller lanes only, the two kinds this song shows that the scroll
    // bar's zoom scales.
    const auto lanes = [&]
    {
        std::vector<int32_t> heights;
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK || band.kind == segment_kind::SEG_CONTROLLER_LANE)
                heights.push_back(band.height);
        return heights;
    };
    const std::vector<int32_t> before = lanes();
    // Several lanes are needed, or a zoom that gave all of them one height could not be told from
    // one that keeps their proportions.
    ASSERT_GE(before.size(), 3u);
    int32_t lanesTotal = 0;
    for (int32_t height : before)
        lanesTotal += height;
    ASSERT_TRUE(window->LockWindow());
    // Asks for the present content plus the lanes' total once more. With content of 500 pixels,
    // 300 of them lanes, the request is 800; the other rows keep their 200, so 600 are left for
    // the lanes, exactly twice what they had.
    v->fLaneZoom.FitLanesToHeight(static_cast<float>(v->content_height + lanesTotal));
    v->UpdateLayout(false);
    window->UnlockWindow();
    std::vector<int32_t> doubled;
    for (int32_t height : before)
        doubled.push_back(height * 2);
    EXPECT_EQ(lanes(), doubled);

    editor.Options().noteHeight = 16;
    ASSERT_TRUE(window->LockWindow());
    // A factor of 100 takes any lane of 21 pixels or more past the limit of 128 * 16 = 2048, so
    // all of them must stop at the same height.
    v->fLaneZoom.ScaleLaneHeights(100.0f);
    v->UpdateLayout(false);
    window->UnlockWindow();
    for (int32_t height : lanes())
        EXPECT_EQ(height, 128 * 16);
}

TEST_F(SongViewHeaderClicksTest, DraggingAHeaderReordersTheTracksAsOneUndoStep)
{
    const PPoint from = HeaderFreeSpace(instrument);
    const segmentinfo* target = BandOf(guitar);
    const int32_t steps = v->recorded_undo_steps;
    // The pointer passes the drums on its way to the middle of the guitar's row, so the list may
    // change more than once during the drag, yet only the release may count as an undo step.
    Drag(from.x, from.y, from.x, static_cast<float>(target->y + target->height / 2));
    EXPECT_EQ(TrackOrder(), (std::vector<std::string>{"Drums", "Guitar", "Piano", "Rhythm", "Audio", "Folder",
                                                      "Strings", "Bass"}));
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_STREQ(v->last_undo_label.String(), "Track 'Piano' moved");
    // The drag must give the pointer its usual shape back when it ends.
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);
}

// One drag step at a time against the list: where the track lands and which folder it belongs to.
TEST_F(SongViewHeaderClicksTest, ADragStepPlacesTheTrackAndItsFolderMembershipByTheTarget)
{
    // The tracks are named through pointers to the fixture's members, so that the table can be
    // written without an object; the loop resolves them with this->*.
    struct row
    {
        const char* label;
        Track* SongViewHeaderClicksTest::*dragged;
        Track* SongViewHeaderClicksTest::*target;
        std::vector<std::string> order;
        const char* folderOfDragged; // null: in no folder
    };
    using T = SongViewHeaderClicksTest;
    // Moving down, a track lands behind its target, moving up, in front of it: the rhythm goes
    // from the fourth place to just after the folder, the bass from the last to just before the
    // guitar. The folder it ends in follows from that place, and a moved folder takes its members
    // along.
    const row rows[] = {
        {"down onto a folder joins it",
         &T::rhythm,
         &T::folder,
         {"Piano", "Drums", "Guitar", "Audio", "Folder", "Rhythm", "Strings", "Bass"},
         "Folder"},
        {"up onto a track outside folders leaves the folder",
         &T::childSoloed,
         &T::guitar,
         {"Piano", "Drums", "Bass", "Guitar", "Rhythm", "Audio", "Folder", "Strings"},
         nullptr},
        {"up onto the folder's own row leaves it",
         &T::childMuted,
         &T::folder,
         {"Piano", "Drums", "Guitar", "Rhythm", "Audio", "Strings", "Folder", "Bass"},
         nullptr},
        {"down onto a folder's member joins that folder",
         &T::instrument,
         &T::childMuted,
         {"Drums", "Guitar", "Rhythm", "Audio", "Folder", "Strings", "Piano", "Bass"},
         "Folder"},
        {"a folder moves up with its members",
         &T::folder,
         &T::percussion,
         {"Piano", "Folder", "Strings", "Bass", "Drums", "Guitar", "Rhythm", "Audio"},
         nullptr},
    };
    for (const row& r : rows)
    {
        // The fixture's order and folder each time.
        std::vector<Track*> original{instrument, percussion, guitar,     rhythm,
                                     audio,      folder,     childMuted, childSoloed};
        // The tracks themselves live on in the local list, and the same pointers are put back in
        // the fixture's order. Only the song's list is emptied.
        song.tracks.MakeEmpty();
        for (Track* track : original)
        {
            song.tracks.AddItem(track);
            // -1 puts the track in no folder. The two members get their folder back after the
            // loop, so that one row's result does not leak into the next.
            track->folderId = -1;
        }
        childMuted->folderId = childSoloed->folderId = folder->id;
        // A new drag for each row, since what the last step left in it belongs to the previous
        // row.
        track_drag drag;
        drag.track = this->*r.dragged;
        EXPECT_TRUE(v->MoveDraggedTrack(drag, this->*r.target)) << r.label;
        EXPECT_EQ(TrackOrder(), r.order) << r.label;
        // A track in no folder has the id -1, for which no track is found. The comparison then has
        // null on both sides, which EXPECT_STREQ takes as equal.
        const Track* in = song.GetTrackByID(drag.track->folderId);
        EXPECT_STREQ(in != nullptr ? in->name.String() : nullptr, r.folderOfDragged) << r.label;
        // The same target again is no further step.
        EXPECT_FALSE(v->MoveDraggedTrack(drag, this->*r.target)) << r.label;
    }
    // MoveDraggedTrack was called without the window, so the rows are brought in line with the
    // list once more at the end.
    v->RebuildLayout();
}
} // namespace

namespace
{
// The composite lane's header with the piano and an organ listed, and the master track's header.
class SongViewCompositeHeaderClicksTest : public SongViewHeaderClicksTest
{
protected:
    // Every change to the song comes before the one RebuildLayout at the end, which makes the rows
    // and header controls from the finished state.
    void SetUp() override
    {
        SongViewHeaderClicksTest::SetUp();
        organ = AddTrack(Track::kTypeMIDI, "Organ", 64);
        instrument->SetInComposite(true);
        organ->SetInComposite(true);
        song.showCompositeTrack = 1;
        v->RebuildLayout();
    }

    // The centre of a control of a pinned or composite header as the last paint placed it (window units).
    PPoint ListedControl(TObjectList<mini_element_info*>& list, const Track* member, const char* id)
    {
        // As for the track headers, a forced paint puts the controls where they belong before
        // their positions are read.
        v->Invalidate();
        window->RunFrame();
        // Several listed tracks share the same ids, so a member narrows the search to its own
        // controls. With null the first control with the id is taken, which suits the controls
        // that belong to the lane as a whole.
        for (const mini_element_info* control : list)
            if (control->id == HeaderClickCode(id) && (member == nullptr || control->track == member))
            {
                // Near the left edge: a long name reaches into the lane's keyboard strip.
                return PPoint(control->x + std::min(4.0f, control->width / 2),
                              control->y + control->height / 2);
            }
        return PPoint(-1, -1);
    }
    // As with ClickHeaderControl, a control that is not found fails inside this helper and nothing
    // is pressed.
    void ClickListed(TObjectList<mini_element_info*>& list, const Track* member, const char* id)
    {
        const PPoint at = ListedControl(list, member, id);
        ASSERT_GE(at.x, 0) << id;
        Press(at.x, at.y);
    }
    // Sets the transposition and its mode on a new phrase. The `selected` flag is left to the
    // tests, which set it where a whole phrase is to move and leave it where single notes do.
    PhraseInstance* SelectedPhrase(Track* track, int32_t start, int32_t transpose, int32_t mode)
    {
        PhraseInstance* phrase = AddPhrase(track, start, 1024);
        phrase->SetTransposeAndInversion(transpose, mode, false);
        return phrase;
    }
    static void SelectNote(PhraseInstance* phrase, int index)
    {
        // The bit is added with an OR, so that the note's other flags stay as they are. The index
        // must be below the phrase's number of events.
        phrase->edit_notes.EventAt(index).flags |= 0x400;
    }

    Track* organ = nullptr;
};

TEST_F(SongViewCompositeHeaderClicksTest, TheListedTracksSwitchesMuteSoloAndCycleTheLaneState)
{
    // Silent only because the bass is solo: the press clears the piano's own flag and it stays silent.
    instrument->muted = 1;
    ClickListed(v->header_items_3, instrument, "trmu");
    EXPECT_EQ(instrument->muted, 0);
    EXPECT_TRUE(instrument->IsEffectivelyMuted());
    EXPECT_STREQ(v->last_undo_label.String(), "Track 'Piano' muted");
    EXPECT_EQ(instrument->solo, 0);

    ClickListed(v->header_items_3, organ, "trso");
    EXPECT_EQ(organ->solo, 1);
    EXPECT_STREQ(v->last_undo_label.String(), "Track 'Organ' solo set");
    // The organ's solo silences the tracks around it, so the piano is on the list even though it
    // was not heard before.
    EXPECT_NE(std::find(notesOff.begin(), notesOff.end(), "Piano"), notesOff.end());

    std::vector<int32_t> states;
    // Three presses go once round the lane's states, and the third brings the first state back.
    for (int i = 0; i < 3; ++i)
    {
        ClickListed(v->header_items_3, organ, "tred");
        states.push_back(organ->compositeMode);
    }
    EXPECT_EQ(states, (std::vector<int32_t>{1, 2, 0}));

    ClickListed(v->header_items_3, nullptr, "over");
    EXPECT_EQ(song.compositeOverwriteMode, 1);
}

TEST_F(SongViewCompositeHeaderClicksTest, ANameClickSelectsAndInOverwriteModeTakesTheSelectedPhrases)
{
    // The same selected phrase goes through both halves of the test: a name press must leave it
    // alone while overwrite mode is off and take it along once the mode is on.
    PhraseInstance* phrase = SelectedPhrase(organ, 1024, 0, 0);
    phrase->selected = 1;
    ClickListed(v->header_items_3, organ, "trnm");
    EXPECT_EQ(organ->selected, 1);
    EXPECT_EQ(instrument->selected, 0);
    EXPECT_EQ(phrase->track, organ) << "overwrite mode is off";
    EXPECT_TRUE(Broadcast("TrackContentsChanged"));

    song.compositeOverwriteMode = 1;
    ClickListed(v->header_items_3, instrument, "trnm");
    EXPECT_EQ(instrument->selected, 1);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    // The pointer itself is compared: the phrase is handed to the other track and not copied, and
    // it keeps its start.
    EXPECT_EQ(instrument->phrases.ItemAt(0), phrase);
    EXPECT_EQ(phrase->start, 1024);
    EXPECT_EQ(organ->phrases.CountItems(), 0);
}

// The renderer reads the phrases under the track lock: while it cannot be had, neither mode moves anything,
// and no phrase or note is lost on the way.
TEST_F(SongViewCompositeHeaderClicksTest, WithTheTrackLockRefusedTheOverwriteModeMovesNothing)
{
    PhraseInstance* phrase = SelectedPhrase(organ, 1024, 0, 0);
    phrase->selected = 1;
    SelectNote(phrase, 0);
    song.compositeOverwriteMode = 1;
    // From here on the track lock is refused, until the blocking thread is set back to 0.
    song.trackLock.SetBlockingThread(0xFFFFFFF0u);
    // Mode 0 moves whole phrases and mode 1 single notes. They take different routes, so each has
    // to be seen giving up before it has changed anything.
    for (const int32_t mode : {0, 1})
    {
        v->editing_mode = mode;
        EXPECT_FALSE(v->MoveSelectionToTrack(instrument)) << mode;
        ASSERT_EQ(organ->phrases.CountItems(), 1) << mode;
        EXPECT_EQ(organ->phrases.ItemAt(0), phrase) << mode;
        // A new phrase holds four notes. A move that took the selected note out before asking for
        // the lock would leave three.
        EXPECT_EQ(phrase->edit_notes.CountEvents(), 4) << mode;
        EXPECT_EQ(instrument->phrases.CountItems(), 0) << mode;
    }
    song.trackLock.SetBlockingThread(0);
    v->editing_mode = 0;
    // The same call works as soon as the lock can be had, so the refusals above came from the lock
    // and not from the selection.
    EXPECT_TRUE(v->MoveSelectionToTrack(instrument));
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
}

TEST_F(SongViewCompositeHeaderClicksTest, SelectedNotesOfTwoTracksBecomeOnePhraseOnTheTarget)
{
    struct row
    {
        const char* label;
        int32_t secondTranspose;
        int32_t wantTranspose;
        int32_t wantMode;
    };
    // The first phrase is always transposed by 2 in mode 1. When the second one agrees, the new
    // phrase takes both values over; when it has 3 instead, no single value fits both, and the new
    // phrase gets 0 with mode 2.
    const row rows[] = {{"different transpositions", 3, 0, 2}, {"the same transposition", 2, 2, 1}};
    for (const row& r : rows)
    {
        // Removing a phrase shortens the list, so the first one is taken until none is left.
        // Walking the list by index would skip every other phrase.
        for (Track* track : {instrument, organ, percussion})
            while (track->phrases.CountItems() > 0)
                track->RemovePhrase(track->phrases.ItemAt(0), true, false);
        PhraseInstance* a = SelectedPhrase(instrument, 1024, 2, 1);
        PhraseInstance* b = SelectedPhrase(organ, 2048, r.secondTranspose, 1);
        SelectNote(a, 1); // 1024 + 256, one quarter long
        SelectNote(b, 0); // 2048
        SelectNote(b, 1);
        // In this mode the notes marked above are what moves, and the phrases they came from stay
        // on their tracks.
        v->editing_mode = 1;
        song.compositeOverwriteMode = 1;
        ASSERT_TRUE(v->MoveSelectionToTrack(percussion)) << r.label;
        // Percussion is never a source; here it is the target the notes are given to.
        ASSERT_EQ(percussion->phrases.CountItems(), 1) << r.label;
        PhraseInstance* made = percussion->phrases.ItemAt(0);
        // The earliest selected note sets the start: the second quarter of the piano's phrase,
        // 1024 + 256.
        EXPECT_EQ(made->start, 1280) << r.label;
        // From 1280 to the end of the organ's second note at 2560, in whole units of 256.
        EXPECT_EQ(made->length, 1280) << r.label;
        ASSERT_EQ(made->edit_notes.CountEvents(), 3) << r.label;
        EXPECT_EQ(made->GetTransposeAmount(), r.wantTranspose) << r.label;
        EXPECT_EQ(made->GetTransposeMode(), r.wantMode) << r.label;
        // The notes are moved and not copied: of four each, the piano's phrase gave one and the
        // organ's two.
        EXPECT_EQ(a->edit_notes.CountEvents(), 3) << r.label;
        EXPECT_EQ(b->edit_notes.CountEvents(), 2) << r.label;
        v->editing_mode = 0;
    }
}

TEST_F(SongViewCompositeHeaderClicksTest, MasterHeaderSwitchesChangeTheirSettings)
{
    EditorPreferences& preferences = editor.Preferences();
    // Both switches start from 0, so that one press must give 1 whatever the preferences held
    // before.
    preferences.master_track_chord_preview = 0;
    preferences.master_track_guitar_chord = 0;
    ClickListed(v->header_items_1, nullptr, "prev");
    EXPECT_EQ(preferences.master_track_chord_preview, 1);

    const int32_t height = v->master_track_height;
    ClickListed(v->header_items_1, nullptr, "guit");
    EXPECT_EQ(preferences.master_track_guitar_chord, 1);
    // The guitar chords take a line of their own, so the row grows by the height of a chord name
    // and gives it back when the switch goes off.
    EXPECT_EQ(v->master_track_height, height + v->chord_name_height);
    ClickListed(v->header_items_1, nullptr, "guit");
    EXPECT_EQ(v->master_track_height, height);

    const int32_t voicing = v->show_voicing_track;
    ClickListed(v->header_items_1, nullptr, "voic");
    EXPECT_NE(v->show_voicing_track, voicing);

    // A note editing mode keeps the keyboard override off.
    v->editing_mode = 1;
    ClickListed(v->header_items_1, nullptr, "keyb");
    EXPECT_EQ(v->keyboard_chord_override, 0);
    v->editing_mode = 0;
    ClickListed(v->header_items_1, nullptr, "keyb");
    EXPECT_EQ(v->keyboard_chord_override, 1);
    EXPECT_STREQ(v->keyboard_override_label.String(), "(Hold Down A Chord)");
}

// The keyboard chord override is the song's chord input from the MIDI keyboard: on, the tracks take the held
// chord and the master track names its chords as overridden; off, both end. While the live input is being
// recorded the override stays off.
TEST_F(SongViewCompositeHeaderClicksTest,
       TheKeyboardOverrideIsTheSongsChordInputAndStaysOffWhileTheInputRecords)
{
    RTMidiEventHandler hub;
    editor.SetInputHub(&hub);
    // The view's switch and the two settings of the song are read together, so a press that
    // changes only some of them fails. All are cast to int to compare with plain numbers.
    const auto state = [&]
    {
        return std::tuple{static_cast<int>(v->keyboard_chord_override),
                          static_cast<int>(song.liveChordSwitch), static_cast<int>(song.keyboardChordInput)};
    };
    ClickListed(v->header_items_1, nullptr, "keyb");
    EXPECT_EQ(state(), std::tuple(1, 1, 1));
    ClickListed(v->header_items_1, nullptr, "keyb");
    EXPECT_EQ(state(), std::tuple(0, 0, 0));

    hub.StartRecording(nullptr, false, 0, 0);
    ClickListed(v->header_items_1, nullptr, "keyb");
    EXPECT_EQ(state(), std::tuple(0, 0, 0)) << "the live input is being recorded";
    hub.StopRecording();
    ClickListed(v->header_items_1, nullptr, "keyb");
    EXPECT_EQ(state(), std::tuple(1, 1, 1));
    // The hub is a local object that the editor only points to, so the editor is told to let go of
    // it before it goes out of scope.
    editor.SetInputHub(nullptr);
}

// The master track's bulb is the song's switch: a press is one undo step, the band shows why it takes no
// part, and the composition keeps the switch when saved and read back.
TEST_F(SongViewCompositeHeaderClicksTest, TheMasterTracksIdeaSwitchIsTheSongsAndIsSavedWithIt)
{
    v->editing_mode = 4; // the Idea Tool shows the bulb
    v->RebuildLayout();
    ASSERT_EQ(song.generatorSettings.masterTrackGeneration, 1);
    // A panel counts as shown when its row has one and its top is not negative. The frame is
    // painted first, because the panel's place follows from the paint.
    auto masterPanelShown = [&]
    {
        v->Invalidate();
        window->RunFrame();
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_MASTER_TRACK && band.idea_panel != nullptr)
                return band.idea_panel->GetFrame().top >= 0;
        return false;
    };
    EXPECT_TRUE(masterPanelShown());
    const int32_t steps = v->recorded_undo_steps;
    ClickListed(v->header_items_1, nullptr, "idea");
    EXPECT_EQ(song.generatorSettings.masterTrackGeneration, 0);
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_FALSE(masterPanelShown()) << "an excluded master track still shows its panel";

    // The switch is read back into a separate song after it was turned to 0, which differs from
    // the 1 the song started with, so a value that was not stored would show.
    PBuffer out;
    ASSERT_EQ(song.FlattenBinary(&out), 0);
    Song stored;
    PBuffer in = out.ReadingView();
    ASSERT_EQ(stored.Unflatten(&in), 0) << stored.fileError.String();
    EXPECT_EQ(stored.generatorSettings.masterTrackGeneration, 0);

    ClickListed(v->header_items_1, nullptr, "idea");
    EXPECT_EQ(song.generatorSettings.masterTrackGeneration, 1);
    EXPECT_TRUE(masterPanelShown());
}

// The naming button rewrites the chords as degrees of the key they stand in and back as letters; a chord
// that fits no degree of the key is reported, and the scheme switches all the same.
TEST_F(SongViewCompositeHeaderClicksTest, TheNamingButtonRewritesTheChordsInTheirKey)
{
    // Roots and basses are semitones above C, and a bass of -1 means that the chord has none of
    // its own.
    struct chord
    {
        int root;
        bool minor;
        int bass;
    };
    // Steps of the scale counted from 0. In C major G/B has the root 7 and the bass 11, which
    // become the steps 4 and 6; in A minor Dm/F goes from 2 and 5 to the steps 3 and 5.
    struct degree
    {
        int root;
        int bass;
    };
    struct row
    {
        const char* label;
        int key;
        bool minorKey;
        std::vector<chord> chords;
        std::vector<degree> degrees;
        const char* error;
    };
    const row rows[] = {
        {"C major with G/B",
         0,
         false,
         {{0, false, -1}, {7, false, 11}, {9, true, -1}, {5, false, -1}},
         {{0, -1}, {4, 6}, {5, -1}, {3, -1}},
         ""},
        {"A minor with Dm/F",
         9,
         true,
         {{9, true, -1}, {2, true, 5}, {0, false, -1}, {7, false, -1}},
         {{0, -1}, {3, 5}, {2, -1}, {6, -1}},
         ""},
        {"A minor with E major, whose G sharp is not in the key",
         9,
         true,
         {{9, true, -1}, {2, true, 5}, {0, false, -1}, {4, false, -1}},
         {{0, -1}, {3, 5}, {2, -1}, {4, -1}},
         "1 chord did not fit the scale."},
    };
    for (const row& r : rows)
    {
        song.rootFragment->scale.SetMajorOrMinor(r.key, r.minorKey);
        // Takes the naming out of what the last row left, so that the first press goes to degrees
        // in every row.
        song.rootFragment->chordNaming = -1;
        SongFragment::List slots;
        song.rootFragment->ChildAt(0)->CollectByLevel(slots, 3, 3);
        // The loops below index the slots by the row's chords, so the numbers must match before
        // either is touched.
        ASSERT_EQ(slots.CountItems(), static_cast<int>(r.chords.size()));
        for (size_t i = 0; i < r.chords.size(); ++i)
        {
            // A reference into the song: the assignment replaces the chord that the button will
            // find. The bass is written afterwards, since the assignment overwrites the whole
            // chord.
            BasicChord& c = slots.ItemAt(static_cast<int>(i))->chord;
            c = SongViewTriad(r.chords[i].root, r.chords[i].minor, 1024);
            c.bass = static_cast<int16_t>(r.chords[i].bass);
        }
        // The chorus keeps G, C, Dm and G, all in both keys.
        v->last_feedback = "";
        ClickListed(v->header_items_1, nullptr, "cde1");
        EXPECT_EQ(song.rootFragment->chordNaming, 1) << r.label;
        EXPECT_STREQ(v->last_feedback.String(), r.error) << r.label;
        for (size_t i = 0; i < r.degrees.size(); ++i)
        {
            const BasicChord& c = slots.ItemAt(static_cast<int>(i))->chord;
            EXPECT_EQ(c.degreeMode, 1) << r.label << " chord " << i;
            EXPECT_EQ(c.root, r.degrees[i].root) << r.label << " chord " << i;
            EXPECT_EQ(c.bass, r.degrees[i].bass) << r.label << " chord " << i;
        }
        v->last_feedback = "";
        // The way back is checked against the chords the row started from, so a bass lost on the
        // way to degrees or back would show here, and no message may appear.
        ClickListed(v->header_items_1, nullptr, "cde1");
        EXPECT_EQ(song.rootFragment->chordNaming, 0) << r.label;
        EXPECT_STREQ(v->last_feedback.String(), "") << r.label;
        for (size_t i = 0; i < r.chords.size(); ++i)
        {
            const BasicChord& c = slots.ItemAt(static_cast<int>(i))->chord;
            EXPECT_EQ(c.degreeMode, 0) << r.label << " chord " << i;
            EXPECT_EQ(c.root, r.chords[i].root) << r.label << " chord " << i;
            EXPECT_EQ(c.bass, r.chords[i].bass) << r.label << " chord " << i;
        }
    }
}

TEST_F(SongViewCompositeHeaderClicksTest, TheMasterTrackBubbleIsShownTwiceForANewUser)
{
    // The number of bubbles still to be shown. The first two of the three presses use them up, the
    // third shows none, and the preference is left at -1.
    editor.Preferences().using_master_track_info_count = 2;
    std::vector<std::string> bubbles;
    for (const char* id : {"BBBB", "AAAA", "BBBB"})
    {
        v->last_feedback = "";
        ClickListed(v->header_items_1, nullptr, id);
        bubbles.emplace_back(v->last_feedback.String());
        // The bubble would cover the buttons beside it until it fades.
        if (v->master_bubble_layer != 0) window->CloseLayer(v->master_bubble_layer, true, false);
        v->master_bubble_layer = 0;
    }
    EXPECT_EQ(song.activeMasterTrack, 1);
    EXPECT_EQ(bubbles, (std::vector<std::string>{"Using master track B...", "Using master track A...", ""}));
    EXPECT_EQ(editor.Preferences().using_master_track_info_count, -1);
}
} // namespace

namespace
{
class SongViewHeaderRightClickTest : public SongViewHeaderClicksTest
{
protected:
    void SetUp() override
    {
        SongViewHeaderClicksTest::SetUp();
        // The inspectors are replaced by recorders under the same names, so a test can read what
        // they were asked to open without any of them appearing.
        trackInspector = new RecordingContext(app.Get(), "Track");
        timelineInspector = new RecordingContext(app.Get(), "Timeline");
    }
    // The 'open' messages an inspector received.
    static std::vector<PMessage> Opened(const RecordingContext* inspector)
    {
        // Keeps only the "open" messages, in the order they came, so that other traffic to the
        // same inspector does not upset the counts.
        std::vector<PMessage> opened;
        for (const ReceivedMessage& received : inspector->Received())
            if (received.what == FourCC("open")) opened.push_back(received.message);
        return opened;
    }
    RecordingContext* trackInspector = nullptr;
    RecordingContext* timelineInspector = nullptr;
};

TEST_F(SongViewHeaderRightClickTest, ARightClickOpensTheInspectorOfWhatWasClicked)
{
    const PPoint free = HeaderFreeSpace(percussion);
    // The fourth argument is the mouse button. A press with this one selects the track as a plain
    // press does and opens its inspector as well.
    Press(free.x, free.y, 0, 3);
    EXPECT_EQ(percussion->selected, 1);
    EXPECT_EQ(instrument->selected, 0);
    std::vector<PMessage> opened = Opened(trackInspector);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].GetPointer("track"), percussion);
    EXPECT_EQ(opened[0].GetInt32("open_controller"), 0);
    // At the lanes' left edge, level with the row's top.
    EXPECT_FLOAT_EQ(opened[0].GetPoint("pos").x, static_cast<float>(v->header_width));
    EXPECT_FLOAT_EQ(opened[0].GetPoint("pos").y, static_cast<float>(BandOf(percussion)->y));

    const segmentinfo& timeline = Band(segment_kind::SEG_TIMELINE);
    Press(20, static_cast<float>(timeline.y + 5), 0, 3);
    EXPECT_EQ(Opened(timelineInspector).size(), 1u);

    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    // A spot in the lower right corner of the master header, clear of its controls, so that the
    // press means the row itself.
    Press(static_cast<float>(v->header_width) - 10, static_cast<float>(master.y + master.height - 10), 0, 3);
    std::vector<PMessage> master_opened;
    for (const ReceivedMessage& received : masterInspector->Received())
        if (received.what == FourCC("open")) master_opened.push_back(received.message);
    ASSERT_EQ(master_opened.size(), 1u);
    EXPECT_EQ(master_opened[0].GetPointer("fragment"), song.rootFragment);
    EXPECT_TRUE(song.rootFragment->selected);
}

TEST_F(SongViewHeaderRightClickTest, ARightClickOnAHeaderSliderDoesNotSelectTheTrack)
{
    // The slider is a control of sound-font tracks, so the kind is set before the layout is
    // rebuilt; the assertion below makes sure that it is there.
    instrument->GetInstrument().kind = InstrumentKind::kSoundFont;
    instrument->selected = 0;
    // Another track is selected beforehand, so that a press which did change the selection would
    // show on both tracks.
    percussion->selected = 1;
    v->RebuildLayout();
    const PPoint slider = HeaderClickControl(instrument, HeaderClickCode("slid"));
    ASSERT_GE(slider.x, 0);
    Press(slider.x, slider.y, 0, 3);
    EXPECT_EQ(instrument->selected, 0);
    EXPECT_EQ(percussion->selected, 1);
    EXPECT_TRUE(Opened(trackInspector).empty());
}

TEST_F(SongViewHeaderRightClickTest, BelowTheLastRowTheAddTrackMenuSendsItsCommandToTheTrackContext)
{
    const segmentinfo& last = v->segments.back();
    Press(20, static_cast<float>(last.y + last.height + 10), 0, 3);
    EXPECT_STREQ(v->last_press_handler, "add track menu");
    EXPECT_TRUE(v->AddTrackFromMenu(FourCC("fold")));
    EXPECT_TRUE(v->AddTrackFromMenu(FourCC("inst")));
    // A code the menu does not know is refused and sends nothing, which is why the list below
    // holds two commands for three calls.
    EXPECT_FALSE(v->AddTrackFromMenu(FourCC("what")));
    std::vector<std::string> commands;
    for (const ReceivedMessage& received : trackInspector->Received())
        commands.push_back(Code(received.what));
    EXPECT_EQ(commands, (std::vector<std::string>{"AdFo", "AdTr"}));
}
} // namespace

namespace
{
// The header menus answered by a scripted user: the menu as built is kept, the code given is chosen.
class SongViewHeaderMenusTest : public SongViewCompositeHeaderClicksTest
{
protected:
    void SetUp() override
    {
        SongViewCompositeHeaderClicksTest::SetUp();
        // The menu test below has to see that a choice is announced, and the listener hears only
        // the names it has subscribed to.
        listener->Subscribe("TrackPropertiesChanged");
        // Called in place of showing the menu and waiting for the user. It writes down what the
        // menu offers and hands back the code the test has put into `answer`.
        v->fHeaderMenus.menu_chooser = [this](UIPopUp& menu)
        {
            // Emptied at each call, so the lists always describe the menu opened last.
            shown.clear();
            marked.clear();
            for (int i = 0; i < menu.CountItems(); ++i)
            {
                UIMenuItem* item = menu.ItemAt(i);
                // Items without a code, for which a user's choice would mean nothing, are left
                // out. The data is tested for null before it is read.
                if (item->GetData() == nullptr || item->GetData()->GetInt32() == 0) continue;
                const std::string code = Code(static_cast<uint32_t>(item->GetData()->GetInt32()));
                shown.push_back(code);
                if (item->IsMarked()) marked.push_back(code);
            }
            return answer;
        };
    }
    // The code to choose, or 0 for a menu that is closed without a choice. It must be set before
    // the press, as the menu is answered during it.
    uint32_t answer = 0;
    std::vector<std::string> shown;
    std::vector<std::string> marked;
};

TEST_F(SongViewHeaderMenusTest, EachTrackDisplayChoiceWritesItsSetting)
{
    struct row
    {
        const char* code;
        std::function<int32_t()> read;
        int32_t expected;
    };
    Track* t = instrument;
    // The stored value is not always the digit in the code: "Col0" is kept as 11, "Col6" as 141
    // and "NoP2" as 3. "ShKB", "NoNa" and "CPE!" carry no value and switch their setting over from
    // where it stood.
    const row rows[] = {
        {"Col0", [t] { return t->noteColouring; }, 11},     {"Col6", [t] { return t->noteColouring; }, 141},
        {"NoP2", [t] { return t->noteLabels; }, 3},         {"NoP0", [t] { return t->noteLabels; }, 0},
        {"Nam2", [t] { return t->phraseLabels; }, 2},       {"PhS0", [t] { return t->phraseBackground; }, 0},
        {"Sha3", [t] { return t->noteShading; }, 3},        {"Cho0", [t] { return t->showChordNotes; }, 0},
        {"ShKB", [t] { return t->showKeyboard; }, 0},       {"NoNa", [t] { return t->keyboardNoteNames; }, 1},
        {"CPE!", [t] { return t->showPhraseEnvelope; }, 1},
    };
    for (const row& r : rows)
    {
        EXPECT_TRUE(v->fHeaderMenus.ApplyTrackDisplayChoice(t, HeaderClickCode(r.code))) << r.code;
        EXPECT_EQ(r.read(), r.expected) << r.code;
    }
    // "Show chord notes" turns the second switch off, so that the chord notes are what shows.
    t->showAllNotes = 1;
    EXPECT_TRUE(v->fHeaderMenus.ApplyTrackDisplayChoice(t, HeaderClickCode("Cho1")));
    EXPECT_EQ(t->showChordNotes, 1);
    EXPECT_EQ(t->showAllNotes, 0);
    // An unknown code reports false, which tells the caller that there is nothing to announce or
    // redraw.
    EXPECT_FALSE(v->fHeaderMenus.ApplyTrackDisplayChoice(t, HeaderClickCode("what")));
}

TEST_F(SongViewHeaderMenusTest, TheTrackMenuMarksAnOlderColouringAndTheCompositeMenuHasNoTrackOnlyItems)
{
    // The tracks have headers of their own only while the composite lane is off.
    song.showCompositeTrack = 0;
    v->RebuildLayout();
    guitar->noteColouring = 3; // stored by an older version: by note kind
    answer = HeaderClickCode("Col3");
    const size_t heard = listener->Received().size();
    ClickHeaderControl(guitar, "view");
    EXPECT_NE(std::find(marked.begin(), marked.end(), "Col3"), marked.end());
    // The menu marks the old value 3 as "Col3", but choosing that entry writes today's number for
    // it, 12.
    EXPECT_EQ(guitar->noteColouring, 12);
    // Only messages from after the press are searched, since earlier ones may carry the same name.
    bool announced = false;
    for (size_t i = heard; i < listener->Received().size(); ++i)
        announced = announced || listener->Received()[i].Name() == "TrackPropertiesChanged";
    EXPECT_TRUE(announced);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ShKB"), shown.end());

    song.showCompositeTrack = 1;
    v->RebuildLayout();
    answer = HeaderClickCode("Sha1");
    ClickListed(v->header_items_3, nullptr, "view");
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "ShKB"), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "CPE!"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "NoNa"), shown.end());
    // A choice from the composite lane's menu goes to the song and not to any of the tracks listed
    // in it.
    EXPECT_EQ(song.noteShading, 1);

    // A dismissed menu changes nothing.
    song.showCompositeTrack = 0;
    v->RebuildLayout();
    answer = 0;
    guitar->noteShading = 2;
    ClickHeaderControl(guitar, "view");
    EXPECT_EQ(guitar->noteShading, 2);
}

TEST_F(SongViewHeaderMenusTest, MasterColourChoicesOpenTheirLegendAndCopiesGoToTheMasterInspector)
{
    struct row
    {
        const char* code;
        int32_t option;
        const char* legend;
    };
    // "col0" comes last and has no legend, so it also checks that the name of the legend before it
    // is cleared.
    const row rows[] = {{"col2", 2, "tonality legend"},
                        {"col1", 1, "consonance legend"},
                        {"col5", 5, "tonal center legend"},
                        {"col0", 0, ""}};
    for (const row& r : rows)
    {
        answer = HeaderClickCode(r.code);
        ClickListed(v->header_items_1, nullptr, "view");
        EXPECT_EQ(editor.Preferences().master_track_color_option, r.option) << r.code;
        EXPECT_STREQ(v->fMarkerPopups.last_popup, r.legend) << r.code;
        EXPECT_EQ(v->fMarkerPopups.last_popup_layer != 0, r.legend[0] != '\0')
            << r.code << ": the legend layer is open";
        // The layer is closed and its id cleared for each row, so that the next press reaches the
        // button and a legend left over is not taken for a new one.
        if (v->fMarkerPopups.last_popup_layer != 0)
            window->CloseLayer(v->fMarkerPopups.last_popup_layer, true, false);
        v->fMarkerPopups.last_popup_layer = 0;
    }
    answer = HeaderClickCode("cpyO");
    const PPoint b = ListedControl(v->header_items_1, nullptr, "BBBB");
    // The other mouse button on the letter B brings up the copy menu, where a plain press would
    // switch to that master track.
    Press(b.x, b.y, 0, 3);
    EXPECT_EQ(shown, (std::vector<std::string>{"cpyA", "cpyB", "cpyO", "cpyS"}));
    std::vector<std::string> commands;
    for (const ReceivedMessage& received : masterInspector->Received())
        commands.push_back(Code(received.what));
    EXPECT_NE(std::find(commands.begin(), commands.end(), "CpMO"), commands.end());
}

TEST_F(SongViewHeaderMenusTest, TheVoicingRowsMenusSetItsShadingAndPreviewBits)
{
    EXPECT_TRUE(v->fHeaderMenus.ApplyVoicingDisplayChoice(HeaderClickCode("Sha2")));
    EXPECT_EQ(editor.Preferences().voicing_track_note_shading, 2);
    EXPECT_TRUE(v->fHeaderMenus.ApplyVoicingDisplayChoice(HeaderClickCode("NoNa")));
    EXPECT_EQ(editor.Preferences().voicing_track_show_all_note_names, 1);

    ASSERT_EQ(editor.Preferences().voicing_track_chord_preview, 3);
    const uint32_t layer =
        v->fHeaderMenus.ShowPreviewOptionsMenuAndHandleSelectionForVoicingTrack(PRect{10, 40, 26, 56});
    ASSERT_NE(layer, 0u);
    std::vector<UIButton*> boxes;
    // A std::function and not a plain lambda, because it has to call itself for the children.
    std::function<void(UIElement*)> collect = [&](UIElement* element)
    {
        if (auto* box = dynamic_cast<UICheckBox*>(element)) boxes.push_back(box);
        for (int i = 0; i < element->CountChildren(); ++i)
            collect(element->ChildAt(i));
    };
    UIElement* content = window->GetLayerElement(layer, nullptr, nullptr);
    ASSERT_NE(content, nullptr);
    collect(content);
    // Exactly two boxes, in the order in which they stand in the menu; the lines after this index
    // both.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->GetState(), 1);
    EXPECT_EQ(boxes[1]->GetState(), 1);
    boxes[0]->SetState(0);
    boxes[0]->Invoke(1);
    // The preference started at 3, with a bit for each box. The first box stands for the lowest
    // bit, so clearing it leaves 2 and the second box's bit is untouched.
    EXPECT_EQ(editor.Preferences().voicing_track_chord_preview, 2);
    window->CloseLayer(layer, true, false);
}
} // namespace

namespace
{
class SongViewHeaderGenerationTest : public SongViewHeaderClicksTest
{
protected:
    void SetUp() override
    {
        SongViewHeaderClicksTest::SetUp();
        v->editing_mode = 4; // the Idea Tool shows the generate buttons
        v->RebuildLayout();
    }
};

TEST_F(SongViewHeaderGenerationTest, ATargetThatCannotBeMetShowsItsErrorAndChangesNothing)
{
    struct row
    {
        const char* label;
        int32_t target;
        std::function<void()> before;
        const char* error;
    };
    // Filled by the first row's preparation, which captures it by reference.
    SongFragment* empty = nullptr;
    const row rows[] = {
        {"replace the current part with a part of no length", 3,
         [&]
         {
             // A part without any chord slots has no length, so there is nothing in it to replace.
             // The structure is marked and updated so that the song knows the new part before it
             // is shown.
             empty = AddNode(song.rootFragment);
             song.SetStructureChanged(true);
             song.UpdateStructure();
             v->SetActiveViewFragment(empty);
         },
         "To use 'Replace Part' first open a part\nby double-clicking on it!"},
        {"replace a selection without one", 2, nullptr,
         "'Replace Selection' requires valid timeline selection!"},
    };
    for (const row& r : rows)
    {
        song.generatorSettings.target = r.target;
        if (r.before) r.before();
        // Taken after the preparation. A refused press must leave no undo step at all, not even an
        // empty one.
        const int32_t steps = v->recorded_undo_steps;
        v->last_feedback = "";
        v->fHeaderGeneration.GenerateMasterTrackFromHeader();
        EXPECT_STREQ(v->last_feedback.String(), r.error) << r.label;
        EXPECT_EQ(v->recorded_undo_steps, steps) << r.label;
        v->last_feedback = "";
        // The same target is tried from the track's header, which must refuse it with the same
        // words and add no phrase.
        v->fHeaderGeneration.GenerateTrackFromHeader(instrument);
        EXPECT_STREQ(v->last_feedback.String(), r.error) << r.label;
        EXPECT_EQ(v->recorded_undo_steps, steps) << r.label;
        EXPECT_EQ(instrument->phrases.CountItems(), 0) << r.label;
    }
}

// "Replace Selection" and "Replace Current Part" make anew only what lies in their range: every chord slot
// and every phrase outside it stays byte for byte, and the press is one undo step.
TEST_F(SongViewHeaderGenerationTest, ARangeTargetChangesOnlyItsRange)
{
    // Flattened chord slots and phrases that lie wholly outside [a, b), with where they stand.
    auto outside = [this](int32_t a, int32_t b)
    {
        // Each entry is a place followed by the flattened bytes. The string is built with an
        // explicit length, because the bytes may hold zeros. What crosses an edge of the range is
        // left out: for 1024 to 3072 a slot from 0 to 1024 is kept, one from 2048 to 4096 is not.
        std::vector<std::string> out;
        // Starts and lengths are worked out from the structure, so it is brought up to date before
        // they are compared with the range.
        song.UpdateStructure();
        SongFragment::List slots;
        song.rootFragment->CollectByLevel(slots, 3, 3);
        for (const SongFragment* slot : slots)
            if (slot->start + slot->length <= a || slot->start >= b)
            {
                PBuffer bytes;
                slot->chord.Flatten(&bytes);
                out.push_back("slot " + std::to_string(slot->start) + ":" + std::to_string(slot->length) +
                              " " +
                              std::string(reinterpret_cast<const char*>(bytes.Data()),
                                          static_cast<size_t>(bytes.Length())));
            }
        for (const Track* track : song.tracks)
            for (const PhraseInstance* phrase : track->phrases)
                if (phrase->start + phrase->length <= a || phrase->start >= b)
                {
                    PBuffer bytes;
                    phrase->Flatten(&bytes);
                    out.push_back(std::string(track->name.String()) + " " + std::to_string(phrase->start) +
                                  " " +
                                  std::string(reinterpret_cast<const char*>(bytes.Data()),
                                              static_cast<size_t>(bytes.Length())));
                }
        return out;
    };
    SongFragment* verse = song.rootFragment->ChildAt(0);
    SongFragment* chorus = song.rootFragment->ChildAt(1);
    struct row
    {
        const char* label;
        bool master;
        int32_t target;
        SongFragment* shown;
        int32_t a, b; // the range the target gives
    };
    // Both buttons are tried with both targets. Target 2 takes the timeline selection, and target
    // 3 the part on show, so only its rows name one.
    const row rows[] = {
        {"master track, a selection across the verse's two lines", true, 2, nullptr, 1024, 3072},
        {"master track, the chorus shown", true, 3, chorus, 4096, 7680},
        {"track, a selection across the verse's two lines", false, 2, nullptr, 1024, 3072},
        {"track, the verse shown", false, 3, verse, 0, 4096},
    };
    song.generatorSettings.progressionSource = 1;
    song.generatorSettings.keepHarmonicRhythm = 0;
    auto progression = std::make_unique<ChordProgression>();
    progression->SetName("Listed");
    progression->chords.AddItem(new BasicChord(SongViewTriad(2, true, 0)));
    progression->chords.AddItem(new BasicChord(SongViewTriad(4, false, 0)));
    // The list takes the progression over; release() keeps the unique_ptr from deleting it a
    // second time.
    song.generatorSettings.progressions.AddItem(progression.release());
    instrument->ideaEnabled = 1;
    instrument->ideaPhraseCount = 1;
    // The only phrase the piano may generate from. Its name tells a generated phrase from an "Old"
    // one when the range is checked.
    auto* pooled = new PhraseInstance();
    pooled->definition.name = "Made";
    pooled->definition.length = pooled->length = 256;
    instrument->ideaPhrases.AddItem(pooled);
    for (const row& r : rows)
    {
        // Every bar of the piano and of the strings holds an old phrase.
        for (Track* track : {instrument, childMuted})
        {
            while (track->phrases.CountItems() > 0)
                track->RemovePhrase(track->phrases.ItemAt(0), true, false);
            // Eight phrases a track, at 0 to 7168. The last one reaches to 8192, past the song's
            // end at 7680.
            for (int32_t at = 0; at < 7680; at += 1024)
                AddPhrase(track, at, 1024, "Old");
        }
        song.generatorSettings.target = r.target;
        // Set for every row, so the rows that use the part on show also prove that they do not
        // fall back on the selection.
        editor.GetTimelinePort().SetSelection(1024, 3072);
        v->SetActiveViewFragment(r.shown);
        // Counted before the press, so that a part added as working space while generating and not
        // removed would be noticed.
        const int32_t parts = song.rootFragment->CountChildren();
        const std::vector<std::string> before = outside(r.a, r.b);
        const int32_t steps = v->recorded_undo_steps;
        v->last_feedback = "";
        if (r.master)
            v->fHeaderGeneration.GenerateMasterTrackFromHeader();
        else
            v->fHeaderGeneration.GenerateTrackFromHeader(instrument);
        EXPECT_STREQ(v->last_feedback.String(), "") << r.label;
        EXPECT_EQ(v->recorded_undo_steps, steps + 1) << r.label;
        EXPECT_EQ(song.rootFragment->CountChildren(), parts) << r.label << ": the scratch part is gone";
        // Each entry is its place, then its bytes; a difference names the entry and its first differing byte.
        const std::vector<std::string> after = outside(r.a, r.b);
        // The entries are compared pair by pair below, so an entry lost or added has to end the
        // test here.
        ASSERT_EQ(after.size(), before.size()) << r.label;
        for (size_t i = 0; i < after.size(); ++i)
        {
            // The form with four iterators stops at the end of the shorter entry, so entries of
            // different lengths can be compared.
            const auto differs =
                std::mismatch(after[i].begin(), after[i].end(), before[i].begin(), before[i].end());
            EXPECT_TRUE(after[i] == before[i])
                << r.label << ": " << before[i].substr(0, before[i].find(' ', 6)) << " differs at byte "
                << (differs.first - after[i].begin());
        }
        song.UpdateStructure();
        if (r.master)
        {
            // The listed progression, D minor then E major, spread over the range.
            const int32_t half = r.a + (r.b - r.a) / 2;
            const SongFragment* first = SongFragment::FindFragmentAt(r.a, song.rootFragment, 3);
            const SongFragment* second = SongFragment::FindFragmentAt(half, song.rootFragment, 3);
            ASSERT_NE(first, nullptr) << r.label;
            ASSERT_NE(second, nullptr) << r.label;
            EXPECT_EQ(first->chord.root, 2) << r.label;
            EXPECT_EQ(second->chord.root, 4) << r.label;
            // New chords may fill the range but must not stretch or shorten the song.
            EXPECT_EQ(song.rootFragment->length, 7680) << r.label;
        }
        else
        {
            // Inside the range the piano holds only generated phrases; the strings were not pressed.
            int made = 0;
            for (const PhraseInstance* phrase : instrument->phrases)
                if (phrase->start >= r.a && phrase->start < r.b)
                {
                    EXPECT_STREQ(phrase->definition.name.String(), "Made")
                        << r.label << " at " << phrase->start;
                    ++made;
                }
            // Without a count the loop above would also pass on a range that had simply been
            // emptied.
            EXPECT_GT(made, 0) << r.label;
            for (const PhraseInstance* phrase : instrument->phrases)
                EXPECT_LT(phrase->start, 7680) << r.label << ": nothing is left past the song's end";
        }
    }
}

TEST_F(SongViewHeaderGenerationTest, TheRepeatCountCopiesTheFirstLineOverTheNextOnes)
{
    SongFragment* verse = song.rootFragment->ChildAt(0);
    ASSERT_EQ(verse->CountChildren(), 2);
    // A third line, so that one stays as it was.
    SongFragment* third = AddNode(verse);
    AddChordSlot(third, 7, false, 2048);
    // The new line is part of the song only after the structure has been updated, and
    // RepeatFirstLine works on the verse's lines.
    song.SetStructureChanged(true);
    song.UpdateStructure();
    song.generatorSettings.repeatCount = 1;
    // Kept as a number and not as a reference, because the lines are rewritten by the call that
    // follows.
    const int16_t firstRoot = verse->ChildAt(0)->ChildAt(0)->chord.root;
    v->fHeaderGeneration.RepeatFirstLine(verse);
    ASSERT_EQ(verse->CountChildren(), 3);
    EXPECT_EQ(verse->ChildAt(1)->ChildAt(0)->chord.root, firstRoot);
    // A repeat count of 1 covers one further line. The third line keeps the G it was given, so the
    // copying stops where it should.
    EXPECT_EQ(verse->ChildAt(2)->ChildAt(0)->chord.root, 7);
}
} // namespace

namespace
{
TEST_F(SongViewHeaderRightClickTest, ALaneRightClickSnapsThePositionAndOpensBelowTheHitPhrase)
{
    editor.Options().snap = 1024;
    const segmentinfo* piano = BandOf(instrument);
    struct row
    {
        int32_t tick;
        int32_t snapped;
    };
    // The click goes to the nearest multiple of 1024, with the border at 1536: 1324 falls back to
    // 1024 and 1624 goes on to 2048.
    for (const row& r : {row{1024 + 300, 1024}, row{1024 + 600, 2048}})
    {
        const size_t before = phraseInspector->Received().size();
        const PPoint at = At(*piano, r.tick);
        // A press with button 2 here, unlike the presses with 3 on the headers above.
        Press(at.x, at.y, 0, 2);
        std::vector<ReceivedMessage> received = phraseInspector->Received();
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received.back().message.GetInt32("click_pos", -1), r.snapped) << r.tick;
        EXPECT_EQ(v->timeline_position.load(), r.snapped) << r.tick;
        // The pop-up sits on the snapped position.
        EXPECT_FLOAT_EQ(received.back().message.GetPoint("pos").x, At(*piano, r.snapped).x - 1) << r.tick;
    }

    // Set at 4096, away from the two clicks before it, so that those were on empty lane and this
    // one hits a phrase.
    PhraseInstance* phrase = AddPhrase(instrument, 4096, 1024);
    const PPoint on = Middle(instrument, phrase);
    Press(on.x, on.y, 0, 2);
    ReceivedMessage last = phraseInspector->Received().back();
    EXPECT_EQ(last.message.GetPointer("phrase"), phrase);
    // With a phrase under the pointer the height comes from the phrase's box and not from the
    // click, so the pop-up leaves the phrase itself in view.
    EXPECT_FLOAT_EQ(last.message.GetPoint("pos").y, LaneOf(instrument)->GetPhraseBox(phrase).bottom - 1);
}
} // namespace
