#include "tests/editor/EditorFilesFixture.h"

#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/songview/SongView.h"
#include "theory/ChordDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// The editor's own default composition (C F G C on "Default Major Scale Rules") on a window whose history
// records every step.
class ChordChoiceHistory : public EditorFilesTest
{
public:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        const char* source = std::getenv("VQ_SOURCE_DIR");
        const std::filesystem::path root =
            source != nullptr && *source != 0
                ? std::filesystem::path(source)
                : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
        ASSERT_EQ(chords.LoadListFile(nullptr, (root / "data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    }

    std::vector<SongFragment*> Slots()
    {
        std::vector<SongFragment*> slots;
        ForEachChordSlot(Current()->rootFragment, [&](SongFragment* slot) { slots.push_back(slot); });
        return slots;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (SongFragment* slot : Slots())
            names.push_back(RuleChordName(slot->chord, slot->GetScale()).String());
        return names;
    }
    static int CountStates() { return static_cast<int>(CompositionHistory::Get().Entries().size()) - 1; }

    ChordDB chords;
    ChordProgressionRuleDB rules{nullptr};
};

TEST_F(ChordChoiceHistory, AVoicingChosenInTheQuickSuggestionsIsOneUndoStep)
{
    Edit("Opened", 120);
    const int states = CountStates();
    SongView view(editor.get(), nullptr);
    view.SetSong(Current());
    OnWindow([&] { view.QuickVoicingChanged(Slots()[1], PString("Drop_2@0;0;-1")); });
    Drain();
    EXPECT_EQ(CountStates(), states + 1);
    const std::string label = CompositionHistory::Get().Entries().back().label;
    EXPECT_EQ(label.rfind("Chord changed to '", 0), 0u) << label;
    std::string voicing;
    OnWindow([&] { voicing = BasicChord(Slots()[1]->chord).VoicingNameText().String(); });
    EXPECT_EQ(voicing.rfind("Drop_2", 0), 0u) << voicing;
    view.SetSong(nullptr);
}

TEST_F(ChordChoiceHistory, AChosenChordIsOneUndoStepAndAPreviewIsNone)
{
    Edit("Opened", 120);
    const std::vector<std::string> opened = Names();
    ASSERT_EQ(opened, (std::vector<std::string>{"I", "IV", "V", "I"}));
    const int states = CountStates();

    SongView view(editor.get(), nullptr);
    view.SetSong(Current());
    OnWindow(
        [&]
        {
            SongFragment* second = Slots()[1];
            BasicChord chord;
            chord.SetFromName("VIm");
            PreviewChordsOrPhrase(editor.get(), 9, chord, second->GetScale(), nullptr);
        });
    Drain();
    EXPECT_EQ(CountStates(), states) << "hearing a chord records nothing";

    OnWindow([&] { view.ChooseSuggestedChord(Slots()[1], "VIm"); });
    Drain();
    EXPECT_EQ(CountStates(), states + 1);
    const std::string label = CompositionHistory::Get().Entries().back().label;
    EXPECT_EQ(label.rfind("Chord changed to '", 0), 0u) << label;
    const std::vector<std::string> chosen = Names();
    EXPECT_EQ(chosen[1], "VIm");

    view.SetSong(nullptr);
    Post(file_command::kUndo);
    EXPECT_EQ(Names(), opened);
}

} // namespace
