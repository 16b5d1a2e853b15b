// Drags over the song view's lanes: a dragged phrase or MIDI file shows on the lane under the pointer as it
// would land, moves from lane to lane with the pointer and goes when the drag leaves; in the DAW view a file
// of several tracks shows its further tracks on the lanes below. The drop places what was dropped once.
#include "SongViewDropFixture.h"

#include "model/phrase/PhraseDef.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
PhraseDef LaneDragDefinition(const char* name)
{
    PhraseDef def;
    def.name = name;
    def.length = 1024;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 1024;
    list.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    list.AddEvent(PhraseNoteEvent(512, 256, 64, 100));
    def.notes = list;
    return def;
}

} // namespace

class SongViewLaneDragPreview : public SongViewDropTest
{
public:
    // The window point over the tick of the track's lane, in the middle of its band.
    PPoint Over(const Track* track, int32_t tick) const
    {
        const segmentinfo* band = BandOf(track);
        return PPoint{LaneOf(track)->XForTick(tick) + 1, static_cast<float>(band->y + band->height / 2)};
    }
    void Hover(PPoint at, PMessage* dragged)
    {
        window->DispatchMouseMoved(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), dragged);
    }
    void Leave() { window->DispatchMouseMoved(-1, -1, nullptr); }
    // The DAW view, and the drag of a MIDI file (written to name) of these tracks' notes.
    PMessage DAWViewFileDrag(const char* name, const std::vector<std::vector<int>>& tracks)
    {
        const std::string path = scratch / name;
        WriteTextFile(path, QuarterNoteMIDIFileOfTracks(tracks));
        EXPECT_TRUE(window->LockWindow());
        v->SetDAWView(true);
        v->UpdateLayout(false);
        window->UnlockWindow();
        PMessage dragged(SongView::kDropCode);
        dragged.AddString("file", path.c_str());
        return dragged;
    }
    // The window's pixels.
    std::vector<uint32_t> Picture()
    {
        const PDrawSurface* drawn = platform.GetWindowSurface(window->GetNativeWindow());
        const auto w = static_cast<int>(kWidth);
        const auto h = static_cast<int>(kHeight);
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
        if (drawn == nullptr) return pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<size_t>(y * w + x)] = drawn->PixelAt(x, y);
        return pixels;
    }
    // The step's repaint, at most the given share of the window (0: any), then a whole repaint of the same
    // state: not one pixel differs.
    void ExpectTheStepShowsTheWholePicture(const char* step, float most)
    {
        SCOPED_TRACE(step);
        const PRect dirty = window->PendingDirtyRect();
        if (most > 0)
        {
            EXPECT_LT(dirty.Width() * dirty.Height(), kWidth * kHeight * most) << "a step repaints a part";
        }
        window->RunFrame();
        const std::vector<uint32_t> stepped = Picture();
        window->RedrawAll();
        window->RunFrame();
        const std::vector<uint32_t> whole = Picture();
        // The box around the pixels that differ.
        int differing = 0;
        const auto w = static_cast<size_t>(kWidth);
        size_t left = w, top = whole.size(), right = 0, bottom = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            if (stepped[i] != whole[i])
            {
                ++differing;
                left = std::min(left, i % w);
                right = std::max(right, i % w);
                top = std::min(top, i / w);
                bottom = std::max(bottom, i / w);
            }
        EXPECT_EQ(differing, 0) << "from " << left << ", " << top << " to " << right << ", " << bottom;
    }
};

