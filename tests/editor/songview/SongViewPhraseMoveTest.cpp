// Phrases dragged in the song view: moved on the snap grid or Shift's 32-tick grid, transposed by rows,
// carried to another lane, copied with Ctrl, each drag one undo step.
#include "SongViewMouseFixture.h"

#include "fileio/AudioFile.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/SongRenderWorker.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{
class SongViewPhraseMoveTest : public SongViewMouseTest
{
public:
    // The window x of a tick in the track's lane, in the middle of its pixel.
    float X(const Track* track, int32_t tick) const { return LaneOf(track)->XForTick(tick) + 0.5f; }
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
    int Count(const Track* track) const { return track->phrases.CountItems(); }
    // Runs work once, inside the drag's mouse loop, after the gesture's first moves have been handed on.
    void OnceAfterMoves(size_t moves, std::function<void()> work)
    {
        const std::function<void(int64_t)> feed = clock.onAdvance;
        clock.onAdvance = [this, feed, moves, work, done = false](int64_t now) mutable
        {
            feed(now);
            if (done || scriptNext < moves) return;
            done = true;
            work();
        };
    }
    // Notes written over C as chord tones, as a library phrase keeps them: they follow the chord under them.
    static void MakeChordTones(PhraseInstance& phrase)
    {
        const Scale cMajor("Major", 0, nullptr);
        BasicChord cChord = SongViewTriad(0, false, 1024);
        for (PhraseNoteList* list : {&phrase.definition.notes, &phrase.edit_notes, &phrase.rendered_notes})
            for (PhraseNoteEvent& note : list->events)
                PhraseNoteEvent::EncodePitch(pitch_encoding::kChordRelative, note.note_fixed, &cMajor,
                                             &cChord, &note.flags, &note.note_index, &note.steps, &note.semi,
                                             &note.oct);
    }
};
} // namespace

TEST_F(SongViewPhraseMoveTest, TheSnapGridOrShiftsThirtyTwoTicksPlaceTheDraggedPhrase)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    const float y = Middle(instrument, phrase).y;
    const struct
    {
        const char* label;
        int pixels;
        uint32_t modifiers;
        int32_t start;
    } rows[] = {
        {"40 ticks on the quarter grid stay put", 5, 0, 1024},
        {"40 ticks with Shift move one 32-tick step", 5, key_modifier::kShift, 1056},
        {"half a quarter and more snaps to the next", 18, 0, 1280},
    };
    for (const auto& row : rows)
    {
        phrase->start = 1024;
        v->last_undo_label = "";
        const float x = X(instrument, 1536);
        Gesture({{x, y}, {x + 10, y}, {x + static_cast<float>(row.pixels), y}}, row.modifiers);
        EXPECT_EQ(phrase->start, row.start) << row.label;
        EXPECT_EQ(v->last_undo_label, "Phrases moved") << row.label;
    }
    // A click that never becomes a drag moves nothing and records nothing.
    v->last_undo_label = "";
    Press(X(instrument, 1536), y);
    EXPECT_EQ(v->last_undo_label, "");
    EXPECT_TRUE(Broadcast("TrackContentsChanged"));
}

TEST_F(SongViewPhraseMoveTest, AnOffGridStartLandsOnTheGridAndAVidudeZazavevStays)
{
    PhraseInstance* offGrid = AddPhrase(instrument, 1000, 512);
    // The Vidude Zazavev morphs from the phrase that ends where it starts, which stays.
    AddPhrase(instrument, 2048, 512, "Source");
    PhraseInstance* fixed = AddPhrase(instrument, 2560, 512, "Vidude Zazavev");
    fixed->definition.flags |= 0x8000;
    fixed->selected = 1;
    offGrid->selected = 1;
    const float y = Middle(instrument, offGrid).y;
    const float x = X(instrument, 1280);
    Gesture({{x, y}, {x + 32, y}}); // one quarter note
    EXPECT_EQ(offGrid->start, 1280) << "the grid point nearest 1000, plus the pointer's quarter";
    EXPECT_EQ(fixed->start, 2560);
}

TEST_F(SongViewPhraseMoveTest, RowsUpTransposeAndLeavingTheLanesResetsTheTransposition)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    PhraseEditorElement2* lane = LaneOf(instrument);
    phrase->transpose_amount = 2;
    const float x = X(instrument, 1536);
    const int32_t row = lane->PitchAtY(Middle(instrument, phrase).y, true);
    ASSERT_GE(row, 0);
    const float y = lane->RowTop(row) + 1;
    const float up3 = lane->RowTop(row + 3) + 1;
    ASSERT_GT(y - up3, 2.0f) << "rows tall enough to drag";
    Gesture({{x, y}, {x, up3}});
    EXPECT_EQ(phrase->transpose_amount, 5);

    // Out of every lane (onto the timeline): the transposition goes back to 0 and the position stays.
    const segmentinfo& timeline = Band(segment_kind::SEG_TIMELINE);
    Gesture({{x, y}, {x + 32, y}, {x + 32, static_cast<float>(timeline.y + 2)}});
    EXPECT_EQ(phrase->transpose_amount, 0);
    EXPECT_EQ(phrase->start, 1280);
    EXPECT_EQ(Count(instrument), 1);
}

