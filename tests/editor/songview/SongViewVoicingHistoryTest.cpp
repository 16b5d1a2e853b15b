// A voicing lane click on the editor's own composition is one step of the composition's history, and undo
// gives the slot its voicing back.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "editor/songview/SongView.h"

#include <string>
#include <vector>

namespace
{

// Reads the voicing through the current composition each time instead of keeping a slot pointer,
// so the same helper serves before the click and after the undo.
class VoicingHistory : public EditorFilesTest
{
public:
    SongFragment* FirstSlot()
    {
        SongFragment* first = nullptr;
        ForEachChordSlot(Current()->rootFragment,
                         [&](SongFragment* slot)
                         {
                             // The walk visits every slot; the null test keeps the first one.
                             // Without any slot the result is null, which Voicing does not check.
                             if (first == nullptr) first = slot;
                         });
        return first;
    }
    std::string Voicing()
    {
        std::string text;
        // The name is taken from a copy of the chord, inside OnWindow like the other accesses to
        // the view and its song.
        OnWindow([&] { text = BasicChord(FirstSlot()->chord).VoicingNameText().String(); });
        return text;
    }
    // The cast precedes the subtraction, so an empty history gives -1 and not a huge unsigned
    // number.
    static int CountStates() { return static_cast<int>(CompositionHistory::Get().Entries().size()) - 1; }
};

TEST_F(VoicingHistory, AVoicedNoteIsOneUndoStepAndUndoRestoresTheVoicing)
{
    Edit("Opened", 120);
    // Both baselines are taken after Edit, so only the click counts as the extra state.
    const std::string opened = Voicing();
    const int states = CountStates();
    SongView view(editor.get(), nullptr);
    OnWindow(
        [&]
        {
            view.SetSong(Current());
            view.show_voicing_track = 1;
            view.voicing_track_height = 180;
            view.SetFrame(PRect{0, 0, 1000, 600});
            view.UpdateLayout(false);
            for (segmentinfo& band : view.segments)
                if (band.kind == segment_kind::SEG_VOICING_TRACK)
                {
                    // The E of the opening C major chord is unvoiced.
                    ChordVoicingEditorElement& lane = *view.fVoicingLane.voicing_lane;
                    const PPoint at{lane.TickToX(FirstSlot()->start + FirstSlot()->length / 2),
                                    lane.RowBottomOf(64) - lane.RowHeight() / 2};
                    view.fVoicingLane.HandleVoicingLanePress(&band, at, 1, 1, 0);
                }
        });
    Drain();
    EXPECT_EQ(Voicing(), "Custom@0;;0");
    EXPECT_EQ(CountStates(), states + 1);
    const std::string label = CompositionHistory::Get().Entries().back().label;
    // rfind with position 0 matches at the very start only, making this a prefix test.
    EXPECT_EQ(label.rfind("Chord changed to '", 0), 0u) << label;

    // The view drops its song pointer before the undo is posted.
    OnWindow([&] { view.SetSong(nullptr); });
    Post(file_command::kUndo);
    EXPECT_EQ(Voicing(), opened);
}

} // namespace