TEST_F(SongViewLaneDragPreview, ADraggedPhraseShowsOnTheLaneUnderThePointerUntilTheDragLeaves)
{
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));

    Hover(Over(instrument, 1024), &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the phrase shows where it would land";
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 1024);
    EXPECT_STREQ(instrument->phrases.ItemAt(0)->definition.name.String(), "Riff");

    // Along the lane it follows the pointer; onto the next lane it moves there.
    Hover(Over(instrument, 2048), &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 2048);
    Hover(Over(childMuted, 2048), &dragged);
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
    EXPECT_EQ(childMuted->phrases.CountItems(), 1);
    // Not on an audio lane, and nothing is left behind when the drag goes.
    Hover(Over(audio, 2048), &dragged);
    EXPECT_EQ(audio->phrases.CountItems(), 0);
    EXPECT_EQ(childMuted->phrases.CountItems(), 0);
    Hover(Over(instrument, 1024), &dragged);
    Leave();
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
    EXPECT_EQ(v->recorded_undo_steps, 0) << "showing is no edit";

    // Dropped after hovering: the phrase lands once, as one undo step.
    Hover(Over(instrument, 1024), &dragged);
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", PPoint{Over(instrument, 1024).x + 4, Over(instrument, 1024).y});
    drop.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    Drop(drop);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 1024);
    EXPECT_EQ(v->recorded_undo_steps, 1);
    EXPECT_EQ(v->last_undo_label, "Phrase 'Riff' added to track 'Piano' @4.00");
}

// The lanes' own snap (the Phrase Editor's) is finer than the composition's, which places the drop: the
// preview follows the composition's snap as well, so the phrase lands where it showed.
TEST_F(SongViewLaneDragPreview, ADroppedPhraseLandsWhereItsPreviewShowedIt)
{
    editor.Options().snap = 512;
    editor.Options().phraseEditorSnap = 64;
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    const struct
    {
        Track* track;
        int32_t tick;
        int32_t lands;
    } cases[] = {{instrument, 1400, 1536}, {childMuted, 1150, 1024}, {childSoloed, 1900, 2048}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tick);
        const PPoint at = Over(c.track, c.tick);
        Hover(at, &dragged);
        ASSERT_EQ(c.track->phrases.CountItems(), 1);
        EXPECT_EQ(c.track->phrases.ItemAt(0)->start, c.lands) << "the preview";
        PMessage drop(FourCC("DRph"));
        drop.AddPoint("drop_point", at);
        drop.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
        Drop(drop);
        ASSERT_EQ(c.track->phrases.CountItems(), 1);
        EXPECT_EQ(c.track->phrases.ItemAt(0)->start, c.lands) << "the drop";
    }
}

TEST_F(SongViewLaneDragPreview, OverAPhraseTheDragMarksItInsteadOfShowingItself)
{
    PhraseInstance* there = AddPhrase(instrument, 0, 1024);
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    Hover(Middle(instrument, there), &dragged);
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(LaneOf(instrument)->dropTargetInstance, there);
    Leave();
    EXPECT_EQ(LaneOf(instrument)->dropTargetInstance, nullptr);
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
}

TEST_F(SongViewLaneDragPreview, InTheDAWViewAFileShowsItsFurtherTracksOnTheLanesBelow)
{
    PMessage dragged = DAWViewFileDrag("three tracks.mid", {{60, 62}, {48, 50}, {72, 74}});

    window->OnFilesEntered(dragged, Over(rhythm, 1024));
    EXPECT_EQ(Pitches(rhythm), (std::vector<int>{60, 62}));
    EXPECT_EQ(audio->phrases.CountItems(), 0);
    EXPECT_EQ(folder->phrases.CountItems(), 0);
    EXPECT_EQ(Pitches(childMuted), (std::vector<int>{48, 50}));
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{72, 74}));
    window->OnFilesMoved(Over(rhythm, 2048));
    ASSERT_EQ(childSoloed->phrases.CountItems(), 1);
    EXPECT_EQ(childSoloed->phrases.ItemAt(0)->start, 2048) << "the lanes below follow the pointer";
    window->OnFilesLeft();
    for (Track* track : {rhythm, childMuted, childSoloed})
        EXPECT_EQ(track->phrases.CountItems(), 0) << track->GetDisplayName().String();

    // Dropped after hovering: the lane asks for its import options (a file of several tracks); once they
    // close, each track's notes are there once and the lane has asked the window for one undo step.
    window->OnFilesEntered(dragged, Over(rhythm, 1024));
    PMessage drop(dragged);
    drop.AddPoint("drop_point", Over(rhythm, 1024));
    const int queued = window->CountQueued();
    window->OnFilesDropped(drop);
    PhraseEditorElement2* lane = LaneOf(rhythm);
    ASSERT_NE(lane->importLayer, 0u);
    ASSERT_TRUE(window->LockWindow());
    window->CloseLayer(lane->importLayer, true, true);
    window->UnlockWindow();
    EXPECT_EQ(Pitches(rhythm), (std::vector<int>{60, 62}));
    EXPECT_EQ(Pitches(childMuted), (std::vector<int>{48, 50}));
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{72, 74}));
    EXPECT_EQ(window->CountQueued(), queued + 1);
    EXPECT_EQ(v->recorded_undo_steps, 0) << "the view adds no step of its own";
}

