// Rhythm choices stored with a composition reach the open recaster page in their range: a damaged count of
// thousands of displacements runs as the page's largest choice.
#include "editor/recaster/MIDIRecasterContext.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "framework/PBuffer.h"
#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastStateChunk.h"
#include "model/song/KeyedValueTable.h"
#include "model/song/Song.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace
{
using StoredNote = std::tuple<int32_t, int32_t, int16_t>; // start, length, pitch

std::vector<StoredNote> NotesOf(const PhraseNoteList& list)
{
    std::vector<StoredNote> notes;
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = list.EventAt(i);
        if (!event.IsDeleted()) notes.emplace_back(event.start, event.length, event.note_rendered);
    }
    return notes;
}

// Eight quarters rising and falling over two bars.
PhraseNoteList EightQuarters()
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 2048;
    const int16_t pitches[] = {60, 62, 64, 65, 67, 65, 64, 62};
    for (int i = 0; i < 8; ++i)
        list.AddEvent(PhraseNoteEvent(i * 256, 256, pitches[i], 100));
    return list;
}

// The notes a displacement of the stored phrase gives with count displacements, from the engine the
// composition's state makes.
std::vector<StoredNote> DisplacedWith(const RecastEngine& opened, int16_t count)
{
    RecastEngine engine = opened;
    engine.options.fDisplaceCount = count;
    engine.DisplaceRhythm(true, true);
    return NotesOf(engine.GetNotes());
}
} // namespace

TEST(RecasterStoredChoices, ACompositionOpenedWhileThePageIsOpenDisplacesAtMostFourTimes)
{
    ChordDB chords;
    ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    ScaleDB scales;
    ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterMIDIRecasterPage(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("MIDI Recaster"));
    ASSERT_NE(slot, nullptr);
    PanelBuildOutput output;
    ASSERT_TRUE(slot->builder(editor, output));
    std::unique_ptr<UIElement> page(output.page);
    auto* recaster = dynamic_cast<MIDIRecasterContext*>(page->GetContext());
    ASSERT_NE(recaster, nullptr);
    ASSERT_EQ(recaster->Engine().options.fDisplaceCount, 1);

    // A composition whose stored state asks for 5,000 displacements to the left, a range at a time.
    RecastEngine stored;
    stored.LoadFromNoteList(EightQuarters());
    stored.options.fDisplaceCount = 5000;
    PBuffer chunk;
    FlattenRecastState(stored, chunk);
    Song composition;
    composition.viewState.Set(MIDIRecasterContext::kStateKey,
                              KeyedValue(KeyedByteBlock(chunk.Data(), chunk.Data() + chunk.Length())));
    editor.ReadEditorState(&composition);
    ASSERT_EQ(NotesOf(recaster->Engine().GetNotes()), NotesOf(EightQuarters()));
    EXPECT_EQ(recaster->Engine().options.fDisplaceCount, 4);

    // What four, one and all 5,000 displacements make of the opened phrase: the three differ, so the
    // button's result tells which count ran.
    const RecastEngine opened = recaster->Engine();
    const std::vector<StoredNote> four = DisplacedWith(opened, 4);
    ASSERT_NE(four, DisplacedWith(opened, 1));
    ASSERT_NE(four, DisplacedWith(opened, 5000));

    auto* count =
        dynamic_cast<UIUniversalController2T<short>*>(recaster->Panel()->FindChild("displacecount"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 4) << "the page shows the count that runs";
    auto* displace = dynamic_cast<UIButton*>(recaster->Panel()->FindChild("['flsh'] Displacement"));
    ASSERT_NE(displace, nullptr);
    displace->Invoke(1);
    EXPECT_EQ(recaster->Engine().GetAlgorithm(), recast_algorithm::kDisplacement);
    EXPECT_EQ(NotesOf(recaster->EditedPhrase()->edit_notes), four);
    page.reset();
    recaster->Release();
}
