#include "tests/editor/EditorFilesFixture.h"

#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/SongView.h"
#include "theory/ChordDB.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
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
    std::vector<std::vector<int>> Intervals()
    {
        std::vector<std::vector<int>> out;
        for (SongFragment* slot : Slots())
            out.emplace_back(slot->chord.intervals.begin(), slot->chord.intervals.end());
        return out;
    }
    static std::string LastStep() { return CompositionHistory::Get().Entries().back().label; }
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
    OnWindow([&] { view.fChordTools.QuickVoicingChanged(Slots()[1], PString("Drop_2@0;0;-1")); });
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

    OnWindow([&] { view.fChordTools.ChooseSuggestedChord(Slots()[1], "VIm"); });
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

// The default composition is I IV V I in C major. Its four chords selected, one press rebuilds all of them as
// the textbook's diatonic sevenths (Cmaj7, Fmaj7, G7, Cmaj7), in one step; Reset gives back the chords the
// grid opened with.
TEST_F(ChordChoiceHistory, APressRebuildsEverySelectedChordInOneStepAndResetRestoresThem)
{
    Edit("Opened", 120);
    const std::vector<std::vector<int>> opened = Intervals();
    ASSERT_EQ(opened, (std::vector<std::vector<int>>(4, {0, 4, 7})));
    const int states = CountStates();
    SongView view(editor.get(), nullptr);
    view.SetSong(Current());
    std::unique_ptr<UIElement> grid;
    OnWindow(
        [&]
        {
            for (SongFragment* slot : Slots())
                slot->selected = true;
            grid.reset(view.fChordTools.PrepareChordOperationsView());
        });
    ASSERT_NE(grid, nullptr);
    auto press = [&](const char* label)
    {
        OnWindow(
            [&]
            {
                auto* button = dynamic_cast<UIButton*>(grid->FindChild(label));
                ASSERT_NE(button, nullptr) << label;
                button->Invoke(1);
            });
        Drain();
    };

    press("Auto 7th");
    EXPECT_EQ(Intervals(),
              (std::vector<std::vector<int>>{{0, 4, 7, 11}, {0, 4, 7, 11}, {0, 4, 7, 10}, {0, 4, 7, 11}}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Imaj7", "IVmaj7", "V7", "Imaj7"}));
    EXPECT_EQ(CountStates(), states + 1);
    EXPECT_EQ(LastStep(), "Chords changed");

    press("♭9");
    EXPECT_EQ(Intervals()[2], (std::vector<int>{0, 4, 7, 10, 13}));
    press("♯5");
    EXPECT_EQ(Intervals()[2], (std::vector<int>{0, 4, 8, 10, 13}));
    EXPECT_EQ(CountStates(), states + 3);

    press("['clea'] Reset");
    EXPECT_EQ(Intervals(), opened);
    EXPECT_EQ(Names(), (std::vector<std::string>{"I", "IV", "V", "I"}));
    EXPECT_EQ(LastStep(), "Chords restored");
    EXPECT_EQ(CountStates(), states + 4);
    view.SetSong(nullptr);
}

// Chords already in the scale change nothing and record nothing; a borrowed one is brought back.
TEST_F(ChordChoiceHistory, ReharmonizeCountsTheChordsItBringsIntoTheScale)
{
    Edit("Opened", 120);
    SongView view(editor.get(), nullptr);
    view.SetSong(Current());
    int changed = -1;
    OnWindow(
        [&]
        {
            for (SongFragment* slot : Slots())
                slot->selected = true;
        });
    const int states = CountStates();
    OnWindow([&] { changed = view.fChordTools.ReharmonizeSelectedChords(); });
    Drain();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(CountStates(), states);

    OnWindow(
        [&]
        {
            BasicChord borrowed;
            borrowed.SetFromName("Fm");
            Slots()[1]->chord.Assign(borrowed, false);
            changed = view.fChordTools.ReharmonizeSelectedChords();
        });
    Drain();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(CountStates(), states + 1);
    EXPECT_EQ(Names()[1], "IV");
    view.SetSong(nullptr);
}

} // namespace
