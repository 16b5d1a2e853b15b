// Chords dragged over the master track: the floating picture of where they would land (at the pointer with
// their own lengths, or on the chord slots with Ctrl held or when the drag asks for it), the "Hold down
// Ctrl" hint of the first drag, and the drop of what the picture showed, read back from the song. Chords
// dragged along the master track with Alt swap places with the ones they replace.
#include "SongViewDropFixture.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIString.h"

#include <cmath>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace
{
// A chord slot as the tests compare it: start, length and root.
using master_slot = std::tuple<int32_t, int32_t, int>;

// The fixture's master track: C Am F C# (1024 ticks each), then G C Dm G (896 each) in 7/8.
const std::vector<master_slot> kDragFixtureSlots{{0, 1024, 0},    {1024, 1024, 9}, {2048, 1024, 5},
                                                 {3072, 1024, 1}, {4096, 896, 7},  {4992, 896, 0},
                                                 {5888, 896, 2},  {6784, 896, 7}};

// The fixture's slots, some of them with other roots: (slot index, root).
std::vector<master_slot> FixtureSlotsWithRoots(const std::vector<std::pair<size_t, int>>& roots)
{
    std::vector<master_slot> slots = kDragFixtureSlots;
    for (const auto& [index, root] : roots)
        std::get<2>(slots[index]) = root;
    return slots;
}

// G and C of the chorus dropped with Ctrl and Alt on the first slot: they change places with C and Am.
const std::vector<master_slot> kSwappedSlotBySlot = FixtureSlotsWithRoots({{0, 7}, {1, 0}, {4, 0}, {5, 9}});
} // namespace

class SongViewMasterTrackDrag : public SongViewChordDropTest
{
public:
    void SetUp() override
    {
        SongViewChordDropTest::SetUp();
        progression.SetName("Short");
        progression.InsertChord(SongViewTriad(2, true, 256), -1);
        progression.InsertChord(SongViewTriad(7, false, 256), -1);
        progression.InsertChord(SongViewTriad(0, false, 512), -1);
    }

