// The chord and preview commands of the main window on the editor's own composition: a progression written
// into the timeline's region ('GeP2'), the chord preview ('ChPV') with the feedback each gives when something
// is missing, and the preview slots' channel, device and instrument-change commands.
#include "tests/editor/EditorFilesFixture.h"

#include "framework/FourCC.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// Each test posts a command message to the window, then compares what can be observed with values
// captured beforehand: chord roots, history id, feedback text, renderer count or preview slots.
// The composition is read inside OnWindow closures, and results are copied out to locals for the
// checks. State from one step matters to the next: the selection set midway through a test decides
// which message the following command gives, and the preview slots have to be initialised before
// they are used.
class LiveChordCommands : public EditorFilesTest
{
protected:
    // Samples the half-open range [from, to) every 64 ticks and collects the distinct roots.
    // Order, repeats and gaps without a chord are lost, and a chord lying wholly between two
    // samples goes unseen.
    std::set<int> RootsIn(int32_t from, int32_t to)
    {
        std::set<int> roots;
        OnWindow(
            [&]
            {
                for (int32_t tick = from; tick < to; tick += 64)
                    if (const BasicChord* chord = Current()->GetChordAt(tick)) roots.insert(chord->root);
            });
        return roots;
    }
};

TEST_F(LiveChordCommands, AProgressionFillsTheRegionAndNothingElse)
{
    int32_t end = 0;
    OnWindow([&] { end = Current()->rootFragment->length; });
    // Keeps the tail [3072, end) at least 1024 ticks long, so the comparison after the selection
    // has something to sample.
    ASSERT_GE(end, 4096);
    const std::set<int> before = RootsIn(0, 1024);
    const std::set<int> after = RootsIn(3072, end);
    const int32_t historyBefore = CompositionHistory::Get().GetCurrentId();

    ChordProgression progression;
    progression.name = "Cadence";
    // Root 0 comes twice on purpose: the progression counts four chords, while the set of roots
    // read back has three.
    for (int root : {0, 5, 7, 0})
    {
        const short major[] = {0, 4, 7};
        auto* chord = new BasicChord("maj", 3, major);
        chord->root = static_cast<int16_t>(root);
        chord->valid = 1;
        progression.chords.AddItem(chord);
    }
    ASSERT_EQ(progression.CountChords(), 4);
    OnWindow([&] { editor->GetTimelinePort().SetSelection(1024, 3072); });
    PMessage assign(FourCC("GeP2"));
    // The message carries a bare pointer to a local, so the progression must outlive the handling
    // of the command.
    assign.AddPointer("chordprogression", &progression);
    Post(assign);

    EXPECT_EQ(RootsIn(1024, 3072), (std::set<int>{0, 5, 7}));
    // The last sample here is at tick 960. Tick 1024 already belongs to the selection, so a chord
    // spilling over either edge would change one of these two sets.
    EXPECT_EQ(RootsIn(0, 1024), before);
    EXPECT_EQ(RootsIn(3072, end), after);
    // Four chords written by one command make one history entry, not one per chord.
    EXPECT_EQ(CompositionHistory::Get().GetCurrentId(), historyBefore + 1);
    OnWindow(
        [&]
        { EXPECT_EQ(Current()->rootFragment->length, end) << "the region's slots replace the old ones"; });
}

TEST_F(LiveChordCommands, MissingRegionProgressionOrInstrumentIsSaidAndChangesNothing)
{
    ChordProgression progression(PString("C F"));
    const int32_t historyBefore = CompositionHistory::Get().GetCurrentId();

    PMessage withProgression(FourCC("GeP2"));
    withProgression.AddPointer("chordprogression", &progression);
    Post(withProgression);
    EXPECT_TRUE(Shows("Select a valid region on the timeline"));

    // With a region now selected, the progression is the one thing missing, so the second message
    // is the one expected.
    OnWindow([&] { editor->GetTimelinePort().SetSelection(1024, 2048); });
    Post(FourCC("GeP2"));
    EXPECT_TRUE(Shows("Select a chord progression in the browser."));
    // Checked after both refusals, so neither may have added a history entry.
    EXPECT_EQ(CompositionHistory::Get().GetCurrentId(), historyBefore);

    BasicChord chord;
    PMessage preview(FourCC("ChPV"));
    preview.AddPointer("chord", &chord);
    // Taken before the post. This test never initialises the preview instruments, so the chord
    // preview has nothing to play on.
    const int renderers = hub.CountRenderers();
    Post(preview);
    EXPECT_TRUE(Shows("Chord Preview Instrument not found!\nCheck the Settings/Preview tab."));
    EXPECT_EQ(hub.CountRenderers(), renderers);
}

