// The song view's DAW gestures and its range zoom: the rubber band over the track lanes, the drag of every
// selected phrase across tracks of its own kind, the drag of a track's selected phrases out as a MIDI file,
// and the time axis fitted to a range of ticks.
#include "SongViewMouseFixture.h"

#include "editor/songview/DAWPhraseDrag.h"
#include "editor/songview/MIDIFileDrag.h"
#include "model/phrase/PhraseDef.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class SongViewGesturesTest : public SongViewMouseTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        fs::create_directories(runtime);
        runtimeVariable = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.string());
        SongViewMouseTest::SetUp();
    }
    void TearDown() override
    {
        editor.SetSong(nullptr);
        SongViewMouseTest::TearDown();
        runtimeVariable.reset();
    }

    void DAWView()
    {
        song.dawView = 1;
        v->UpdateLayout(false);
        window->RunFrame();
    }
    float X(const Track* track, int32_t tick) const { return LaneOf(track)->XForTick(tick) + 0.5f; }
    float LaneMiddle(const Track* track) const
    {
        const PRect frame = LaneOf(track)->GetFrame();
        return (frame.top + frame.bottom) / 2;
    }
    // Presses at the first point and moves through the others (4 pixels a step) before releasing at the last.
    void Gesture(const std::vector<PPoint>& path, uint32_t modifiers = 0)
    {
        std::vector<std::pair<int64_t, kit_event>> steps;
        int64_t at = 10000;
        for (size_t i = 1; i < path.size(); ++i)
        {
            const PPoint from = path[i - 1];
            const PPoint to = path[i];
            const int count = std::max(
                1, static_cast<int>(std::max(std::fabs(to.x - from.x), std::fabs(to.y - from.y)) / 4));
            for (int k = 1; k <= count; ++k)
            {
                const float f = static_cast<float>(k) / static_cast<float>(count);
                steps.push_back({at, Moved(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f)});
                at += 30000;
            }
        }
        steps.push_back({at + 30000, Button(false, path.back().x, path.back().y)});
        Press(path.front().x, path.front().y, modifiers, 1, 1, std::move(steps));
    }
    std::vector<std::string> MIDIFilesLeft() const
    {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(runtime, error))
            if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
        return files;
    }
    static std::vector<Track*> TracksOf(const std::vector<PhraseInstance*>& phrases)
    {
        std::vector<Track*> tracks;
        for (const PhraseInstance* phrase : phrases)
            tracks.push_back(phrase->track);
        return tracks;
    }

    ScratchFolder scratch;
    fs::path runtime = fs::path(scratch.Path()) / "run";
    std::unique_ptr<ScopedEnv> runtimeVariable;
};
} // namespace

// The fixture's instrument tracks are Piano, Strings and Bass, with percussion, guitar, rhythm, audio and a
// folder between Piano and Strings.
TEST_F(SongViewGesturesTest, TheDAWDragCountsOnlyTracksOfTheTargetsKind)
{
    struct
    {
        const char* name;
        Track* pressed;
        Track* target;
        int32_t offset;
    } offsets[] = {
        {"the same track", instrument, instrument, 0},
        {"one instrument track down, over five others", instrument, childMuted, 1},
        {"two down", instrument, childSoloed, 2},
        {"one up", childSoloed, childMuted, -1},
        {"onto percussion: one percussion track", instrument, percussion, 1},
        {"a track no longer in the song", nullptr, childMuted, 0},
    };
    for (const auto& c : offsets)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daw_drag::TrackOffset(song, c.pressed, c.target), c.offset);
    }
    struct
    {
        const char* name;
        Track* origin;
        int32_t offset;
        Track* destination;
    } destinations[] = {
        {"no move", childMuted, 0, childMuted},
        {"the percussion track between is skipped", instrument, 1, childMuted},
        {"out of instrument tracks: the last one", childMuted, 2, childSoloed},
        {"upwards", childSoloed, -2, instrument},
        {"percussion has no other percussion track", percussion, 1, percussion},
    };
    for (const auto& c : destinations)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daw_drag::Destination(song, c.origin, c.offset), c.destination);
    }
}