TEST_F(SongViewPhraseMoveTest, CtrlCopiesKeptOverALaneAndDroppedOutsideEveryLane)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    const float y = Middle(instrument, phrase).y;
    const float x = X(instrument, 1536);
    Gesture({{x, y}, {x + 64, y}}, key_modifier::kControl);
    ASSERT_EQ(Count(instrument), 2);
    EXPECT_EQ(phrase->start, 1024) << "the original stays";
    EXPECT_EQ(phrase->selected, 0);
    PhraseInstance* copy = instrument->phrases.ItemAt(1);
    EXPECT_EQ(copy->start, 1536);
    EXPECT_NE(copy->selected, 0);

    copy->selected = 0;
    phrase->selected = 1;
    const segmentinfo& timeline = Band(segment_kind::SEG_TIMELINE);
    Gesture({{x, y}, {x + 32, y}, {x + 32, static_cast<float>(timeline.y + 2)}}, key_modifier::kControl);
    EXPECT_EQ(Count(instrument), 2) << "the copy released outside every lane is gone";
}

TEST_F(SongViewPhraseMoveTest, ShiftCtrlLinksTheCopyToTheFirstUnlinkedInstanceOfTheChain)
{
    PhraseInstance* first = AddPhrase(instrument, 0, 512);
    PhraseInstance* linked = AddPhrase(instrument, 1024, 512);
    linked->source = first;
    linked->selected = 1;
    const float y = Middle(instrument, linked).y;
    const float x = X(instrument, 1280);
    Gesture({{x, y}, {x + 64, y}}, key_modifier::kControl | key_modifier::kShift);
    PhraseInstance* copy = nullptr;
    for (PhraseInstance* instance : instrument->phrases)
        if (instance->start == 1536) copy = instance;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->source, first);
}

TEST_F(SongViewPhraseMoveTest, PhrasesChangeLanesButAudioPhrasesOnlyEnterAudioLanes)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    const segmentinfo* drums = BandOf(percussion);
    ASSERT_NE(drums, nullptr);
    const float x = X(instrument, 1536);
    const float y = Middle(instrument, phrase).y;
    const float drumsY = static_cast<float>(drums->y + drums->height / 2);
    Gesture({{x, y}, {x, drumsY}});
    EXPECT_EQ(Count(instrument), 0);
    ASSERT_EQ(Count(percussion), 1);
    EXPECT_EQ(percussion->phrases.ItemAt(0), phrase);
    EXPECT_EQ(phrase->track, percussion);
    EXPECT_EQ(phrase->start, 1024);

    PhraseInstance* sound = AddPhrase(audio, 0, 1024, "Audio");
    sound->definition.flags = PhraseDef::kAudio;
    v->UpdateLayout(false);
    const segmentinfo* audioBand = BandOf(audio);
    const segmentinfo* piano = BandOf(instrument);
    const float ax = X(audio, 512);
    const float ay = static_cast<float>(audioBand->y + audioBand->height / 2);
    Gesture({{ax, ay}, {ax, static_cast<float>(piano->y + piano->height / 2)}});
    EXPECT_EQ(Count(audio), 1);
    EXPECT_EQ(Count(instrument), 0);

    // Nor does a phrase of notes enter the audio lane.
    const float px = X(percussion, 1536);
    const float py = Middle(percussion, phrase).y;
    Gesture({{px, py}, {px, ay}});
    EXPECT_EQ(Count(audio), 1);
    EXPECT_EQ(Count(percussion), 1);
}

// A folder's band shows its tracks' notes but is no lane of theirs: a rubber band over it marks none of their
// phrases.
TEST_F(SongViewPhraseMoveTest, AFoldersNoteViewTakesNoRubberBand)
{
    PhraseInstance* inside = AddPhrase(childMuted, 0, 1024);
    inside->selected = 0;
    // Closed, so that no lane of the folder's tracks stands below to take the band's marks away.
    folder->folderOpen = 0;
    v->RebuildLayout();
    const segmentinfo* folderBand = BandOf(folder);
    ASSERT_NE(folderBand, nullptr);
    ASSERT_TRUE(v->IsFolderNoteView(folderBand->piano_roll));
    window->RunFrame();
    const float top = static_cast<float>(folderBand->y + 2);
    v->SelectPhrasesInRubberBand(static_cast<float>(folderBand->x), top,
                                 static_cast<float>(folderBand->x + 400), top + 10);
    EXPECT_EQ(inside->selected, 0);
}

