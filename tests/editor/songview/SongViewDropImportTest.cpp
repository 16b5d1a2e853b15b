// A MIDI file dropped on the song view comes in through its lane's import wherever it lands: on the lane, on
// the track's header or below the tracks. Files written by python3-mido; the notes that arrive are the notes
// mido reads of the track the import options chose, and below the tracks a file of several tracks can bring
// all of them, each on a track of its own, which the export writes back as mido reads them.
#include "SongViewDropFixture.h"

#include "editor/EditorPreferences.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "tests/fileio/MIDIRoundTrip.h"
#include "tests/fileio/MidoSupport.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace midi_round_trip;

// Three files at 480 ticks a quarter (after kMidoFileWriter): one track; three named tracks on channels 0, 1
// and 2 of different lengths, and drums on channel 10; one track whose notes alternate between channels 0
// and 1. Velocities and
// lengths vary from note to note, and the first note comes an eighth after the start.
constexpr const char* kDropFilesScript = R"(
def note(at, length, key, vel, ch):
    return [(at, Message('note_on', note=key, velocity=vel, channel=ch)),
            (at + length, Message('note_off', note=key, velocity=0, channel=ch))]

def line(count, base, ch, step=240):
    return sum((note(240 + i * step, 60 + (i % 4) * 90, base + (i * 5) % 12, 20 + (i * 13) % 100, ch)
                for i in range(count)), [])

def named(name):
    return [(0, MetaMessage('track_name', name=name))]

save('one track', [line(24, 60, 0)])
save('three tracks', [named('Lead') + line(16, 72, 0), named('Bass') + line(12, 36, 1, 480),
                      named('Pad') + line(8, 55, 2, 960), named('Drums') + line(20, 36, 9)])
save('alternating channels', [sum((note(i * 480, 400, 60 + i, 30 + 6 * i, i % 2) for i in range(16)), [])])
)";

enum class drop_target
{
    lane,
    header,
    below,
    // below the tracks, its options left as they open: all its tracks
    belowAll
};

const char* TargetName(drop_target target)
{
    switch (target)
    {
    case drop_target::lane:
        return "on the lane";
    case drop_target::header:
        return "on the header";
    case drop_target::below:
        return "below the tracks";
    case drop_target::belowAll:
        return "below the tracks, all its tracks";
    }
    return "";
}
} // namespace