// A file of more tracks than there are lanes below the drop: while it is dragged each lane shows what it
// will keep, and the drop brings the rest on new tracks below the tracks, at the same tick, in the drop's
// one undo step. Given up, the drop leaves no track behind.
TEST_F(SongViewLaneDragPreview, InTheDAWViewTheTracksNoLaneShowsComeOnNewTracks)
{
    const std::vector<std::vector<int>> file{{60, 62}, {48, 50}, {72, 74}, {36, 38}, {84, 86}};
    PMessage dragged = DAWViewFileDrag("five tracks.mid", file);
    const int tracks = song.tracks.CountItems();
    PMessage drop(dragged);
    drop.AddPoint("drop_point", Over(rhythm, 1024));

    for (const bool keep : {false, true})
    {
        SCOPED_TRACE(keep ? "kept" : "given up");
        window->OnFilesEntered(dragged, Over(rhythm, 1024));
        // Each lane shows one phrase, the whole of its track of the file: what the drop keeps there.
        const std::vector<Track*> lanes{rhythm, childMuted, childSoloed};
        for (size_t i = 0; i < lanes.size(); ++i)
        {
            ASSERT_EQ(lanes[i]->phrases.CountItems(), 1) << i;
            EXPECT_EQ(Pitches(lanes[i]), file[i]) << i;
        }
        EXPECT_EQ(song.tracks.CountItems(), tracks) << "showing makes no track";
        // The two tracks no lane takes show as a picture below the last lane, where the previews start.
        PPoint at;
        UIElement* rest = v->fLaneDrops.lane_spread_rest_layer != 0
                              ? window->GetLayerElement(v->fLaneDrops.lane_spread_rest_layer, &at, nullptr)
                              : nullptr;
        ASSERT_NE(rest, nullptr);
        ASSERT_EQ(rest->CountChildren(), 2);
        for (int i = 0; i < 2; ++i)
        {
            auto* name = dynamic_cast<UIString*>(rest->ChildAt(i)->ChildAt(1));
            ASSERT_NE(name, nullptr);
            EXPECT_NE(std::string(name->GetText().String()).find("(2 notes): a new track"),
                      std::string::npos);
        }
        EXPECT_EQ(at.x, std::round(LaneOf(rhythm)->XForTick(rhythm->phrases.ItemAt(0)->start)));
        const segmentinfo* last = BandOf(childSoloed);
        EXPECT_EQ(at.y, static_cast<float>(last->y + last->height));
        const uint32_t restLayer = v->fLaneDrops.lane_spread_rest_layer;
        const int queued = window->CountQueued();
        window->OnFilesDropped(drop);
        PhraseEditorElement2* lane = LaneOf(rhythm);
        ASSERT_NE(lane->importLayer, 0u) << "a file of several tracks asks its options";
        EXPECT_EQ(song.tracks.CountItems(), tracks) << "nothing is made while they are asked";
        EndImportOptions(lane, keep);
        EXPECT_FALSE(window->HasLayer(restLayer)) << "the picture goes with the drag";
        EXPECT_EQ(v->fLaneDrops.lane_spread_rest_layer, 0u);
        if (!keep)
        {
            EXPECT_EQ(song.tracks.CountItems(), tracks);
            for (Track* track : lanes)
                EXPECT_EQ(track->phrases.CountItems(), 0) << track->GetDisplayName().String();
            EXPECT_EQ(window->CountQueued(), queued);
            continue;
        }
        for (size_t i = 0; i < lanes.size(); ++i)
            EXPECT_EQ(Pitches(lanes[i]), file[i]) << i;
        ASSERT_EQ(song.tracks.CountItems(), tracks + 2) << "the last two tracks come on tracks of their own";
        for (int i = 0; i < 2; ++i)
        {
            Track* made = song.tracks.ItemAt(tracks + i);
            EXPECT_EQ(Pitches(made), file[3 + static_cast<size_t>(i)]) << i;
            ASSERT_EQ(made->phrases.CountItems(), 1);
            EXPECT_EQ(made->phrases.ItemAt(0)->start, rhythm->phrases.ItemAt(0)->start) << "together";
            EXPECT_NE(BandOf(made), nullptr) << "with a lane of its own";
        }
        EXPECT_EQ(window->CountQueued(), queued + 1) << "one undo step for the whole drop";
        EXPECT_EQ(v->recorded_undo_steps, 0);
    }
}