    // The window point of the tick on the master track's row, halfway down; the ticks the tests use fall on
    // whole pixels (a multiple of 8 at 32 pixels a beat), so the view takes that very tick.
    PPoint OnMaster(int32_t tick) const
    {
        const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
        return PPoint{static_cast<float>(master.x + 6) + Pixels(tick - master.start),
                      static_cast<float>(master.y + master.height / 2)};
    }
    void Hover(PPoint at, PMessage* dragged, uint32_t modifiers = 0)
    {
        platform.SetModifiers(modifiers);
        window->DispatchMouseMoved(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), dragged);
        platform.SetModifiers(0);
    }
    PMessage ProgressionDrag(bool force = false, ChordProgression* dragged = nullptr)
    {
        PMessage drag(FourCC("DRpr"));
        drag.AddPointer("chordprogression", dragged != nullptr ? dragged : &progression);
        if (force) drag.AddBool("force_keep_harmonic_rhythm", true);
        return drag;
    }
    PMessage FileDrag(const std::string& path)
    {
        PMessage drag(SongView::kDropCode);
        drag.AddString("file", path.c_str());
        return drag;
    }
    // The drop of a progression at the window point, as the editor hands it to the view.
    void DropProgression(PMessage drag, PPoint at, uint32_t modifiers = 0)
    {
        drag.AddPoint("drop_point", at);
        platform.SetModifiers(modifiers);
        Drop(drag);
        platform.SetModifiers(0);
    }
    void DropFileWith(const std::string& path, PPoint at, uint32_t modifiers)
    {
        platform.SetModifiers(modifiers);
        DropFile(path, at);
        platform.SetModifiers(0);
    }

    // The picture as shown: where its layer stands, how opaque, its blocks' widths and chord names.
    struct picture
    {
        bool shown = false;
        PPoint at;
        float opacity = 0;
        std::vector<float> widths;
        std::vector<std::string> names;
    };
    picture Shown()
    {
        picture seen;
        const uint32_t id = v->fMasterChordDrops.midi_drag_state.drag_layer_id;
        UIElement* image = id != 0 ? window->GetLayerElement(id, &seen.at, &seen.opacity) : nullptr;
        if (image == nullptr) return seen;
        seen.shown = true;
        for (int i = 0; i < image->CountChildren(); ++i)
        {
            UIElement* block = image->ChildAt(i);
            seen.widths.push_back(block->GetFrame().Width());
            auto* label = block->CountChildren() > 0 ? dynamic_cast<UIString*>(block->ChildAt(0)) : nullptr;
            seen.names.emplace_back(label != nullptr ? label->GetText().String() : "");
        }
        return seen;
    }
    float Pixels(int32_t ticks) const
    {
        return std::floor(static_cast<float>(ticks) * v->pixels_per_beat / 256.0f + 0.5f);
    }
    // Where the picture's left edge stands for a drop at the tick.
    float XOf(int32_t tick) const { return OnMaster(tick).x; }

    std::vector<master_slot> MasterSlots()
    {
        std::vector<master_slot> slots;
        for (const BasicChord& chord : MasterChordsAsNotes())
            slots.emplace_back(chord.start, chord.length, chord.root % 12);
        return slots;
    }
    // The fixture's structure again, the view following it.
    void RebuildFixtureStructure()
    {
        ASSERT_TRUE(window->LockWindow());
        song.rootFragment->DeleteChildren();
        BuildStructure();
        v->RebuildLayout();
        window->UnlockWindow();
    }
    // Selects the master track's slots first to last, presses the first one and drags them to the window
    // point, where they are let go; the keys are held throughout.
    void DragSelectedChords(int first, int last, PPoint to, uint32_t modifiers)
    {
        const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
        for (int i = first; i <= last; ++i)
            (*master.phrases)[static_cast<size_t>(i)].fragment->selected = true;
        const segmentphrase& cell = (*master.phrases)[static_cast<size_t>(first)];
        Drag(static_cast<float>(cell.x + 30), static_cast<float>(cell.y + 10), to.x, to.y, modifiers);
        ASSERT_STREQ(v->last_press_handler, "chord drag");
    }
    uint32_t HintLayer() const
    {
        return v->fMasterChordDrops.drag_hint_layer != 0 &&
                       window->HasLayer(v->fMasterChordDrops.drag_hint_layer)
                   ? v->fMasterChordDrops.drag_hint_layer
                   : 0;
    }
    // The window as drawn, from the top of the master track's row down to the first track's middle.
    PDrawSurface MasterTrackPicture()
    {
        window->RedrawAll();
        window->RunFrame();
        const PDrawSurface* drawn = platform.GetWindowSurface(window->GetNativeWindow());
        const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
        const int top = std::max(0, master.y - 40);
        const int height = master.height + 60;
        const int width = 760;
        PDrawSurface cut;
        cut.InitFromRect(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                cut.Pixels()[y * width + x] = drawn != nullptr ? drawn->PixelAt(x, top + y) : 0;
        return cut;
    }

    ChordProgression progression;
};