TEST_F(SongViewDropTest, AMIDIFileBringsTheNotesItsImportOptionsChooseWhereverItIsDropped)
{
    REQUIRE_MIDO_FOR_EXPORT();
    PhraseEditorElement2::MIDIImportSettings() = {};
    editor.Preferences().display_midi_import_options = 1; // asked for files of several tracks
    {
        const std::string script = scratch / "files.py";
        std::ofstream(script) << kMidoFileWriter << kDropFilesScript;
        ASSERT_EQ(RunPython(script, {scratch.Path()}), "");
    }
    struct drop_file
    {
        const char* name;
        int chosen;       // the track of the file's import taken in its options; -1: the first of its tracks
        int fileTrack;    // where mido finds that track's notes: the track chunk
        int fileChannel;  // and the channel
        bool asks;        // whether the import options are asked (on a track)
        int importTracks; // the tracks of the file's import: all chosen, each becomes a new track
    };
    const drop_file files[] = {
        {"one track", -1, 0, 0, false, 1},
        {"three tracks", 1, 1, 1, true, 4},
        // One import track per channel: the options offer both, the first is channel 0's.
        {"alternating channels", -1, 0, 0, true, 2},
    };
    for (const drop_file& file : files)
        for (const drop_target target :
             {drop_target::lane, drop_target::header, drop_target::below, drop_target::belowAll})
        {
            // A file of one track has no other tracks to offer.
            if (target == drop_target::belowAll && file.importTracks < 2) continue;
            SCOPED_TRACE(std::string(file.name) + ", " + TargetName(target));
            const std::string path = scratch / (std::string(file.name) + ".mid");
            const std::vector<FileNotes> read = ReadWithMido({path}, scratch.Path());
            ASSERT_EQ(read.size(), 1u);
            ASSERT_TRUE(read[0].read);
            const bool whole = target == drop_target::belowAll;
            const bool below = target == drop_target::below || whole;
            FileNotes chosen = read[0];
            if (!whole)
                std::erase_if(chosen.notes, [&](const FileNote& note)
                              { return note.track != file.fileTrack || note.channel != file.fileChannel; });
            ASSERT_FALSE(chosen.notes.empty());

            if (target == drop_target::header) AddPhrase(instrument, 0, 1024, "Replaced");
            const int tracks = song.tracks.CountItems();
            const int32_t laneStart = BandOf(instrument)->start;
            PPoint at = BelowTheTracks();
            if (target == drop_target::lane) at = At(*BandOf(instrument), 1024);
            if (target == drop_target::header) at = OnHeader(instrument);
            DropFile(path, at);
            ASSERT_EQ(v->last_drop_error, "");
            const int added = !below ? 0 : whole ? file.importTracks : 1;
            if (below)
            {
                ASSERT_EQ(song.tracks.CountItems(), tracks + 1) << "the drop's own track first";
                PhraseEditorElement2* lane = LaneOf(song.tracks.LastItem());
                ASSERT_NE(lane, nullptr);
                EXPECT_EQ(lane->importLayer != 0, file.asks);
                // A file of several tracks comes in whole unless one of its tracks is chosen.
                if (whole)
                {
                    const std::vector<std::string> entries = MenuEntries(ImportTrackMenu(lane));
                    ASSERT_FALSE(entries.empty());
                    EXPECT_EQ(entries.front(), "All tracks, a track each");
                }
            }
            std::vector<Track*> into;
            if (added == 0) into.push_back(instrument);
            if (!whole && added == 1) into.push_back(song.tracks.LastItem());
            for (Track* track : into)
            {
                PhraseEditorElement2* lane = LaneOf(track);
                ASSERT_NE(lane, nullptr) << "the view shows every track the drop made";
                EXPECT_EQ(lane->importLayer != 0, file.asks);
                if (lane->importLayer != 0)
                {
                    if (below)
                    {
                        ChooseImportTrack(lane, ImportTrackEntry(lane, file.chosen));
                    }
                    else if (file.chosen >= 0)
                    {
                        ASSERT_TRUE(lane->SelectImportTrack(file.chosen));
                    }
                    EndImportOptions(lane, true);
                }
                ASSERT_EQ(track->phrases.CountItems(), 1) << "the file's phrase alone";
            }
            if (whole)
            {
                EndImportOptions(LaneOf(song.tracks.LastItem()), true);
                ASSERT_EQ(song.tracks.CountItems(), tracks + added);
                for (int t = tracks; t < tracks + added; ++t)
                {
                    into.push_back(song.tracks.ItemAt(t));
                    ASSERT_NE(LaneOf(into.back()), nullptr) << "the view shows every track the drop made";
                    ASSERT_EQ(into.back()->phrases.CountItems(), 1) << "the file's phrase alone";
                }
            }
            ASSERT_EQ(song.tracks.CountItems(), tracks + added);
            const int32_t start = target == drop_target::lane ? 1024 : laneStart;
            EXPECT_EQ(into[0]->phrases.ItemAt(0)->start, start);
            if (whole && file.importTracks == 4)
            {
                EXPECT_STREQ(into[0]->GetName().String(), "Lead");
                EXPECT_EQ(into[3]->type, Track::kTypePercussion) << "the drums stay drums";
                EXPECT_EQ(into[3]->channel, 9);
            }

            Notes expected = ExpectedNotes(chosen);
            for (midi_round_trip::Note& note : expected)
                note.start += start;
            const Notes arrived = SongNotes(song);
            EXPECT_TRUE(arrived == expected) << Difference(expected, arrived);
            if (whole)
            {
                const std::string out = scratch / (std::string(file.name) + " exported.mid");
                // Every track: the fixture solos one of its own.
                ASSERT_EQ(song.ExportMIDI(out.c_str(), 0, 0, true), 0);
                const std::vector<FileNotes> back = ReadWithMido({out}, scratch.Path());
                ASSERT_EQ(back.size(), 1u);
                ASSERT_TRUE(back[0].read);
                const Notes want = AtExportResolution(expected, SongEnd(song));
                const Notes got = NotesAsWritten(back[0]);
                EXPECT_TRUE(got == want) << Difference(want, got);
            }

            ASSERT_TRUE(window->LockWindow());
            instrument->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);
            for (Track* track : into)
                if (track != instrument) song.DeleteTrack(track->id);
            v->RebuildLayout();
            window->UnlockWindow();
        }
}