// What a lane shows joins its track under the song's lock: while a render holds the song the preview
// waits (the next move shows it), and a render walking the tracks meanwhile finds each phrase list whole.
TEST_F(SongViewLaneDragPreview, APreviewJoinsTheTrackOnlyUnderTheSongsLock)
{
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    {
        HeldOnAnotherThread render(song.trackLock);
        Hover(Over(instrument, 1024), &dragged);
        EXPECT_EQ(instrument->phrases.CountItems(), 0) << "the preview waits for the song";
        Hover(Over(instrument, 2048), &dragged);
        EXPECT_EQ(instrument->phrases.CountItems(), 0);
        render.Release();
        Hover(Over(instrument, 1024), &dragged);
        ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the next move shows it";
        EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 1024);
    }
    Leave();
    EXPECT_EQ(instrument->phrases.CountItems(), 0);

    // A render running all along: it reads the tracks' phrases under the song's lock, as the renderers do.
    std::atomic<bool> stop{false};
    std::atomic<int> most{0};
    std::atomic<int> passes{0};
    std::thread render(
        [&]
        {
            while (!stop.load())
            {
                {
                    PAutoLock lock(song.trackLock);
                    int shown = 0;
                    int64_t notes = 0;
                    for (Track* track : song.tracks)
                        for (PhraseInstance* phrase : track->phrases)
                        {
                            notes += phrase->start + phrase->length + phrase->rendered_notes.CountEvents();
                            if (phrase->definition.name == "Riff") ++shown;
                        }
                    if (notes >= 0) most.store(std::max(most.load(), shown));
                }
                ++passes;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    int shownHovers = 0;
    for (int pass = 0; pass < 20; ++pass)
        for (Track* track : {instrument, childMuted, instrument})
        {
            Hover(Over(track, 1024 + 256 * (pass % 4)), &dragged);
            shownHovers += track->phrases.CountItems();
            // The render reads what the hover left before the next one.
            for (const int seen = passes.load(); passes.load() < seen + 2;)
                std::this_thread::yield();
        }
    Leave();
    stop.store(true);
    render.join();
    EXPECT_GT(shownHovers, 0);
    EXPECT_EQ(most.load(), 1) << "one preview at a time";
    for (Track* track : song.tracks)
        EXPECT_EQ(track->phrases.CountItems(), 0) << track->GetDisplayName().String();
}

// A phrase dragged over the header column hatches the header of the track a drop there would fill; audio
// and folder headers, the lanes, other drags and the drag's end show none.
TEST_F(SongViewLaneDragPreview, APhraseOverTheHeaderColumnHatchesTheTrackItWouldFill)
{
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    const struct
    {
        const char* where;
        PPoint at;
        Track* hatched;
    } moves[] = {
        {"the instrument's header", OnHeader(instrument), instrument},
        {"the drums' header", OnHeader(percussion), percussion},
        {"the audio header", OnHeader(audio), nullptr},
        {"the folder's header", OnHeader(folder), nullptr},
        {"a lane", Over(instrument, 1024), nullptr},
        {"the rhythm's header", OnHeader(rhythm), rhythm},
    };
    for (const auto& move : moves)
    {
        Hover(move.at, &dragged);
        EXPECT_EQ(v->hovered_track, move.hatched) << move.where;
    }
    Leave();
    EXPECT_EQ(v->hovered_track, nullptr) << "the drag left";

    PMessage file(SongView::kDropCode);
    file.AddString("file", midiPath.c_str());
    // A MIDI file dropped on a header takes the track's phrases' place, so it names the track as a phrase
    // does.
    Hover(OnHeader(instrument), &file);
    EXPECT_EQ(v->hovered_track, instrument) << "a MIDI file names the track it would fill";
    Leave();
    EXPECT_EQ(v->hovered_track, nullptr);

    // Dropped there: the track is filled and the hatch goes.
    Hover(OnHeader(instrument), &dragged);
    ASSERT_EQ(v->hovered_track, instrument);
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", OnHeader(instrument));
    drop.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    Drop(drop);
    EXPECT_EQ(v->hovered_track, nullptr);
    EXPECT_GT(instrument->phrases.CountItems(), 0);
    EXPECT_EQ(v->recorded_undo_steps, 1);
}

// The picture of a dragged file's tracks that no lane below shows, as the window draws it below the lanes.
TEST_F(SongViewLaneDragPreview, TheTracksNoLaneShowsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    PMessage dragged = DAWViewFileDrag("five tracks.mid", {{60, 62}, {48, 50}, {72, 74}, {36, 38}, {84, 86}});
    window->OnFilesEntered(dragged, Over(rhythm, 1024));
    PPoint at;
    ASSERT_NE(window->GetLayerElement(v->fLaneDrops.lane_spread_rest_layer, &at, nullptr), nullptr);
    window->RedrawAll();
    window->RunFrame();
    const PDrawSurface* drawn = platform.GetWindowSurface(window->GetNativeWindow());
    ASSERT_NE(drawn, nullptr);
    const int top = std::max(0, static_cast<int>(at.y) - 20);
    const int width = 760;
    const int height = 80;
    PDrawSurface cut;
    cut.InitFromRect(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            cut.Pixels()[y * width + x] = drawn->PixelAt(x, top + y);
    EXPECT_TRUE(MatchesGolden(cut, "songview_lane_spread_rest"));
    window->OnFilesLeft();
    EXPECT_EQ(v->fLaneDrops.lane_spread_rest_layer, 0u);
}

// A preview step repaints only what it changed: the old and the new place of the preview on every band that
// shows its track, and the lane it left or entered whole. After each step of a drag the
// window's pixels are those of a whole repaint of the same state.
TEST_F(SongViewLaneDragPreview, APreviewStepRepaintsWhatItChangedAndShowsWhatAWholeRepaintShows)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    // A step along a lane repaints a few columns of it; onto or off a lane, that lane and the next.
    constexpr float kAlong = 1.0f / 8;
    constexpr float kAcross = 1.0f / 3;
    PhraseInstance* there = AddPhrase(childSoloed, 2048, 1024);
    AddPhrase(instrument, 4096, 1024);
    v->RebuildLayout();
    window->RedrawAll();
    window->RunFrame();
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    const PPoint start = Over(instrument, 1024);
    Hover(start, &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    ExpectTheStepShowsTheWholePicture("onto a lane", kAcross);
    Hover(Over(instrument, 1280), &dragged);
    ExpectTheStepShowsTheWholePicture("along the lane", kAlong);
    Hover(PPoint{Over(instrument, 2048).x, start.y - 12}, &dragged);
    ExpectTheStepShowsTheWholePicture("along the lane and a row up", kAlong);
    Hover(PPoint{Over(instrument, 3072).x, start.y + 10}, &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    ExpectTheStepShowsTheWholePicture("against the next phrase", kAlong);
    Hover(Over(childMuted, 1024), &dragged);
    ASSERT_EQ(childMuted->phrases.CountItems(), 1);
    // The lanes are far apart: the window repaints the box around both.
    ExpectTheStepShowsTheWholePicture("to a lane further down", 0);
    Hover(Middle(childSoloed, there), &dragged);
    ASSERT_EQ(LaneOf(childSoloed)->dropTargetInstance, there);
    ExpectTheStepShowsTheWholePicture("over a phrase, which is marked", kAcross);
    Hover(Over(childSoloed, 256), &dragged);
    ExpectTheStepShowsTheWholePicture("beside it", kAlong);
    const segmentinfo* folderBand = BandOf(folder);
    ASSERT_NE(folderBand, nullptr);
    Hover(PPoint{start.x, static_cast<float>(folderBand->y + folderBand->height / 2)}, &dragged);
    EXPECT_EQ(childSoloed->phrases.CountItems(), 1);
    ExpectTheStepShowsTheWholePicture("onto the folder's lane", kAcross);
    Hover(Over(instrument, 1536), &dragged);
    ExpectTheStepShowsTheWholePicture("back to the first lane", kAcross);
    Leave();
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
    ExpectTheStepShowsTheWholePicture("out of the view", kAcross);
    Hover(Over(instrument, 2048), &dragged);
    ExpectTheStepShowsTheWholePicture("and back", kAcross);
    Hover(Over(instrument, 1024), &dragged);
    ExpectTheStepShowsTheWholePicture("along once more", kAlong);
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", PPoint{Over(instrument, 1024).x + 4, Over(instrument, 1024).y});
    drop.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    Drop(drop);
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    ExpectTheStepShowsTheWholePicture("the drop", 0);
}

// A dragged MIDI file's preview moves as a phrase's does; in the DAW view its further tracks move on the
// lanes below and the tracks no lane shows go with the pointer as a picture. Each step shows what a whole
// repaint shows.
TEST_F(SongViewLaneDragPreview, ADraggedFileShowsWhatAWholeRepaintShowsAtEachStep)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    PMessage file(SongView::kDropCode);
    file.AddString("file", midiPath.c_str());
    window->RedrawAll();
    window->RunFrame();
    window->OnFilesEntered(file, Over(instrument, 1024));
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    ExpectTheStepShowsTheWholePicture("a file onto a lane", 1.0f / 3);
    for (const int32_t tick : {1536, 2048})
    {
        window->OnFilesMoved(Over(instrument, tick));
        ASSERT_EQ(instrument->phrases.ItemAt(0)->start, tick);
        ExpectTheStepShowsTheWholePicture("a file along the lane", 1.0f / 8);
    }
    window->OnFilesMoved(Over(percussion, 1024));
    ExpectTheStepShowsTheWholePicture("a file to the next lane", 1.0f / 3);
    window->OnFilesLeft();
    EXPECT_EQ(percussion->phrases.CountItems(), 0);
    ExpectTheStepShowsTheWholePicture("a file out of the view", 1.0f / 3);

    PMessage dragged = DAWViewFileDrag("five tracks.mid", {{60, 62}, {48, 50}, {72, 74}, {36, 38}, {84, 86}});
    window->RedrawAll();
    window->RunFrame();
    window->OnFilesEntered(dragged, Over(rhythm, 1024));
    ASSERT_EQ(childSoloed->phrases.CountItems(), 1);
    ExpectTheStepShowsTheWholePicture("onto a lane", 0);
    for (const int32_t tick : {1536, 2048, 1024})
    {
        window->OnFilesMoved(Over(rhythm, tick));
        ASSERT_EQ(childSoloed->phrases.ItemAt(0)->start, tick);
        ExpectTheStepShowsTheWholePicture("along the lane", 0);
    }
    window->OnFilesMoved(Over(childMuted, 1024));
    ExpectTheStepShowsTheWholePicture("to the next lane", 0);
    window->OnFilesLeft();
    EXPECT_EQ(rhythm->phrases.CountItems(), 0);
    ExpectTheStepShowsTheWholePicture("out of the view", 0);
}

// The DAW view's lanes repaint what a phrase's step changed too. A rhythm lane repeats its patterns up to
// its next phrase, so a preview there changes the lane up to that phrase (or to the lane's end).
TEST_F(SongViewLaneDragPreview, InTheDAWViewAPhraseStepRepaintsWhatItChanged)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    PhraseInstance* there = AddPhrase(childSoloed, 2048, 1024);
    AddPhrase(instrument, 4096, 1024);
    AddPhrase(rhythm, 0, 512);
    AddPhrase(rhythm, 5120, 512);
    ASSERT_TRUE(window->LockWindow());
    v->SetDAWView(true);
    v->UpdateLayout(false);
    window->UnlockWindow();
    window->RedrawAll();
    window->RunFrame();
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    // Along a lane a step repaints a few columns of it; onto or off a lane, that lane and the next.
    constexpr float kAlong = 1.0f / 8;
    constexpr float kAcross = 1.0f / 3;
    const struct
    {
        const char* step;
        PPoint at; // (-1, -1): out of the view
        float most;
    } steps[] = {
        {"onto a lane", Over(instrument, 1024), kAcross},
        {"along the lane", Over(instrument, 1280), kAlong},
        {"along the lane and a row up", PPoint{Over(instrument, 2048).x, Over(instrument, 0).y - 12}, kAlong},
        {"against the next phrase", Over(instrument, 3072), kAlong},
        {"to the next lane", Over(percussion, 3072), kAcross},
        {"to a lane further down", Over(childMuted, 1024), 0},
        {"over a phrase, which is marked", Middle(childSoloed, there), kAcross},
        {"beside it", Over(childSoloed, 256), kAlong},
        {"onto the folder's lane", Over(folder, 1024), kAcross},
        {"onto the rhythm lane, between its patterns", Over(rhythm, 2048), kAcross},
        {"along it", Over(rhythm, 2560), 0},
        {"past its last pattern", Over(rhythm, 6144), 0},
        {"out of the view", PPoint{-1, -1}, 0},
        {"back", Over(instrument, 2048), kAcross},
    };
    for (const auto& step : steps)
    {
        if (step.at.x < 0)
            Leave();
        else
            Hover(step.at, &dragged);
        ExpectTheStepShowsTheWholePicture(step.step, step.most);
    }
    EXPECT_EQ(rhythm->phrases.CountItems(), 2) << "the preview left the rhythm lane";
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    Leave();
    ExpectTheStepShowsTheWholePicture("out of the view again", kAcross);
}

// The line-by-line view's note displays show a dragged phrase as well (on their first track), and a step
// repaints what the preview changed on them.
TEST_F(SongViewLaneDragPreview, OverTheLineByLineViewsNoteDisplaysAStepRepaintsWhatItChanged)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    AddPhrase(instrument, 512, 512);
    context->songview_pe_height = 4;
    context->songview_chordsbar_height = 0;
    v->SetEditingMode(5);
    window->RunFrame();
    ASSERT_GE(v->fitted_editors.CountItems(), 2);
    window->RedrawAll();
    window->RunFrame();
    PhraseEditorElement2* first = v->fitted_editors.ItemAt(0);
    PhraseEditorElement2* second = v->fitted_editors.ItemAt(1);
    ASSERT_EQ(first->tracks.ItemAt(0), instrument);
    const auto over = [](const PhraseEditorElement2* notes, int32_t tick)
    {
        const PRect frame = notes->GetFrame();
        return PPoint{notes->XForTick(tick) + 1, (frame.top + frame.bottom) / 2};
    };
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    const int32_t secondStart = second->viewStartTick;
    const struct
    {
        const char* step;
        PPoint at;     // (-1, -1): out of the view
        int32_t lands; // where the preview starts; -1: none shown
    } steps[] = {
        {"onto a line", over(first, 1024), 1024},
        {"along it", over(first, 1280), 1280},
        {"over its phrase, which is marked", over(first, 640), -1},
        {"to the next line", over(second, secondStart + 256), secondStart + 256},
        {"along that one", over(second, secondStart + 512), secondStart + 512},
        {"out of the view", PPoint{-1, -1}, -1},
        {"back", over(first, 1024), 1024},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.step);
        if (step.at.x < 0)
            Leave();
        else
            Hover(step.at, &dragged);
        const PhraseInstance* shown = nullptr;
        for (const PhraseInstance* phrase : instrument->phrases)
            if (phrase->definition.name == "Riff") shown = phrase;
        // At the pointer, a pixel's ticks either side.
        EXPECT_NEAR(shown != nullptr ? shown->start : -1, step.lands, step.lands < 0 ? 0 : 8);
        // The window repaints the box around the displays a step touched.
        ExpectTheStepShowsTheWholePicture(step.step, 2.0f / 3);
    }
    Leave();
    EXPECT_EQ(instrument->phrases.CountItems(), 1) << "nothing stays once the drag leaves";
}