TEST_F(SongViewGesturesTest, TheDAWDragMovesEverySelectedPhraseAcrossTracksOfItsKind)
{
    PhraseInstance* a = AddPhrase(instrument, 1024, 1024, "A");
    PhraseInstance* b = AddPhrase(childMuted, 2048, 1024, "B");
    PhraseInstance* c = AddPhrase(childSoloed, 0, 512, "C");
    PhraseInstance* drums = AddPhrase(percussion, 0, 1024, "Drums");
    for (PhraseInstance* phrase : {a, b, c, drums})
        phrase->selected = 1;
    DAWView();
    const float x = X(instrument, 1536);
    const float y = Middle(instrument, a).y;
    const PPoint strings{x, LaneMiddle(childMuted)};

    // One instrument track down: each instrument phrase moves one instrument track, the drum phrase stays on
    // the only percussion track, the last instrument phrase on the last instrument track. Nothing is
    // transposed however far the pointer went.
    Gesture({{x, y}, {x + 10, y}, strings});
    EXPECT_EQ(TracksOf({a, b, c, drums}),
              (std::vector<Track*>{childMuted, childSoloed, childSoloed, percussion}));
    EXPECT_EQ(a->transpose_amount, 0);
    EXPECT_EQ(v->last_undo_label, "Phrases moved");
    EXPECT_TRUE(Broadcast("TrackContentsChanged"));

    // Back to where the drag began, then a quarter to the right: every phrase is on its own track again and
    // all moved by the same time.
    v->UpdateLayout(false);
    const PPoint from{X(childMuted, 1536), Middle(childMuted, a).y};
    Gesture({from,
             {from.x, LaneMiddle(childSoloed)},
             {from.x, LaneMiddle(instrument)},
             {from.x + v->TicksToPixels(256), LaneMiddle(instrument)}});
    // Down to Bass and up to Piano: one instrument track up from Strings, where the drag began.
    EXPECT_EQ(TracksOf({a, b, c}), (std::vector<Track*>{instrument, childMuted, childMuted}));
    EXPECT_EQ(drums->track, percussion);
    EXPECT_EQ(std::vector<int32_t>({a->start, b->start, c->start}), std::vector<int32_t>({1280, 2304, 256}));
}

TEST_F(SongViewGesturesTest, TheDAWDragMovesInTimeOnItsGridAndCtrlCopiesOnlyOverALane)
{
    PhraseInstance* a = AddPhrase(instrument, 1024, 1024, "A");
    PhraseInstance* b = AddPhrase(childMuted, 2048, 1024, "B");
    // A Vidude Zazavev morphs from the phrase that ends where it starts (alone, the track drops it).
    AddPhrase(childSoloed, 0, 512, "Source");
    PhraseInstance* fixed = AddPhrase(childSoloed, 512, 512, "Fixed");
    fixed->definition.flags |= 0x8000;
    for (PhraseInstance* phrase : {a, b, fixed})
        phrase->selected = 1;
    DAWView();
    const float y = Middle(instrument, a).y;
    const float x = X(instrument, 1536);

    Gesture({{x, y}, {x + 10, y}, {x + v->TicksToPixels(512) + 2, y}});
    EXPECT_EQ(a->start, 1536);
    EXPECT_EQ(b->start, 2560) << "every selected phrase moves by the same time";
    ASSERT_TRUE(song.ContainsPhrase(fixed));
    EXPECT_EQ(fixed->start, 512) << "a Vidude Zazavev keeps its place";
    EXPECT_EQ(a->track, instrument);

    const float x2 = X(instrument, 2048);
    Gesture({{x2, y}, {x2 + 10, y}, {x2 + 5, y}}, key_modifier::kShift);
    EXPECT_EQ(a->start, 1568) << "Shift: a 32-tick grid";

    // Ctrl copies; released over no lane, the copies are gone and the originals stay, deselected.
    const int before = instrument->phrases.CountItems();
    const float x3 = X(instrument, 2000);
    Gesture({{x3, y}, {x3 + 20, y}, {x3 + 20, static_cast<float>(kHeight) + 50}}, key_modifier::kControl);
    EXPECT_EQ(instrument->phrases.CountItems(), before);
    EXPECT_EQ(a->start, 1568);
    EXPECT_EQ(a->selected, 0);
    // Released over a lane, they stay.
    a->selected = 1;
    Gesture({{x3, y}, {x3 + 10, y}, {x3 + v->TicksToPixels(1024) + 2, y}}, key_modifier::kControl);
    EXPECT_EQ(instrument->phrases.CountItems(), before + 1);
    EXPECT_EQ(a->start, 1568);
}