// Free, the picture follows the pointer with the chords' own lengths; with Ctrl it stands on the slot under
// the pointer in the slots' lengths, moves only within that slot and is built again in the next one.
// Letting Ctrl go puts it back at the pointer, a little more transparent.
TEST_F(SongViewMasterTrackDrag, ThePictureFollowsThePointerOrTheSlotsAsCtrlSays)
{
    PMessage drag = ProgressionDrag();
    Hover(OnMaster(1500), &drag);
    ASSERT_TRUE(v->IsMasterTrackDragActive());
    picture free = Shown();
    ASSERT_TRUE(free.shown);
    EXPECT_EQ(free.at.x, XOf(1500));
    EXPECT_EQ(free.at.y, static_cast<float>(Band(segment_kind::SEG_MASTER_TRACK).y));
    EXPECT_EQ(free.widths, (std::vector<float>{Pixels(256), Pixels(256), Pixels(512)}));
    EXPECT_EQ(free.names.size(), 3u);
    EXPECT_FLOAT_EQ(free.opacity, 0.9f);
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_keep_rhythm, 0);

    const uint32_t freeLayer = v->fMasterChordDrops.midi_drag_state.drag_layer_id;
    Hover(OnMaster(1600), &drag);
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_layer_id, freeLayer) << "moved, not built again";
    EXPECT_EQ(Shown().at.x, XOf(1600));

    // Ctrl: on the second slot (1024 to 2048), then the third and the fourth, each 1024 long.
    Hover(OnMaster(1700), &drag, key_modifier::kControl);
    picture kept = Shown();
    EXPECT_EQ(kept.at.x, XOf(1024));
    EXPECT_EQ(kept.widths, (std::vector<float>{Pixels(1024), Pixels(1024), Pixels(1024)}));
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_keep_rhythm, 1);
    const uint32_t slotLayer = v->fMasterChordDrops.midi_drag_state.drag_layer_id;
    Hover(OnMaster(1900), &drag, key_modifier::kControl);
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_layer_id, slotLayer)
        << "within the slot it only stands there";
    EXPECT_EQ(Shown().at.x, XOf(1024));
    // Across the part's end the last chord takes the first 7/8 slot's length.
    Hover(OnMaster(3100), &drag, key_modifier::kControl);
    EXPECT_NE(v->fMasterChordDrops.midi_drag_state.drag_layer_id, slotLayer)
        << "built again in the next slot";
    kept = Shown();
    EXPECT_EQ(kept.at.x, XOf(3072));
    EXPECT_EQ(kept.widths, (std::vector<float>{Pixels(1024), Pixels(896), Pixels(896)}));

    Hover(OnMaster(3300), &drag);
    picture again = Shown();
    EXPECT_EQ(again.at.x, XOf(3300));
    EXPECT_EQ(again.widths, free.widths);
    EXPECT_FLOAT_EQ(again.opacity, 0.8f);
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_keep_rhythm, 0);

    // Off the master track the picture goes; nothing was changed by showing it.
    const uint32_t last = v->fMasterChordDrops.midi_drag_state.drag_layer_id;
    Hover(At(*BandOf(instrument), 1024), &drag);
    EXPECT_FALSE(v->IsMasterTrackDragActive());
    EXPECT_FALSE(window->HasLayer(last));
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_layer_id, 0u);
    EXPECT_EQ(MasterSlots(), kDragFixtureSlots);
    EXPECT_EQ(v->recorded_undo_steps, 0);
}

TEST_F(SongViewMasterTrackDrag, ADragThatAsksToKeepTheRhythmStaysOnTheSlotsWithoutCtrl)
{
    PMessage drag = ProgressionDrag(true);
    Hover(OnMaster(4200), &drag);
    EXPECT_EQ(Shown().at.x, XOf(4096));
    EXPECT_EQ(Shown().widths, (std::vector<float>{Pixels(896), Pixels(896), Pixels(896)}));
    for (const uint32_t modifiers : {uint32_t{key_modifier::kControl}, uint32_t{0}})
    {
        Hover(OnMaster(5000), &drag, modifiers);
        EXPECT_EQ(Shown().at.x, XOf(4992)) << modifiers;
        EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_keep_rhythm, 1);
    }
    Hover(OnMaster(7600), &drag);
    EXPECT_EQ(Shown().at.x, XOf(6784));
    EXPECT_EQ(Shown().widths, (std::vector<float>{Pixels(896), Pixels(256), Pixels(512)}))
        << "after the last slot the chords keep their own lengths";
}