// A note display's preview is a phrase of its track while the drag lasts: when the rows are built again
// under the drag (the song changed), or the window closes, it goes with its display.
TEST_F(SongViewLaneDragPreview, ANoteDisplaysPreviewGoesWithTheDisplay)
{
    AddPhrase(instrument, 512, 512);
    context->songview_pe_height = 4;
    context->songview_chordsbar_height = 0;
    v->SetEditingMode(5);
    window->RunFrame();
    ASSERT_GE(v->fitted_editors.CountItems(), 1);
    const auto overFirst = [this]
    {
        const PhraseEditorElement2* notes = v->fitted_editors.ItemAt(0);
        const PRect frame = notes->GetFrame();
        return PPoint{notes->XForTick(1024) + 1, (frame.top + frame.bottom) / 2};
    };
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    Hover(overFirst(), &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    v->fStructureView.RegenerateSongView();
    window->RunFrame();
    EXPECT_EQ(instrument->phrases.CountItems(), 1) << "the rows built again";
    Hover(overFirst(), &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 2) << "the new display shows it";
    window->Quit();
    window = nullptr;
    EXPECT_EQ(instrument->phrases.CountItems(), 1) << "the window closed";
}

// The window closes while a phrase is dragged over a lane: the preview goes with the view, which paints
// nothing more into the window being torn down.
TEST_F(SongViewLaneDragPreview, AWindowClosedUnderADragLeavesNoPreviewInTheSong)
{
    const PhraseDef riff = LaneDragDefinition("Riff");
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", const_cast<PhraseDef*>(&riff));
    ASSERT_TRUE(window->LockWindow());
    v->SetDAWView(true);
    v->UpdateLayout(false);
    window->UnlockWindow();
    Hover(Over(instrument, 1024), &dragged);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    window->Quit();
    window = nullptr;
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
}