TEST_F(SongViewGesturesTest, TheRubberBandSelectsWhatItCoversInTheTrackLanes)
{
    PhraseInstance* a = AddPhrase(instrument, 1024, 1024, "A");
    PhraseInstance* late = AddPhrase(instrument, 6144, 1024, "Late");
    PhraseInstance* b = AddPhrase(childMuted, 1024, 512, "B");
    PhraseInstance* c = AddPhrase(childSoloed, 1024, 512, "C");
    // In a lane the band is a range of ticks: a phrase that starts before it and reaches into it is in, one
    // that ends before it is not.
    PhraseInstance* across = AddPhrase(childMuted, 0, 512, "Across");
    PhraseInstance* before = AddPhrase(instrument, 0, 128, "Before");
    late->selected = 1;
    DAWView();
    const float left = X(instrument, 256);
    const float right = X(instrument, 3072);
    const float top = LaneMiddle(instrument);
    const float bottom = LaneMiddle(childMuted);
    struct
    {
        const char* name;
        PPoint from;
        PPoint to;
    } bands[] = {
        {"left to right, downwards", {left, top}, {right, bottom}},
        {"right to left, upwards", {right, bottom}, {left, top}},
    };
    for (const auto& band : bands)
    {
        SCOPED_TRACE(band.name);
        for (PhraseInstance* phrase : {a, b, c})
            phrase->selected = 0;
        late->selected = 1;
        c->selected = 1;
        const size_t heard = listener->Received().size();
        Gesture({band.from, band.to});
        EXPECT_STREQ(v->last_press_handler, "rubber band");
        EXPECT_EQ(a->selected, 1);
        EXPECT_EQ(b->selected, 1);
        EXPECT_EQ(c->selected, 0) << "below the band";
        EXPECT_EQ(late->selected, 0) << "a band replaces the selection of the lanes";
        EXPECT_EQ(across->selected, 1);
        EXPECT_EQ(before->selected, 0);
        EXPECT_LT(v->rubber_band[0], 0) << "the band is gone with the release";
        const std::vector<ReceivedMessage> received = listener->Received();
        EXPECT_TRUE(std::any_of(received.begin() + static_cast<std::ptrdiff_t>(heard), received.end(),
                                [](const ReceivedMessage& m)
                                { return m.Name() == "PhraseSelectionChanged"; }));
    }

    // A press released before the pointer moved sideways draws no band and selects nothing.
    a->selected = 0;
    Gesture({{left, top}, {left, bottom}});
    EXPECT_EQ(a->selected, 0);
}

// Outside the DAW view a lane that shows notes runs a band of its own from a press beside its phrases: it
// picks the phrases of its track that have a note under it, by the notes' rows and ticks, and draws itself
// while it runs.
TEST_F(SongViewGesturesTest, ALanesOwnBandPicksItsPhrasesByTheNotesUnderIt)
{
    PhraseInstance* a = AddPhrase(instrument, 1024, 1024, "A"); // C4 E4 G4 C5 from tick 1024
    PhraseInstance* b = AddPhrase(instrument, 3072, 1024, "B");
    PhraseEditorElement2* lane = LaneOf(instrument);
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->blockDisplay, 0);
    const float beside = X(instrument, 512);
    const float rowE = lane->RowTop(64) + 1;
    const float rowG = lane->RowTop(67) + 1;
    ASSERT_GT(rowE, rowG) << "higher notes lie higher";
    bool drawn = false;
    clock.onAdvance = [lane, &drawn, feed = clock.onAdvance](int64_t now)
    {
        feed(now);
        drawn = drawn || lane->rubberAnchorX >= 0;
    };
    struct
    {
        const char* name;
        PPoint from, to;
        int a, b;
    } bands[] = {
        {"over the rows of E and G in A's ticks", {beside, rowE}, {X(instrument, 1600), rowG}, 1, 0},
        {"over both phrases, right to left", {X(instrument, 4400), rowE}, {beside, rowG}, 1, 1},
        {"between the phrases", {X(instrument, 2100), rowE}, {X(instrument, 2900), rowG}, 0, 0},
    };
    for (const auto& band : bands)
    {
        SCOPED_TRACE(band.name);
        a->selected = b->selected = 0;
        drawn = false;
        Gesture({band.from, band.to});
        EXPECT_EQ(a->selected, band.a);
        EXPECT_EQ(b->selected, band.b);
        EXPECT_TRUE(drawn) << "the lane showed no band";
        EXPECT_LT(lane->rubberAnchorX, 0) << "the band is gone with the release";
    }
    EXPECT_TRUE(Broadcast("PhraseSelectionChanged"));
}

