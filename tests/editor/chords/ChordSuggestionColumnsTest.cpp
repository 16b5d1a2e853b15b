// The chord suggestion popup's columns under the default major rules: what each column offers, how the
// columns are registered with the chord settings and rebuilt from a level.
#include "ChordWidgetFixture.h"

#include "editor/chords/ChordSuggestionColumns.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "framework/FourCC.h"
#include "model/song/SongFragment.h"
#include "theory/progression/BuiltInRuleSets.h"
#include "ui/toolkit/UIString.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

class SuggestionColumnsTest : public ChordWidgetTest
{
public:
    void SetUp() override
    {
        ChordWidgetTest::SetUp();
        root.scale.SetMajor();
        root.AddChild(line = new SongFragment);
        for (const char* name : {"F", "G", "C", "Am"})
        {
            auto* slot = new SongFragment;
            slot->chord = ChordNamed(name);
            slot->length = 1024;
            line->AddChild(slot);
            slots.push_back(slot);
        }
        std::unique_ptr<ChordProgressionRule> rules(CreateDefaultMajorRules());
        state.rules = *rules;
        state.settings = &settings;
        state.previousChord = ChordNamed("C");
        for (size_t i = 0; i < slots.size(); ++i)
            state.slots[i] = slots[i];
        popup = std::make_unique<UIElement>(HORIZONTAL, "suggestions", 0, 0);
        popup->AddChild(new UIElement(HORIZONTAL, "allchords", 0, 0));
        popup->SetUserData2(&state);
    }
    void TearDown() override
    {
        for (int j = 0; j < 16; ++j)
            settings.UnregisterButtonList(chord_list_code::kSuggestionLevel0 + static_cast<uint32_t>(j),
                                          nullptr);
        popup.reset();
        ChordWidgetTest::TearDown();
    }

    std::vector<UIElement*> Columns() const
    {
        std::vector<UIElement*> out;
        UIElement* all = popup->FindChild("allchords");
        for (int i = 0; i < all->CountChildren(); ++i)
            if (std::strcmp(all->ChildAt(i)->GetName(), "chdgroup#") == 0) out.push_back(all->ChildAt(i));
        return out;
    }
    static std::vector<UIChordButton*> Buttons(UIElement* column)
    {
        std::vector<UIChordButton*> out;
        for (int i = 0; i < column->CountChildren(); ++i)
            if (auto* button = dynamic_cast<UIChordButton*>(column->ChildAt(i))) out.push_back(button);
        return out;
    }
    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> out;
        for (int r = 0; r < settings.CountRegistrations(); ++r)
            out.push_back(settings.RegistrationAt(r)->code);
        return out;
    }
    // The display names the rule set proposes after the chord, in rule order, at most 15.
    std::vector<std::string> Expected(const BasicChord& previous)
    {
        BasicChord named(previous);
        const PString name = named.GetDisplayNamePlain(1, &root.scale, true, false);
        TList<cprule*> next;
        state.rules.CollectNextRules(name.String(), next);
        std::vector<std::string> out;
        for (cprule* rule : next)
        {
            if (out.size() == 15) break;
            BasicChord chord;
            chord.SetFromName(rule->next);
            out.push_back(Str(chord.GetDisplayNamePlain(1, &root.scale, true, false)));
        }
        return out;
    }
    static std::vector<std::string> Shown(UIElement* column, const Scale& scale)
    {
        std::vector<std::string> out;
        for (UIChordButton* button : Buttons(column))
            out.push_back(Str(button->chord.GetDisplayNamePlain(1, &scale, true, false)));
        return out;
    }

    SongFragment root;
    SongFragment* line = nullptr;
    std::vector<SongFragment*> slots;
    chord_suggestion_state state;
    std::unique_ptr<UIElement> popup;
};