namespace
{
// Four tracks at 480 ticks a quarter, each with its own silence before its first note: the bass comes first,
// two and a half quarters in, so the tracks share two quarters of silence, and the lead comes a bar in. Key
// switches (24 and 36 low, 100 and 127 high) among the notes, and controllers on the lead (1) and the bass
// (74).
constexpr const char* kSpreadFileScript = R"(
def note(at, length, key, ch):
    return [(at, Message('note_on', note=key, velocity=90, channel=ch)),
            (at + length, Message('note_off', note=key, velocity=0, channel=ch))]

def cc(at, number, value, ch):
    return [(at, Message('control_change', control=number, value=value, channel=ch))]

def named(name):
    return [(0, MetaMessage('track_name', name=name))]

save('four tracks', [
    named('Lead') + note(1920, 240, 24, 0) + note(1920, 480, 72, 0) + note(2400, 480, 74, 0)
        + cc(1920, 1, 20, 0) + cc(2640, 1, 90, 0),
    named('Bass') + note(1200, 960, 36, 1) + note(2400, 480, 43, 1) + cc(1440, 74, 100, 1),
    named('Pad') + note(1440, 960, 55, 2) + note(1440, 960, 100, 2),
    named('Strings') + note(1560, 480, 67, 3) + note(2040, 480, 127, 3)])
)";

struct lane_note
{
    int64_t start = 0;
    int64_t length = 0;
    int pitch = 0;
    bool locked = false;
    friend auto operator<=>(const lane_note&, const lane_note&) = default;
};

void PrintTo(const lane_note& note, std::ostream* out)
{
    *out << note.pitch << " at " << note.start << " for " << note.length << (note.locked ? " locked" : "");
}

std::vector<lane_note> LaneNotes(const Track* track)
{
    std::vector<lane_note> notes;
    for (const PhraseInstance* phrase : track->phrases)
        for (const PhraseNoteEvent& note : phrase->definition.notes.events)
            notes.push_back({phrase->start + note.start, note.length, note.note_rendered,
                             (note.flags & PhraseNoteEvent::kLocked) != 0});
    std::sort(notes.begin(), notes.end());
    return notes;
}

// The controllers of the track's phrases, and the first tick each is given at (from its phrase's start).
std::vector<std::pair<int, int64_t>> PhraseControllers(const Track* track)
{
    std::vector<std::pair<int, int64_t>> found;
    for (const PhraseInstance* phrase : track->phrases)
        for (int i = 0; phrase->definition.curves != nullptr && i < phrase->definition.curves->CountCurves();
             ++i)
        {
            const MIDICCCurve* curve = phrase->definition.curves->CurveAt(i);
            found.emplace_back(curve->Controller(), curve->CountPoints() > 0 ? curve->PointAt(0).tick : -1);
        }
    return found;
}
} // namespace