// The drop lands what the picture showed, where it stood: free at the pointer with the chords' own lengths,
// or on the slots with Ctrl; one undo step each, and the picture goes.
TEST_F(SongViewMasterTrackDrag, TheDropLandsWhatThePictureShowed)
{
    PMessage drag = ProgressionDrag();
    Hover(OnMaster(1024), &drag);
    DropProgression(ProgressionDrag(), OnMaster(1024));
    EXPECT_EQ(v->last_drop_error, "");
    const std::vector<master_slot> placed = MasterSlots();
    ASSERT_GE(placed.size(), 5u);
    EXPECT_EQ(std::vector<master_slot>(placed.begin(), placed.begin() + 5),
              (std::vector<master_slot>{
                  {0, 1024, 0}, {1024, 256, 2}, {1280, 256, 7}, {1536, 512, 0}, {2048, 1024, 5}}))
        << "the chords come in at the pointer with their own lengths, not as the line's progression";
    EXPECT_EQ(v->recorded_undo_steps, 1);
    EXPECT_EQ(v->last_undo_label, "Chords were dropped on the master track");
    EXPECT_FALSE(v->IsMasterTrackDragActive());
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_layer_id, 0u);
    EXPECT_EQ(v->timeline_position.load(), 2048) << "the cursor stands after the dropped chords";

    Hover(OnMaster(4200), &drag, key_modifier::kControl);
    DropProgression(ProgressionDrag(), OnMaster(4200), key_modifier::kControl);
    const std::vector<master_slot> kept = MasterSlots();
    ASSERT_EQ(kept.size(), placed.size());
    EXPECT_EQ(std::vector<master_slot>(kept.end() - 4, kept.end()),
              (std::vector<master_slot>{{4096, 896, 2}, {4992, 896, 7}, {5888, 896, 0}, {6784, 896, 7}}))
        << "the slots keep their places and lengths";
    EXPECT_EQ(v->recorded_undo_steps, 2);
}

// The window hands the view a progression it shows: the chords land where the picture stood, even let go
// just outside the view, where no element takes a drop.
TEST_F(SongViewMasterTrackDrag, ThroughTheWindowTheChordsLandWhereThePictureStoodWhateverThePoint)
{
    PMessage drag = ProgressionDrag();
    Hover(OnMaster(1024), &drag);
    PMessage drop = ProgressionDrag();
    drop.AddPoint("drop_point", PPoint{kWidth + 20, kHeight + 20});
    DropThroughTheWindow(drop);
    const std::vector<master_slot> placed = MasterSlots();
    ASSERT_GE(placed.size(), 5u);
    EXPECT_EQ(std::vector<master_slot>(placed.begin(), placed.begin() + 5),
              (std::vector<master_slot>{
                  {0, 1024, 0}, {1024, 256, 2}, {1280, 256, 7}, {1536, 512, 0}, {2048, 1024, 5}}));
    EXPECT_EQ(v->recorded_undo_steps, 1);
    EXPECT_FALSE(v->IsMasterTrackDragActive());
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_layer_id, 0u) << "the picture went with the drop";
}

// A progression dropped without a drag before it (no picture) still fills the line under a chord slot.
TEST_F(SongViewMasterTrackDrag, WithoutAPictureADroppedProgressionFillsTheLine)
{
    DropProgression(ProgressionDrag(), OnMaster(1024));
    EXPECT_TRUE(v->last_undo_label.StartsWith("Progression set to 'Short' in '/"))
        << v->last_undo_label.String();
}

// The hint comes with the first drag of the view's context only, above the picture, and goes by itself
// after five seconds by the window's clock.
TEST_F(SongViewMasterTrackDrag, TheCtrlHintComesOnceAndGoesByItself)
{
    int64_t now = 1'000'000;
    window->SetTickClock([&now] { return now; }, true);
    PMessage drag = ProgressionDrag();
    Hover(OnMaster(1500), &drag);
    const uint32_t hint = HintLayer();
    ASSERT_NE(hint, 0u);
    UIElement* bubble = window->GetLayerElement(hint, nullptr, nullptr);
    ASSERT_NE(bubble, nullptr);
    std::string text;
    bubble->FindIf(
        [&](UIElement* e)
        {
            if (auto* label = dynamic_cast<UIString*>(e)) text = label->GetText().String();
            return false;
        });
    EXPECT_EQ(text, "Hold down Ctrl to preserve the harmonic\nrhythm of the master track!");
    EXPECT_EQ(context->GetStateInt32("holdownctrlmsg", 0), 1);

    now += 4'000'000;
    window->RunTick();
    EXPECT_NE(HintLayer(), 0u) << "still there after four seconds";
    now += 1'100'000;
    window->RunTick();
    EXPECT_EQ(HintLayer(), 0u) << "gone after five";

    Hover(At(*BandOf(instrument), 1024), &drag);
    Hover(OnMaster(2500), &drag);
    EXPECT_TRUE(Shown().shown);
    EXPECT_EQ(HintLayer(), 0u) << "a later drag shows no hint";
}