TEST_F(SuggestionColumnsTest, EachColumnOffersTheRulesNextChordsAfterTheChordBeforeIt)
{
    state.levels = 3;
    RegenerateChordSuggestion(popup.get(), 0);
    const std::vector<UIElement*> columns = Columns();
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(state.firstColumn, columns[0]);
    const BasicChord before[] = {state.previousChord, slots[0]->chord, slots[1]->chord, slots[2]->chord};
    for (size_t L = 0; L < columns.size(); ++L)
    {
        SCOPED_TRACE(L);
        const std::vector<std::string> expected = Expected(before[L]);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Shown(columns[L], root.scale), expected);
        // The slot's own chord is the selected suggestion.
        BasicChord own(slots[L]->chord);
        const std::string ownName = Str(own.GetDisplayNamePlain(1, &root.scale, true, false));
        for (UIChordButton* button : Buttons(columns[L]))
            EXPECT_EQ(button->IsSelected(),
                      Str(button->chord.GetDisplayNamePlain(1, &root.scale, true, false)) == ownName);
        EXPECT_TRUE(state.shown[L]);
    }
    EXPECT_EQ(Codes(),
              (std::vector<uint32_t>{FourCC("Sug0"), FourCC("Sug1"), FourCC("Sug2"), FourCC("Sug3")}));

    // The previous chord heads the columns.
    UIElement* all = popup->FindChild("allchords");
    EXPECT_STREQ(all->ChildAt(0)->GetName(), "chdgroup0");

    // A new colour mode reaches every registered list.
    UIChordOptionsMenu options(CMF_COLOR);
    options.SetSettings(&settings, nullptr);
    options.Choose(FourCC("col1"));
    for (UIElement* column : columns)
        for (UIChordButton* button : Buttons(column))
        {
            EXPECT_EQ(button->InnerButton()->FillToken(), button->ComputeColor());
            EXPECT_NE(button->InnerButton()->FillToken(), 0xFFFFFFFFu);
        }

    // A pick reports its level and name.
    std::vector<std::string> picks;
    state.onPick = [&](int level, UIElement*, const PString& name)
    { picks.push_back(std::to_string(level) + " " + Str(name)); };
    UIChordButton* pressed = Buttons(columns[1])[0];
    pressed->onClick(pressed);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], "1 " + Expected(before[1])[0]);
}

TEST_F(SuggestionColumnsTest, RegeneratingFromALevelRebuildsThatLevelAndTheOnesAfter)
{
    state.levels = 3;
    RegenerateChordSuggestion(popup.get(), 0);
    const std::vector<UIElement*> before = Columns();
    ASSERT_EQ(before.size(), 4u);
    std::vector<UIChordButton*> keptButtons = Buttons(before[1]);
    slots[1]->chord = ChordNamed("Dm");
    RegenerateChordSuggestion(popup.get(), 2);
    const std::vector<UIElement*> after = Columns();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(Buttons(after[1]), keptButtons);
    // Level 2 follows the changed chord of slot 1.
    EXPECT_EQ(Shown(after[2], root.scale), Expected(slots[1]->chord));
    EXPECT_EQ(Codes(),
              (std::vector<uint32_t>{FourCC("Sug0"), FourCC("Sug1"), FourCC("Sug2"), FourCC("Sug3")}));

    // Fewer levels: the later slots leave the chain.
    state.levels = 1;
    RegenerateChordSuggestion(popup.get(), 2);
    EXPECT_EQ(Columns().size(), 2u);
    EXPECT_FALSE(state.shown[2]);
    EXPECT_FALSE(state.shown[3]);
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{FourCC("Sug0"), FourCC("Sug1")}));
}

TEST_F(SuggestionColumnsTest, ManyRulesShowTheFirstFifteenAndAnUnknownTriadSaysSo)
{
    state.previousChord = ChordNamed("Am");
    const PString name = BasicChord(state.previousChord).GetDisplayNamePlain(1, &root.scale, true, false);
    for (int i = 0; i < 20; ++i)
        state.rules.AddTransitionRule(name.String(), i % 2 == 0 ? "IV" : "ii",
                                      0.01f * static_cast<float>(i + 1));
    TList<cprule*> all;
    state.rules.CollectNextRules(name.String(), all);
    ASSERT_GT(all.CountItems(), 15);
    state.levels = 0;
    RegenerateChordSuggestion(popup.get(), 0);
    ASSERT_EQ(Columns().size(), 1u);
    EXPECT_EQ(Buttons(Columns()[0]).size(), 15u);
    EXPECT_EQ(Shown(Columns()[0], root.scale), Expected(state.previousChord));

    // A triad no rule names cannot be simplified further.
    state.previousChord = ChordNamed("C#");
    RegenerateChordSuggestion(popup.get(), 0);
    UIElement* column = Columns()[0];
    auto* message = dynamic_cast<UIString*>(column->ChildAt(0));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(Str(message->GetText()), "No rule found.\nPlease check\nthe rules.");
    EXPECT_TRUE(Buttons(column).empty());

    // No chord before: the start rules in rule order.
    state.previousChord = BasicChord();
    RegenerateChordSuggestion(popup.get(), 0);
    EXPECT_FALSE(Buttons(Columns()[0]).empty());
    EXPECT_EQ(popup->FindChild("allchords")->ChildAt(0)->GetName(), std::string("chdgroup#"));
}

} // namespace