// In the DAW view a file of several tracks dropped on a lane spreads its further tracks over the lanes below
// and brings the rest on new tracks: every one of them takes the import options' choices, and trimmed they
// all lose the silence they share (not each its own), so that they stay together as mido reads them.
TEST_F(SongViewDropTest, InTheDAWViewTheImportOptionsReachEveryTrackTheFileFills)
{
    REQUIRE_MIDO_FOR_EXPORT();
    {
        const std::string script = scratch / "spread.py";
        std::ofstream(script) << kMidoFileWriter << kSpreadFileScript;
        ASSERT_EQ(RunPython(script, {scratch.Path()}), "");
    }
    const std::string path = scratch / "four tracks.mid";
    const std::vector<FileNotes> read = ReadWithMido({path}, scratch.Path());
    ASSERT_EQ(read.size(), 1u);
    ASSERT_TRUE(read[0].read);
    ASSERT_TRUE(window->LockWindow());
    v->SetDAWView(true);
    v->UpdateLayout(false);
    window->UnlockWindow();

    struct options_case
    {
        const char* name;
        PhraseEditorElement2::midi_import_settings settings;
        int64_t silence;  // that every track loses
        bool curves;      // kept in the phrases
        bool curveLanes;  // and shown as lanes of the tracks
        bool keySwitches; // locked: 24 and 36 in the lower range, 100 and 127 in the upper
    };
    const auto with = [](auto change)
    {
        PhraseEditorElement2::midi_import_settings settings;
        change(settings);
        return settings;
    };
    const options_case cases[] = {
        {"as the file has them", with([](auto&) {}), 0, false, false, false},
        {"controllers without lanes",
         with([](auto& s) { s.importControllers = 1, s.showControllerLanes = 0; }), 0, true, false, false},
        {"key switches locked", with([](auto& s) { s.lockLowerKeySwitches = 1, s.lockUpperKeySwitches = 1; }),
         0, false, false, true},
        {"trimmed", with([](auto& s) { s.trimSilence = 1; }), 512, false, false, false},
        {"all of them",
         with(
             [](auto& s)
             {
                 s.importControllers = 1;
                 s.trimSilence = 1;
                 s.lockLowerKeySwitches = 1;
                 s.lockUpperKeySwitches = 1;
             }),
         512, true, true, true},
    };
    for (const options_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseEditorElement2::MIDIImportSettings() = c.settings;
        const int tracks = song.tracks.CountItems();
        const int32_t steps = window->CountQueued();
        DropFile(path, At(*BandOf(rhythm), 1024));
        ASSERT_EQ(v->last_drop_error, "");
        PhraseEditorElement2* lane = LaneOf(rhythm);
        ASSERT_NE(lane->importLayer, 0u) << "a file of several tracks asks its options";
        EndImportOptions(lane, true);
        ASSERT_EQ(song.tracks.CountItems(), tracks + 1) << "the fourth track finds no lane";
        ASSERT_EQ(rhythm->phrases.CountItems(), 1);
        const int64_t at = rhythm->phrases.ItemAt(0)->start;
        EXPECT_EQ(at, 1024);
        // The audio track and the folder between them take nothing.
        Track* const filled[] = {rhythm, childMuted, childSoloed, song.tracks.LastItem()};
        const int controllers[] = {1, 74, -1, -1};
        for (int t = 0; t < 4; ++t)
        {
            SCOPED_TRACE(t);
            FileNotes ofTrack = read[0];
            std::erase_if(ofTrack.notes, [t](const FileNote& note) { return note.track != t; });
            std::vector<lane_note> want;
            for (const midi_round_trip::Note& note : ExpectedNotes(ofTrack))
            {
                const bool keySwitch =
                    note.pitch == 24 || note.pitch == 36 || note.pitch == 100 || note.pitch == 127;
                want.push_back(
                    {note.start + at - c.silence, note.length, note.pitch, c.keySwitches && keySwitch});
            }
            std::sort(want.begin(), want.end());
            EXPECT_EQ(LaneNotes(filled[t]), want);
            std::vector<std::pair<int, int64_t>> curves;
            // The lead's controller starts with its first note, the bass.s an eighth after its first.
            if (c.curves && controllers[t] >= 0)
                curves.emplace_back(controllers[t], (t == 0 ? 1024 : 768) - c.silence);
            EXPECT_EQ(PhraseControllers(filled[t]), curves);
            if (controllers[t] >= 0)
            {
                EXPECT_EQ(filled[t]->HasCCCurve(static_cast<uint8_t>(controllers[t])), c.curveLanes);
            }
        }
        EXPECT_EQ(window->CountQueued(), steps + 1) << "one undo step for the whole drop";

        ASSERT_TRUE(window->LockWindow());
        for (Track* track : {rhythm, childMuted, childSoloed})
        {
            track->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);
            track->RemoveCCCurve(1);
            track->RemoveCCCurve(74);
        }
        song.DeleteTrack(song.tracks.LastItem()->id);
        v->RebuildLayout();
        window->UnlockWindow();
    }
}