// MIDI and MusicXML files dragged over the master track from another program: the picture of their
// chords, and the drop of them. A file of drums alone, or one that cannot be read, shows nothing and its
// drop changes nothing.
TEST_F(SongViewMasterTrackDrag, ChordFilesShowTheirChordsAndLandAsShown)
{
    const std::string chords = scratch / "block chords.mid";
    WriteTextFile(chords, MIDIFileOfBlockChords({{60, 64, 67}, {55, 59, 62}}, 0));
    // Through the window's file drag, as a file manager's drag comes in.
    window->OnFilesEntered(FileDrag(chords), OnMaster(1100));
    picture free = Shown();
    ASSERT_TRUE(free.shown);
    EXPECT_EQ(free.at.x, XOf(1100));
    EXPECT_EQ(free.widths, (std::vector<float>{Pixels(1024), Pixels(1024)}));
    EXPECT_EQ(free.names.size(), 2u);
    platform.SetModifiers(key_modifier::kControl);
    window->OnFilesMoved(OnMaster(4200));
    EXPECT_EQ(Shown().at.x, XOf(4096));
    EXPECT_EQ(Shown().widths, (std::vector<float>{Pixels(896), Pixels(896)}));
    PMessage drop = FileDrag(chords);
    drop.AddPoint("drop_point", OnMaster(4200));
    window->OnFilesDropped(drop);
    platform.SetModifiers(0);
    EXPECT_EQ(v->last_drop_error, "");
    const std::vector<master_slot> expected = FixtureSlotsWithRoots({{4, 0}, {5, 7}});
    EXPECT_EQ(MasterSlots(), expected) << "C and G on the first two 7/8 slots";
    EXPECT_EQ(v->recorded_undo_steps, 1);
    EXPECT_FALSE(v->IsMasterTrackDragActive());
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_import, nullptr) << "the import goes with the drag";

    const std::string drums = scratch / "drums.mid";
    WriteTextFile(drums, MIDIFileOfBlockChords({{36, 42}, {38, 42}}, 9));
    const std::string empty = scratch / "empty.mid";
    WriteTextFile(empty, "");
    const std::string folder = scratch / "folder.musicxml";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string fifo = scratch / "fifo.mid";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = scratch / "huge.mid";
    ASSERT_TRUE(WriteSparseDropFile(huge, "MThd"));
    const struct
    {
        const char* label;
        std::string path;
        const char* reason;
    } refused[] = {
        {"drums alone", drums, "The file holds no chords: nothing was changed."},
        {"an empty file", empty, "The file is empty."},
        {"a directory", folder, "Not a drop target."},
        {"a named pipe", fifo, "Not a drop target."},
        {"a sparse 2 GB file", huge, "Not a drop target."},
    };
    for (const auto& file : refused)
    {
        SCOPED_TRACE(file.label);
        PMessage dragged = FileDrag(file.path);
        Hover(OnMaster(1024), &dragged);
        Hover(OnMaster(1100), &dragged, key_modifier::kControl);
        EXPECT_FALSE(Shown().shown);
        EXPECT_FALSE(v->IsMasterTrackDragActive());
        v->last_drop_error = "";
        DropFileWith(file.path, OnMaster(1100), key_modifier::kControl);
        EXPECT_EQ(v->last_drop_error, file.reason);
        EXPECT_EQ(MasterSlots(), expected);
        EXPECT_EQ(v->recorded_undo_steps, 1);
        Hover(PPoint{-1, -1}, nullptr);
    }
}