TEST_F(SongViewGesturesTest, TheRubberBandIsNeverSmallerThanEightPixels)
{
    DAWView();
    const float x = std::floor(X(instrument, 4096));
    const float y = std::floor(LaneMiddle(instrument));
    // Seen from inside the drag: the band after a one-pixel move.
    float band[4] = {0, 0, 0, 0};
    std::vector<std::pair<int64_t, kit_event>> steps = {{10000, Moved(x + 1, y)},
                                                        {40000, Moved(x - 2, y - 1)}};
    clock.onAdvance = [this, &band, feed = clock.onAdvance](int64_t now)
    {
        feed(now);
        if (v->rubber_band[0] >= 0) std::copy(v->rubber_band, v->rubber_band + 4, band);
    };
    steps.push_back({70000, Button(false, x - 2, y - 1)});
    Press(x, y, 0, 1, 1, std::move(steps));
    const PPoint scroll = v->RoundedScroll();
    EXPECT_FLOAT_EQ(band[0], x + scroll.x);
    EXPECT_FLOAT_EQ(band[2], band[0] - 8) << "two pixels to the left of the press: eight";
    EXPECT_FLOAT_EQ(band[3], band[1] - 8);
}

TEST_F(SongViewGesturesTest, PhrasesDraggedOutAsMIDIAreTheSelectedPhrasesOfThePressedTrack)
{
    editor.SetSong(&song);
    PhraseInstance* intro = AddPhrase(instrument, 1024, 1024, "Intro: A/B?");
    PhraseInstance* other = AddPhrase(childMuted, 0, 512, "Other");
    intro->selected = 1;
    other->selected = 1;
    const PPoint at = Middle(instrument, intro);
    Press(at.x, at.y, key_modifier::kShift | key_modifier::kControl | key_modifier::kAlt);
    EXPECT_STREQ(v->last_press_handler, "phrases MIDI drag");
    EXPECT_STREQ(v->last_feedback.String(), "Dragging MIDI Phrases");
    EXPECT_EQ(MIDIFilesLeft(), std::vector<std::string>{}) << "released in our window: the file went along";

    // As another program would take it.
    v->DragSelectedPhrasesAsMIDI(instrument);
    EXPECT_TRUE(window->IsDragOutPending());
    const std::vector<std::string> files = MIDIFilesLeft();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename().string(), "Intro_ A_B_.mid");
    EXPECT_EQ(instrument->phrases.CountItems(), 1) << "the press moved nothing";
    if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is missing";
    std::vector<std::string> notes;
    int32_t ticksPerBeat = 0;
    for (const std::string& line : mido_support::Dump(files[0], scratch.Path()))
    {
        if (line.rfind("file ", 0) == 0) ticksPerBeat = std::stoi(line.substr(line.find(' ', 5) + 1));
        if (line.rfind("note ", 0) == 0) notes.push_back(line);
    }
    ASSERT_GT(ticksPerBeat, 0);
    // The phrase's quarter notes C E G C from its start on; nothing of the other track's phrase. The last
    // one lasts to the phrase's end, where the file ends: it closes on the last tick before it.
    std::vector<std::string> expected;
    const int pitches[] = {60, 64, 67, 72};
    for (int i = 0; i < 4; ++i)
        expected.push_back("note " + std::to_string(i * ticksPerBeat) + " " +
                           std::to_string(i < 3 ? ticksPerBeat : ticksPerBeat - 1) + " " +
                           std::to_string(pitches[i]));
    ASSERT_EQ(notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i].rfind(expected[i] + " ", 0), 0u) << notes[i];
}