namespace
{
// Four tracks at 480 ticks a quarter: the lead from two quarters in, the bass half a quarter later, and two
// drum tracks whose first hits come later still: the kick's a bar after the lead's first note, the hi-hat's
// two quarters after it. A drum track's phrase begins at its first hit.
constexpr const char* kLateDrumsFileScript = R"(
def note(at, length, key, ch):
    return [(at, Message('note_on', note=key, velocity=90, channel=ch)),
            (at + length, Message('note_off', note=key, velocity=0, channel=ch))]

def named(name):
    return [(0, MetaMessage('track_name', name=name))]

save('late drums', [
    named('Lead') + note(960, 480, 72, 0) + note(1920, 480, 74, 0),
    named('Kick') + note(2880, 120, 36, 9) + note(3840, 120, 36, 9),
    named('Bass') + note(1200, 960, 36, 1) + note(2400, 480, 43, 1),
    named('Hats') + note(1920, 60, 42, 9) + note(2400, 60, 42, 9) + note(2880, 60, 46, 9)])
)";
} // namespace

// In the DAW view every track of a dropped file keeps its time beside the others, a drum track whose first
// hit comes late too: on a lane below the dropped one and on a new track, trimmed or not.
TEST_F(SongViewDropTest, InTheDAWViewLateStartingDrumTracksOfADroppedFileKeepTheirPlace)
{
    REQUIRE_MIDO_FOR_EXPORT();
    {
        const std::string script = scratch / "late.py";
        std::ofstream(script) << kMidoFileWriter << kLateDrumsFileScript;
        ASSERT_EQ(RunPython(script, {scratch.Path()}), "");
    }
    const std::string path = scratch / "late drums.mid";
    const std::vector<FileNotes> read = ReadWithMido({path}, scratch.Path());
    ASSERT_EQ(read.size(), 1u);
    ASSERT_TRUE(read[0].read);
    ASSERT_TRUE(window->LockWindow());
    v->SetDAWView(true);
    v->UpdateLayout(false);
    window->UnlockWindow();

    // While the file is dragged the kick's preview stands where the drop keeps it, and the picture of the
    // hi-hat's new track starts where its phrase will, four quarters after the lane's.
    {
        PMessage dragged(SongView::kDropCode);
        dragged.AddString("file", path.c_str());
        window->OnFilesEntered(dragged, At(*BandOf(rhythm), 1024));
        ASSERT_EQ(rhythm->phrases.CountItems(), 1);
        const int32_t at = rhythm->phrases.ItemAt(0)->start;
        ASSERT_EQ(childSoloed->phrases.CountItems(), 1);
        EXPECT_EQ(childSoloed->phrases.ItemAt(0)->start, at + 1536);
        UIElement* rest =
            v->fLaneDrops.lane_spread_rest_layer != 0
                ? window->GetLayerElement(v->fLaneDrops.lane_spread_rest_layer, nullptr, nullptr)
                : nullptr;
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(rest->CountChildren(), 1);
        UIElement* row = rest->ChildAt(0);
        ASSERT_EQ(row->CountChildren(), 3) << "a gap, the phrase's block and the name";
        const PhraseEditorElement2* lane = LaneOf(rhythm);
        EXPECT_NEAR(row->ChildAt(1)->GetFrame().left - row->GetFrame().left,
                    lane->XForTick(at + 1024) - lane->XForTick(at), 1.0f);
        window->OnFilesLeft();
        for (Track* track : {rhythm, childMuted, childSoloed})
            EXPECT_EQ(track->phrases.CountItems(), 0) << track->GetDisplayName().String();
    }

    struct trim_case
    {
        const char* name;
        int trim;
        int64_t silence; // the two quarters before the lead, which all tracks share
    };
    for (const trim_case& c : {trim_case{"as the file has them", 0, 0}, trim_case{"trimmed", 1, 512}})
    {
        SCOPED_TRACE(c.name);
        PhraseEditorElement2::MIDIImportSettings() = {};
        PhraseEditorElement2::MIDIImportSettings().trimSilence = c.trim;
        const int tracks = song.tracks.CountItems();
        DropFile(path, At(*BandOf(rhythm), 1024));
        ASSERT_EQ(v->last_drop_error, "");
        PhraseEditorElement2* lane = LaneOf(rhythm);
        ASSERT_NE(lane->importLayer, 0u);
        EndImportOptions(lane, true);
        ASSERT_EQ(song.tracks.CountItems(), tracks + 1);
        ASSERT_EQ(rhythm->phrases.CountItems(), 1);
        const int64_t at = rhythm->phrases.ItemAt(0)->start;
        EXPECT_EQ(at, 1024);
        // The drop's tracks come melodic first: the lead on the lane, the bass and the kick on the lanes
        // below, the hi-hat on a new track.
        const std::pair<Track*, int> filled[] = {
            {rhythm, 0}, {childMuted, 2}, {childSoloed, 1}, {song.tracks.LastItem(), 3}};
        for (const auto& [track, fileTrack] : filled)
        {
            SCOPED_TRACE(fileTrack);
            FileNotes ofTrack = read[0];
            std::erase_if(ofTrack.notes, [t = fileTrack](const FileNote& note) { return note.track != t; });
            std::vector<lane_note> want;
            for (const midi_round_trip::Note& note : ExpectedNotes(ofTrack))
                want.push_back({note.start + at - c.silence, note.length, note.pitch, false});
            std::sort(want.begin(), want.end());
            EXPECT_EQ(LaneNotes(track), want);
        }

        ASSERT_TRUE(window->LockWindow());
        for (Track* track : {rhythm, childMuted, childSoloed})
            track->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);
        song.DeleteTrack(song.tracks.LastItem()->id);
        v->RebuildLayout();
        window->UnlockWindow();
    }
}