// The preview sounds beside the song: it neither takes the playing song's place in the hub nor stops it.
TEST_F(LiveChordCommands, AChordPreviewedWhileTheSongPlaysLeavesTheSongPlaying)
{
    RTSongRenderer* main = nullptr;
    OnWindow(
        [&]
        {
            editor->Previews().InitPreviewInstruments({});
            // The chord preview plays on a MIDI output here: no library is loaded.
            Track* slot = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
            slot->instrument.kind = InstrumentKind::kMIDI;
            slot->instrument.name.SetTo("Chord Out");
            editor->PlaySong(nullptr);
            main = editor->GetMainRenderer();
        });
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->IsPlaying());
    BasicChord chord;
    PMessage preview(FourCC("ChPV"));
    preview.AddPointer("chord", &chord);
    Post(preview);
    // A second preview must replace the first one's renderer. If both stayed, the hub would count
    // three with the song.
    Post(preview);
    EXPECT_EQ(hub.CountRenderers(), 2) << "the song and the last chord previewed";
    OnWindow(
        [&]
        {
            // Compares the pointer itself: a restarted song with a new renderer would still be
            // playing but fail here.
            EXPECT_EQ(editor->GetMainRenderer(), main);
            EXPECT_TRUE(editor->IsSongPlaying());
            editor->StopPlayback(false, false);
        });
}

TEST_F(LiveChordCommands, PreviewSlotsTakeTheirChannelAndDeviceAndANewInstrumentResetsOnlyItsSlot)
{
    OnWindow([&] { editor->Previews().InitPreviewInstruments({}); });
    // The loop below dereferences preview tracks, so stop here if the slots were not made.
    ASSERT_NE(editor->Previews().GetPreviewTrack(PreviewRole::Bass), nullptr);
    struct row
    {
        uint32_t code;
        PreviewRole role;
        int32_t channel;
    };
    // The channel counted from 0, as the page's menus give it, up to the last of the 256.
    const row channels[] = {{FourCC("ChpC"), PreviewRole::Chord, 3},
                            {FourCC("ChpB"), PreviewRole::Bass, 5},
                            {FourCC("ChpG"), PreviewRole::Guitar, 255}};
    for (const row& r : channels)
    {
        PMessage message(r.code);
        message.AddInt32("channel", r.channel);
        Post(message);
        // The channel must reach both the stored option and the slot's track; checking one would
        // miss a change that never got to the other.
        EXPECT_EQ(editor->Options().previews[size_t(r.role)].channel, r.channel);
        EXPECT_EQ(editor->Previews().GetPreviewTrack(r.role)->GetChannel(), r.channel);
    }

    PMessage device(FourCC("DevS"));
    device.AddInt32("ID", 3);
    device.AddString("Name", "Synth Port");
    Post(device);
    // The name is kept in the options and the numeric ID on the track, so each is checked where it
    // lands.
    EXPECT_STREQ(editor->Options().previews[size_t(PreviewRole::Scale)].port.String(), "Synth Port");
    EXPECT_EQ(editor->Previews().GetPreviewTrack(PreviewRole::Scale)->midiOutputDevice, 3);

    // The message names no role. The control's own name is what ties it to the bass slot.
    UIElement control(VERTICAL, "bass_preview", 0, 0);
    PMessage changed(FourCC("PIch"));
    changed.AddPointer("controller", &control);
    Post(changed);
    // Bass was set to 5 above, so 0 shows a real reset, while 3 and 255 show that the chord and
    // guitar slots kept theirs.
    EXPECT_EQ(editor->Options().previews[size_t(PreviewRole::Bass)].channel, 0);
    EXPECT_EQ(editor->Options().previews[size_t(PreviewRole::Chord)].channel, 3);
    EXPECT_EQ(editor->Options().previews[size_t(PreviewRole::Guitar)].channel, 255);
}

} // namespace