TEST_F(SongViewMasterTrackDrag, AMusicXMLFileShowsItsChordSymbols)
{
    const std::string score = scratch / "symbols.musicxml";
    WriteTextFile(score, "<?xml version=\"1.0\"?>\n<score-partwise><part id=\"P1\"><measure number=\"1\">"
                         "<attributes><divisions>1</divisions></attributes>"
                         "<harmony><root><root-step>D</root-step></root><kind>minor</kind></harmony>"
                         "<note><duration>2</duration></note>"
                         "<harmony><root><root-step>G</root-step></root><kind>major</kind></harmony>"
                         "<note><duration>2</duration></note></measure></part></score-partwise>");
    PMessage drag = FileDrag(score);
    Hover(OnMaster(2560), &drag);
    EXPECT_EQ(Shown().at.x, XOf(2560));
    EXPECT_EQ(Shown().widths, (std::vector<float>{Pixels(512), Pixels(512)}));
    DropFileWith(score, OnMaster(2560), 0);
    EXPECT_EQ(v->last_drop_error, "");
    const std::vector<master_slot> placed = MasterSlots();
    ASSERT_GE(placed.size(), 6u);
    EXPECT_EQ(std::vector<master_slot>(placed.begin() + 2, placed.begin() + 6),
              (std::vector<master_slot>{{2048, 512, 5}, {2560, 512, 2}, {3072, 512, 7}, {3584, 512, 1}}))
        << "at the pointer with the symbols' lengths; the slots they cut into keep the rest";
    EXPECT_EQ(v->recorded_undo_steps, 1);
}