namespace
{
// Drum tracks only, at 480 ticks a quarter: the kick's first hit two bars in, the snare's two quarters after
// it, the hi-hat's a bar and a half and the crash's two bars before it (at the file's start). Each phrase
// begins at its track's first hit, the kick's (the first track's) last.
constexpr const char* kEarlyDrumsFileScript = R"(
def hit(at, key):
    return [(at, Message('note_on', note=key, velocity=90, channel=9)),
            (at + 60, Message('note_off', note=key, velocity=0, channel=9))]

def named(name):
    return [(0, MetaMessage('track_name', name=name))]

save('early drums', [
    named('Kick') + hit(3840, 36) + hit(4800, 36),
    named('Snare') + hit(4800, 38),
    named('Hats') + hit(960, 42) + hit(1920, 42),
    named('Crash') + hit(0, 49)])
)";
} // namespace

// In the DAW view a file of drum tracks, some of which begin before the first, dropped on a lane nearer the
// composition's start than they begin before it: the whole drop moves later, so that every track keeps its
// time beside the others, on the lanes below and on a new track as while it was dragged; dropped further
// on, the drop stays where it was let go.
TEST_F(SongViewDropTest, InTheDAWViewDrumTracksBeginningBeforeTheFirstMoveTheDropLaterNearTheStart)
{
    REQUIRE_MIDO_FOR_EXPORT();
    {
        const std::string script = scratch / "early.py";
        std::ofstream(script) << kMidoFileWriter << kEarlyDrumsFileScript;
        ASSERT_EQ(RunPython(script, {scratch.Path()}), "");
    }
    const std::string path = scratch / "early drums.mid";
    const std::vector<FileNotes> read = ReadWithMido({path}, scratch.Path());
    ASSERT_EQ(read.size(), 1u);
    ASSERT_TRUE(read[0].read);
    ASSERT_TRUE(window->LockWindow());
    v->SetDAWView(true);
    v->UpdateLayout(false);
    window->UnlockWindow();
    // The kick's phrase begins two bars into the file, the crash's at its start.
    constexpr int32_t kLeadIn = 2048;

    // Dragged over the lane a bar in, the kick's preview stands two bars in, the hi-hat's half a bar in,
    // and the picture of the crash's new track starts at the composition's start.
    {
        PMessage dragged(SongView::kDropCode);
        dragged.AddString("file", path.c_str());
        window->OnFilesEntered(dragged, At(*BandOf(rhythm), 1024));
        ASSERT_EQ(rhythm->phrases.CountItems(), 1);
        EXPECT_EQ(rhythm->phrases.ItemAt(0)->start, kLeadIn);
        ASSERT_EQ(childMuted->phrases.CountItems(), 1);
        EXPECT_EQ(childMuted->phrases.ItemAt(0)->start, kLeadIn + 512);
        ASSERT_EQ(childSoloed->phrases.CountItems(), 1);
        EXPECT_EQ(childSoloed->phrases.ItemAt(0)->start, 512);
        PPoint at;
        UIElement* rest = v->fLaneDrops.lane_spread_rest_layer != 0
                              ? window->GetLayerElement(v->fLaneDrops.lane_spread_rest_layer, &at, nullptr)
                              : nullptr;
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(rest->CountChildren(), 1);
        EXPECT_EQ(rest->ChildAt(0)->CountChildren(), 2) << "no gap before the crash's block, then its name";
        EXPECT_NEAR(at.x, LaneOf(rhythm)->XForTick(0), 1.0f);
        window->OnFilesLeft();
        for (Track* track : {rhythm, childMuted, childSoloed})
            EXPECT_EQ(track->phrases.CountItems(), 0) << track->GetDisplayName().String();
    }

    struct drop_case
    {
        const char* what;
        int32_t dropped; // where the drop is let go
        int trim;
        int32_t kick; // where the kick's phrase lands
    };
    for (const drop_case& c : {
             drop_case{"a bar in", 1024, 0, kLeadIn},
             drop_case{"at the start", 0, 0, kLeadIn},
             drop_case{"a bar in, trimmed", 1024, 1, kLeadIn},
             drop_case{"further than the tracks begin before the kick", 4096, 0, 4096},
         })
    {
        SCOPED_TRACE(c.what);
        PhraseEditorElement2::MIDIImportSettings() = {};
        PhraseEditorElement2::MIDIImportSettings().trimSilence = c.trim;
        const int tracks = song.tracks.CountItems();
        DropFile(path, At(*BandOf(rhythm), c.dropped));
        ASSERT_EQ(v->last_drop_error, "");
        PhraseEditorElement2* lane = LaneOf(rhythm);
        ASSERT_NE(lane->importLayer, 0u);
        EndImportOptions(lane, true);
        ASSERT_EQ(song.tracks.CountItems(), tracks + 1);
        ASSERT_EQ(rhythm->phrases.CountItems(), 1);
        EXPECT_EQ(rhythm->phrases.ItemAt(0)->start, c.kick);
        // The file's start lies where the kick's phrase lands less its lead-in: every hit keeps its time.
        const int64_t origin = c.kick - kLeadIn;
        const std::pair<Track*, int> filled[] = {
            {rhythm, 0}, {childMuted, 1}, {childSoloed, 2}, {song.tracks.LastItem(), 3}};
        for (const auto& [track, fileTrack] : filled)
        {
            SCOPED_TRACE(fileTrack);
            FileNotes ofTrack = read[0];
            std::erase_if(ofTrack.notes, [t = fileTrack](const FileNote& note) { return note.track != t; });
            std::vector<lane_note> want;
            for (const midi_round_trip::Note& note : ExpectedNotes(ofTrack))
                want.push_back({note.start + origin, note.length, note.pitch, false});
            std::sort(want.begin(), want.end());
            EXPECT_EQ(LaneNotes(track), want);
        }

        ASSERT_TRUE(window->LockWindow());
        for (Track* track : {rhythm, childMuted, childSoloed})
            track->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);
        song.DeleteTrack(song.tracks.LastItem()->id);
        v->RebuildLayout();
        window->UnlockWindow();
    }
}