TEST_F(SongViewGesturesTest, ADraggedOutPhraseNameBecomesOneSafeFileName)
{
    PhraseInstance* phrase = AddPhrase(instrument, 0, 512, "");
    struct
    {
        const char* phraseName;
        int8_t selected;
        const char* file;
    } cases[] = {
        {"Intro: A/B?", 1, "Intro_ A_B_"},    {"groove.mid", 1, "groove"},        {"", 1, "phrase"},
        {"Tab\there|`x`", 1, "Tab_here__x_"}, {"Anything", 0, "Velquor-Phrases"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.phraseName);
        phrase->definition.name = c.phraseName;
        phrase->selected = c.selected;
        EXPECT_EQ(midi_file_drag::PhrasesFileName(instrument), c.file);
    }
    EXPECT_EQ(midi_file_drag::PhrasesFileName(nullptr), "Velquor-Phrases");
}

TEST_F(SongViewGesturesTest, PhrasesAreNotDraggedOutWhileTheCompositionIsBusy)
{
    editor.SetSong(&song);
    PhraseInstance* phrase = AddPhrase(instrument, 0, 1024, "Held");
    phrase->selected = 1;
    std::thread holder;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    holder = std::thread(
        [&]
        {
            song.trackLock.Lock();
            {
                std::unique_lock<std::mutex> lock(mutex);
                held = true;
                changed.notify_all();
                changed.wait(lock, [&] { return release; });
            }
            song.trackLock.Unlock();
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    v->DragSelectedPhrasesAsMIDI(instrument);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_FALSE(window->IsDragOutPending());
    EXPECT_EQ(MIDIFilesLeft(), std::vector<std::string>{}) << "no empty or stale file";
    EXPECT_STREQ(v->last_feedback.String(),
                 "The phrases could not be written as a MIDI file: the composition is busy. Try again.");
}

TEST_F(SongViewGesturesTest, TheTimelineZoomsToARangeAndASecondZoomShowsTheWholeSong)
{
    const int32_t songLength = song.GetRootFragment()->length;
    const float lane = kWidth - 6 - static_cast<float>(v->header_width) - v->idea_column_width - 40;
    struct
    {
        const char* name;
        bool animate;
    } modes[] = {{"at once", false}, {"animated", true}};
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(mode.name);
        v->pixels_per_beat = 32;
        v->SetContentScroll(PPoint{0, 0}, false);
        v->UpdateLayout(false);
        const int64_t before = clock.now;
        v->ZoomTimelineToRange(mode.animate, 1024, 3072);
        EXPECT_FLOAT_EQ(v->pixels_per_beat, lane / 8);
        EXPECT_FLOAT_EQ(v->RoundedScroll().x, std::floor(lane / 8 * 4 + 0.5f) - 20);
        EXPECT_EQ(clock.now - before, mode.animate ? 19 * 17000 : 0) << "twenty steps 17 ms apart";

        v->ZoomTimelineToRange(mode.animate, 1024, 3072);
        EXPECT_FLOAT_EQ(v->pixels_per_beat, lane / (static_cast<float>(songLength) / 256));
        EXPECT_FLOAT_EQ(v->RoundedScroll().x, 0);
        EXPECT_EQ(v->last_zoom_range[0], 0);
        EXPECT_EQ(v->last_zoom_range[1], songLength);
    }
}

TEST_F(SongViewGesturesTest, ARangeOutsideTheShownPartShowsTheWholeCompositionFirst)
{
    SongFragment* root = song.GetRootFragment();
    SongFragment* chorus = root->ChildAt(1);
    v->SetActiveViewFragment(chorus);
    v->RebuildLayout();
    const float lane = kWidth - 6 - static_cast<float>(v->header_width) - v->idea_column_width - 40;

    // Inside the chorus: scrolled from the chorus's start.
    v->ZoomTimelineToRange(false, chorus->start + 512, chorus->start + 1536);
    EXPECT_EQ(v->ActiveViewFragment(), chorus);
    EXPECT_FLOAT_EQ(v->RoundedScroll().x, std::floor(lane / 4 * 2 + 0.5f) - 20);

    v->ZoomTimelineToRange(false, 1024, 3072);
    EXPECT_EQ(v->ActiveViewFragment(), root);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, lane / 8);
}