// The pitch rows of a drag are those of the lane as the drag found it: the lane's rows laid out again under a
// pointer that only moves sideways (the song editor's looper refitting the lane to a phrase that arrived, or
// the lane following the dragged phrase's own notes under the next chord) transpose nothing. Otherwise the
// same gesture leaves the phrase transposed by whatever the refit moved the rows, and one composition
// sounds in another octave or inversion depending on when the layout happened to run.
TEST_F(SongViewPhraseMoveTest, ASidewaysDragTransposesNothingWhileTheLaneIsLaidOutAgain)
{
    const struct
    {
        const char* label;
        int32_t autoLayout; // "disable_auto_layout_during_phrase_dragging"
        bool chordTones;
        bool phraseArrives;
    } rows[] = {
        {"a phrase with a wider range arrives mid-drag", 1, false, true},
        {"auto-zoom follows the phrase under the next chord", 0, true, false},
        {"both at once", 0, true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.label);
        while (Count(instrument) > 0)
            instrument->RemovePhrase(instrument->phrases.ItemAt(0), true, false);
        v->UpdateLayout(false);
        editor.Preferences().disable_auto_layout_during_phrase_dragging = row.autoLayout;
        PhraseInstance* phrase = AddPhrase(instrument, 0, 1024);
        if (row.chordTones) MakeChordTones(*phrase);
        instrument->MarkAllDirty(true);
        song.RenderPhrases2(true);
        v->UpdateLayout(false);
        const PPoint middle = Middle(instrument, phrase);
        if (row.phraseArrives)
            OnceAfterMoves(3,
                           [&]
                           {
                               PhraseInstance* wide = AddPhrase(instrument, 3072, 1024, "Wide");
                               wide->rendered_lowest = wide->edit_lowest = 30;
                               wide->rendered_highest = wide->edit_highest = 100;
                               v->UpdateLayout(true);
                           });
        // One bar on (from C to A minor), the pointer at one height throughout.
        Gesture({middle, {middle.x + 64, middle.y}, {middle.x + 128, middle.y}});
        EXPECT_EQ(phrase->start, 1024);
        EXPECT_EQ(phrase->transpose_amount, 0);
        if (row.chordTones)
        {
            std::vector<int> pitches;
            for (const PhraseNoteEvent& note : phrase->rendered_notes.events)
                pitches.push_back(note.note_rendered);
            EXPECT_EQ(pitches, (std::vector<int>{69, 72, 76, 81})) << "A minor's tones as C's were written";
        }
    }
}

TEST_F(SongViewPhraseMoveTest, WhileTheSongIsBusyAMoveWaitsAndACopyIsRefused)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    const float y = Middle(instrument, phrase).y;
    const float x = X(instrument, 1536);
    // A thread of no one's holds the song: every lock of it is refused until it lets go.
    constexpr uint32_t kSomeoneElse = 0xFFFFFFF0u;

    // The moves made while the song is held change nothing; those after it is free move the phrase.
    song.trackLock.SetBlockingThread(kSomeoneElse);
    int32_t startWhileBusy = -1;
    OnceAfterMoves(8,
                   [&]
                   {
                       startWhileBusy = phrase->start;
                       song.trackLock.SetBlockingThread(0);
                   });
    Gesture({{x, y}, {x + 64, y}});
    EXPECT_EQ(startWhileBusy, 1024);
    EXPECT_EQ(phrase->start, 1536);

    // A copy the held song cannot take is not made, and the user is told; nothing is recorded.
    song.trackLock.SetBlockingThread(kSomeoneElse);
    v->last_refusal = "";
    v->last_undo_label = "";
    const float middle = X(instrument, 2048);
    Gesture({{middle, y}, {middle + 64, y}}, key_modifier::kControl);
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(Count(instrument), 1);
    EXPECT_EQ(phrase->start, 1536);
    EXPECT_STREQ(v->last_refusal.String(), "The song is busy: nothing was changed.");
    EXPECT_EQ(v->last_undo_label, "");

    // Held through every step of the pointer and free at the release: the phrase lands where it was let go.
    const std::function<void(int64_t)> feed = clock.onAdvance;
    clock.onAdvance = [&](int64_t now)
    {
        feed(now);
        song.trackLock.SetBlockingThread(scriptNext < script.size() ? kSomeoneElse : 0);
    };
    const float moved = X(instrument, 2048);
    Gesture({{moved, y}, {moved + 64, y}});
    clock.onAdvance = feed;
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(phrase->start, 2048);
}