// Chords dragged along the master track with Alt change places with the chords they land on: with Ctrl
// slot by slot, free by what the dropped chords cover. Without Alt they are copied.
TEST_F(SongViewMasterTrackDrag, AltSwapsTheReplacedChordsIntoTheDraggedOnesSlots)
{
    const struct
    {
        const char* label;
        uint32_t modifiers;
        std::vector<master_slot> after;
    } cases[] = {
        {"Ctrl and Alt: slot by slot", key_modifier::kControl | key_modifier::kAlt, kSwappedSlotBySlot},
        {"Alt: what the chords cover goes where they stood",
         key_modifier::kAlt,
         {{0, 896, 7},
          {896, 896, 0},
          {1792, 256, 9},
          {2048, 1024, 5},
          {3072, 1024, 1},
          {4096, 1024, 0},
          {5120, 768, 9},
          {5888, 896, 2},
          {6784, 896, 7}}},
        {"Ctrl alone: a copy", key_modifier::kControl, FixtureSlotsWithRoots({{0, 7}, {1, 0}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        RebuildFixtureStructure();
        // G and C of the chorus taken up and let go on a track, where a progression does not land; the
        // moves over the master track and the drop there are then sent with the case's keys (a press
        // with Ctrl alone would take the chord out of the selection).
        DragSelectedChords(4, 5, At(*BandOf(instrument), 1024), 0);
        ASSERT_EQ(v->fMasterChordDrops.chord_list_3.CountItems(), 2);
        ASSERT_EQ(MasterSlots(), kDragFixtureSlots) << "taking the chords changes nothing";
        PMessage drag = ProgressionDrag(false, v->drag_progressions[0].get());
        drag.AddBool("allow_swap", true);
        Hover(OnMaster(0), &drag, c.modifiers);
        const int32_t steps = v->recorded_undo_steps;
        DropProgression(drag, OnMaster(0), c.modifiers);
        EXPECT_EQ(v->last_drop_error, "");
        EXPECT_EQ(MasterSlots(), c.after);
        EXPECT_EQ(v->recorded_undo_steps, steps + 1) << "one undo step";
    }
}

// The whole gesture in the window: the chords taken up, carried over the master track with their picture
// and let go there land at once, before the move that follows the drop takes the picture away.
TEST_F(SongViewMasterTrackDrag, ChordsCarriedAlongTheMasterTrackInTheWindowLandWhereTheyAreLetGo)
{
    const uint32_t swap = key_modifier::kControl | key_modifier::kAlt;
    DragSelectedChords(4, 5, OnMaster(200), swap);
    EXPECT_EQ(context->GetStateInt32("holdownctrlmsg", 0), 1) << "the picture was shown on the way";
    EXPECT_EQ(v->last_drop_error, "");
    EXPECT_EQ(MasterSlots(), kSwappedSlotBySlot);
    EXPECT_EQ(v->recorded_undo_steps, 1);
    EXPECT_EQ(v->last_undo_label, "Chords were dropped on the master track");
    EXPECT_FALSE(v->IsMasterTrackDragActive());
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_layer_id, 0u);
}

// A song a render or a save holds is not waited for: the drop, a swapping one too, changes nothing, says
// why and still takes the picture away.
TEST_F(SongViewMasterTrackDrag, ADropOnABusySongChangesNothing)
{
    HeldOnAnotherThread busy(song.trackLock);
    PMessage drag = ProgressionDrag();
    drag.AddBool("allow_swap", true);
    const uint32_t swap = key_modifier::kControl | key_modifier::kAlt;
    Hover(OnMaster(1024), &drag, swap);
    ASSERT_TRUE(v->IsMasterTrackDragActive());
    DropProgression(drag, OnMaster(1024), swap);
    busy.Release();
    EXPECT_EQ(v->last_drop_error, "The song is busy: nothing was changed.");
    EXPECT_EQ(MasterSlots(), kDragFixtureSlots);
    EXPECT_EQ(v->recorded_undo_steps, 0);
    EXPECT_FALSE(v->IsMasterTrackDragActive());
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_layer_id, 0u);
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(SongViewMasterTrackDrag, ThePictureOverTheMasterTrackLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme{"Dark V5"};
    // The hint is a first drag's: these pictures show the chords alone.
    context->SetStateInt32("holdownctrlmsg", 1);
    ASSERT_TRUE(window->LockWindow());
    v->UpdateLayout(false);
    window->UnlockWindow();
    PMessage drag = ProgressionDrag();
    Hover(OnMaster(1500), &drag);
    EXPECT_TRUE(MatchesGolden(MasterTrackPicture(), "songview_master_drag_free"));
    // Ctrl is read with the next move.
    Hover(OnMaster(1512), &drag, key_modifier::kControl);
    EXPECT_TRUE(MatchesGolden(MasterTrackPicture(), "songview_master_drag_ctrl"));
}

// Ctrl pressed or let go while chords are dragged over the master track changes their picture at once,
// without a move of the pointer: onto the slot under the pointer, and back to the pointer. The drag the
// window is shown goes on through the keys.
TEST_F(SongViewMasterTrackDrag, CtrlChangesThePictureOnTheKeyItself)
{
    const std::string chords = scratch / "block chords.mid";
    WriteTextFile(chords, MIDIFileOfBlockChords({{60, 64, 67}, {55, 59, 62}}, 0));
    window->OnFilesEntered(FileDrag(chords), OnMaster(1700));
    ASSERT_TRUE(Shown().shown);
    EXPECT_EQ(Shown().at.x, XOf(1700));

    platform.SetModifiers(key_modifier::kControl);
    window->OnKeyDown(0, key_modifier::kControl | key_modifier::kLeftControl, true);
    picture kept = Shown();
    ASSERT_TRUE(kept.shown) << "the drag goes on";
    EXPECT_EQ(kept.at.x, XOf(1024)) << "on the slot under the pointer";
    EXPECT_EQ(kept.widths, (std::vector<float>{Pixels(1024), Pixels(1024)}));
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_keep_rhythm, 1);

    platform.SetModifiers(0);
    window->OnKeyUp(0, 0, true);
    picture free = Shown();
    ASSERT_TRUE(free.shown);
    EXPECT_EQ(free.at.x, XOf(1700)) << "back at the pointer";
    EXPECT_FLOAT_EQ(free.opacity, 0.8f);
    EXPECT_EQ(v->fMasterChordDrops.midi_drag_state.drag_keep_rhythm, 0);

    // Dropped with Ctrl pressed on the key alone: the chords land on the slots the picture showed.
    platform.SetModifiers(key_modifier::kControl);
    window->OnKeyDown(0, key_modifier::kControl | key_modifier::kLeftControl, true);
    PMessage drop = FileDrag(chords);
    drop.AddPoint("drop_point", OnMaster(1700));
    window->OnFilesDropped(drop);
    platform.SetModifiers(0);
    EXPECT_EQ(v->last_drop_error, "");
    EXPECT_EQ(MasterSlots(), FixtureSlotsWithRoots({{1, 0}, {2, 7}})) << "C and G from the second slot on";
    EXPECT_EQ(v->recorded_undo_steps, 1);
    window->OnKeyUp(0, 0, true);
    EXPECT_FALSE(v->IsMasterTrackDragActive()) << "after the drop the keys show nothing";
}
