// Rhythm choices stored with a composition or a saved state reach the open recaster page as stored, and in
// their range: a damaged count of thousands of displacements runs as the page's largest choice.
#include "editor/recaster/MIDIRecasterContext.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/TESKEditor.h"
#include "framework/PBuffer.h"
#include "generate/recast/RecastEngine.h"
#include "generate/recast/RecastStateChunk.h"
#include "model/song/KeyedValueTable.h"
#include "model/song/Song.h"
#include "tests/generate/recast/OldRecastState.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

namespace
{
// The Modern division as the page shows it: the chosen value and the first length toggle's name.
std::pair<int, std::string> ShownModernDivision(MIDIRecasterContext& recaster)
{
    auto* division =
        dynamic_cast<UIUniversalController2T<short>*>(recaster.Panel()->FindChild("moderndivision"));
    auto* lengths =
        dynamic_cast<UIUniversalControllerT<short>*>(recaster.Panel()->FindChild("modernlengths"));
    if (division == nullptr || lengths == nullptr || lengths->CountChoices() == 0) return {-1, ""};
    return {division->GetValue(), lengths->ChoiceAt(0)->label.String()};
}
} // namespace

// Each of the four divisions, "1/32" among them, comes back as saved from a composition file and from a saved
// state, and the page shows it; a composition saved before the division's 0 could be told from a missing
// field opens with "1/16", as it always did.
TEST(RecasterStoredChoices, EveryModernDivisionComesBackFromACompositionFileAndASavedState)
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
    std::vector<std::string> feedback;
    recaster->showFeedback = [&feedback](const char* text, bool) { feedback.emplace_back(text); };
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    recaster->SetSavedStatesFolder(scratch.Path().c_str());

    struct Case
    {
        int16_t division;
        const char* firstLength;
    };
    const Case cases[] = {{0, "1/32"}, {1, "1/16"}, {2, "1/8"}, {3, "1/4"}};
    for (const Case& c : cases)
    {
        const auto other = static_cast<int16_t>((c.division + 2) % 4);
        const std::pair<int, std::string> shown{c.division, c.firstLength};
        RecastOptions& o = recaster->Engine().options;

        o.fModernDivision = c.division;
        const std::string path = scratch / ("Division" + std::to_string(c.division) + ".vqCOMP");
        {
            std::unique_ptr<Song> song(editor.CreateDefaultComposition());
            editor.WriteEditorState(song.get());
            ASSERT_EQ(song->Save(path.c_str()), 0);
        }
        o.fModernDivision = other;
        recaster->RebuildSectionPages();
        Song opened;
        ASSERT_EQ(opened.Load(path.c_str()), 0);
        editor.ReadEditorState(&opened);
        EXPECT_EQ(recaster->Engine().options.fModernDivision, c.division) << "composition file";
        EXPECT_EQ(ShownModernDivision(*recaster), shown) << "composition file";

        const PString name = recaster->SaveState();
        ASSERT_FALSE(name.IsEmpty()) << (feedback.empty() ? "" : feedback.back());
        recaster->Engine().options.fModernDivision = other;
        recaster->RebuildSectionPages();
        ASSERT_TRUE(recaster->LoadSavedState("", name.String()));
        EXPECT_EQ(recaster->Engine().options.fModernDivision, c.division) << "saved state";
        EXPECT_EQ(ShownModernDivision(*recaster), shown) << "saved state";
    }

    const PBuffer old = old_recast_state::Bytes(0);
    Song before;
    before.viewState.Set(MIDIRecasterContext::kStateKey,
                         KeyedValue(KeyedByteBlock(old.Data(), old.Data() + old.Length())));
    editor.ReadEditorState(&before);
    EXPECT_EQ(recaster->Engine().options.fModernDivision, 1);
    EXPECT_EQ(ShownModernDivision(*recaster), (std::pair<int, std::string>{1, "1/16"}));
    page.reset();
    recaster->Release();
}