// Moves and Ctrl copies while the song's render worker renders its tracks on a thread of its own, asked
// again and again as the renderer asks while a song plays (the race-checking build runs this with the
// worker busy): every change the gestures make to the tracks is made under the song's track lock, which the
// worker takes for each pass. A move waits for the lock; a copy the busy song refused is not made.
TEST_F(SongViewPhraseMoveTest, MovesAndCopiesShareTheTracksWithTheRenderWorker)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    // The song's own incremental render, and a walk over every phrase's place and notes as the renderer
    // collects them.
    std::atomic<int64_t> seen{0};
    SongRenderWorker worker(song,
                            [&seen](Song& rendered)
                            {
                                rendered.RenderPhrases2(false);
                                int64_t sum = 0;
                                for (int t = 0; t < rendered.GetTrackCount(); ++t)
                                    for (const PhraseInstance* each : rendered.GetTrack(t)->phrases)
                                        sum += each->start + each->length +
                                               each->rendered_notes.events.CountItems();
                                seen.store(sum);
                                return true;
                            });
    std::atomic<bool> stop{false};
    std::thread renderer(
        [&]
        {
            while (!stop.load())
            {
                worker.Request();
                worker.RequestPrefetch(0, 16384);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    // The moves start once the worker is going over the tracks: a loaded machine may start its thread late.
    const auto going = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (worker.PassCount() == 0 && std::chrono::steady_clock::now() < going)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int copies = 0;
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        const int32_t start = phrase->start;
        const float y = Middle(instrument, phrase).y;
        const float x = X(instrument, start + 512);
        Gesture({{x, y}, {X(instrument, start + 512 + 256), y}});
        EXPECT_EQ(phrase->start, start + 256) << "a move waits for the worker's pass";
        v->last_refusal = "";
        const float moved = X(instrument, phrase->start + 512);
        Gesture({{moved, y}, {X(instrument, phrase->start + 512 + 2048), y}}, key_modifier::kControl);
        if (v->last_refusal.IsEmpty()) ++copies;
        // The copy is selected now; the original is the one moved next.
        for (PhraseInstance* each : instrument->phrases)
            each->selected = each == phrase ? 1 : 0;
    }
    stop.store(true);
    renderer.join();
    worker.Flush();
    EXPECT_EQ(Count(instrument), 1 + copies);
    EXPECT_EQ(phrase->start, 1024 + 6 * 256);
    EXPECT_GT(worker.PassCount(), 0u) << "the worker went over the tracks meanwhile";
    EXPECT_GT(seen.load(), 0);
}

// A moved phrase sounds once where it lands, at its release, when the editor's preview options ask for it
// ("Preview phrase for moving/transposing") and nothing plays: the view first silences what sounded before
// (here a clip started during the drag), then plays the phrase.
TEST_F(SongViewPhraseMoveTest, AMovedPhraseSoundsAtItsReleaseOnlyWhenThePreviewOptionsAskForIt)
{
    editor.SetSong(&song);
    AudioRenderer* output = editor.GetAudioRenderer();
    ASSERT_NE(output, nullptr);
    const auto clip = std::make_shared<AudioFile>(48000, 2, 48000);
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    RTSongRenderer* playing = nullptr;
    const struct
    {
        const char* label;
        int32_t enable;
        int32_t bits;
        bool songPlays;
        bool sounds;
    } rows[] = {
        {"the move's bit", 1, 8, false, true},
        {"previews off", 0, 8, false, false},
        {"the selection's bit only", 1, 1, false, false},
        {"while the song plays", 1, 8, true, false},
    };
    for (const bool daw : {false, true})
        for (const auto& r : rows)
        {
            SCOPED_TRACE(std::string(r.label) + (daw ? ", DAW view" : ""));
            if (daw != (song.dawView != 0))
            {
                ASSERT_TRUE(window->LockWindow());
                v->SetDAWView(daw);
                v->UpdateLayout(false);
                window->UnlockWindow();
            }
            if (r.songPlays)
            {
                playing = editor.PlaybackHub()->AddRenderer(new RTSongRenderer(&song, false, false), nullptr);
                playing->Play(0, 0, 4096, false, false);
            }
            editor.Options().enablePreview = r.enable;
            editor.Options().phrasePreview = r.bits;
            phrase->start = 1024;
            // The clip starts during the drag, after the press's own selection has been handled.
            OnceAfterMoves(3, [&] { output->PlayAudioClip(clip); });
            const float x = X(instrument, 1536);
            const float at = Middle(instrument, phrase).y;
            Gesture({{x, at}, {x + 64, at}});
            EXPECT_EQ(phrase->start, 1536);
            EXPECT_EQ(!output->IsPlayingAudioClip(clip.get()), r.sounds) << "what sounded before is silenced";
            output->StopAllNotes(nullptr);
            if (playing != nullptr) editor.PlaybackHub()->RemoveRenderer(playing);
            playing = nullptr;
        }
    editor.SetSong(nullptr);
}
