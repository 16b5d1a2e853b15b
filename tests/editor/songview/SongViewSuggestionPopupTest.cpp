#include "ChordToolsFixture.h"

#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/ChordSuggestionColumns.h"
#include "editor/chords/UIChordButton.h"
#include "editor/songview/ChordToolLayers.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PRandom.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RecordingContext.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordProgression.h"
#include "theory/progression/ChordProgressionRule.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIURLString.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// The fixture's chord tools with the popup's columns at hand. The fixture's slots: C Am F C# G C Dm G.
class SuggestionPopupTools : public ChordTools
{
public:
    UIElement* Popup() { return Layer(Tools().suggestionLayer); }
    std::vector<UIElement*> PopupColumns()
    {
        std::vector<UIElement*> columns;
        UIElement* popup = Popup();
        UIElement* all = popup != nullptr ? popup->FindChild("allchords") : nullptr;
        if (all != nullptr)
            for (int i = 0; i < all->CountChildren(); ++i)
                if (all->ChildAt(i)->GetName() != nullptr &&
                    std::strcmp(all->ChildAt(i)->GetName(), "chdgroup#") == 0)
                    columns.push_back(all->ChildAt(i));
        return columns;
    }
    static std::vector<UIChordButton*> PopupButtons(UIElement* column)
    {
        std::vector<UIChordButton*> buttons;
        for (int i = 0; i < column->CountChildren(); ++i)
            if (auto* button = dynamic_cast<UIChordButton*>(column->ChildAt(i))) buttons.push_back(button);
        return buttons;
    }
    std::string SlotName(SongFragment* slot) { return RuleChordName(slot->chord, slot->GetScale()).String(); }
    void OpenPopupAt(SongFragment* slot)
    {
        shown->fChordTools.OpenChordSuggestionPopup(
            shown->ToWindowPoint(PPoint(Cell(slot).left, Cell(slot).bottom)), slot);
    }
};

TEST_F(SuggestionPopupTools, TheRuleSetDecidesBetweenColumnsAndTheirMessages)
{
    const struct
    {
        const char* ruleSet;
        const char* shownChild;
        bool columns;
    } cases[] = {{"Default Major Scale Rules", "rules", true},
                 {"default major scale rules", "rules", true}, // letter case is ignored
                 {"No Such Rules", "rulesmissing", false},
                 {"", "norules", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ruleSet);
        song.rootFragment->ruleSetName.SetTo(c.ruleSet);
        OpenPopupAt(slots[1]);
        UIElement* popup = Popup();
        ASSERT_NE(popup, nullptr);
        EXPECT_NE(popup->FindChild(c.shownChild), nullptr);
        EXPECT_EQ(popup->FindChild("random") != nullptr, c.columns);
        EXPECT_EQ(PopupColumns().size(), c.columns ? 1u : 0u);
    }
    // The one popup replaces the last: a single layer, whatever was opened before.
    const int layers = window->CountLayers();
    OpenPopupAt(slots[2]);
    EXPECT_EQ(window->CountLayers(), layers);
}

TEST_F(SuggestionPopupTools, SelectedSlotsAfterTheClickedOneOpenAsManyColumnsAndTheArrowsMoveOn)
{
    // The second and fifth slots after the clicked one are selected: the clicked slot and the two after it.
    slots[2]->selected = true;
    slots[5]->selected = true;
    OpenPopupAt(slots[0]);
    ASSERT_EQ(PopupColumns().size(), 3u);
    // The first slot has no chord before it: its column offers the start rules.
    ChordProgressionRule set;
    ASSERT_TRUE(MasterTrackChordTools::FindRulesForSlot(slots[0], set, nullptr));
    TList<cprule*> starts;
    CollectStartChordsByDegree(set, starts);
    ASSERT_FALSE(PopupButtons(PopupColumns()[0]).empty());
    EXPECT_EQ(RuleChordName(PopupButtons(PopupColumns()[0])[0]->chord, slots[0]->GetScale()),
              PString(starts.ItemAt(0)->next));

    // The arrows after the columns (no chord before the first slot, so none before it): the one after the
    // last column shows one more, and turning an earlier one off hides what follows it.
    auto arrows = [&]
    {
        std::vector<UIButton*> found;
        UIElement* all = Popup()->FindChild("allchords");
        for (int i = 0; i < all->CountChildren(); ++i)
            if (all->ChildAt(i)->GetName() != nullptr &&
                std::strcmp(all->ChildAt(i)->GetName(), "nextlevel") == 0)
                found.push_back(dynamic_cast<UIButton*>(all->ChildAt(i)->ChildAt(0)));
        return found;
    };
    auto toggle = [](UIButton* arrow)
    {
        arrow->SetState(arrow->GetState() != 0 ? 0 : 1);
        arrow->Invoke(1);
    };
    ASSERT_EQ(arrows().size(), 3u);
    EXPECT_EQ(arrows()[1]->GetState(), 1) << "the arrow into a shown column is marked";
    EXPECT_EQ(arrows()[2]->GetState(), 0);
    toggle(arrows()[2]);
    EXPECT_EQ(PopupColumns().size(), 4u);
    EXPECT_EQ(Tools().suggestionState->levels, 3);
    toggle(arrows()[1]);
    EXPECT_EQ(PopupColumns().size(), 2u);
    EXPECT_EQ(Tools().suggestionState->levels, 1);
}

// The link is pressed through the window as the user presses it. The window stays locked over the press, so
// no other thread could close the quick suggestions meanwhile: they are gone once the press has been handled,
// and the release that follows finds no freed link to hand itself to.
TEST_F(SuggestionPopupTools, MoreSuggestionsOpensThePopupForTheSlotAndClosesTheQuickSuggestionsWithThePress)
{
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    const uint32_t quick = Tools().toolLayer;
    auto* more = dynamic_cast<UIURLString*>(Layer(quick)->FindChild("more"));
    ASSERT_NE(more, nullptr);
    const PRect frame = more->GetFrame();
    const PPoint at(std::trunc((frame.left + frame.right) / 2), std::trunc((frame.top + frame.bottom) / 2));
    ASSERT_TRUE(window->LockWindow());
    window->DispatchMouseButton(at, 1, 1, 0);
    const bool quickOpenAfterPress = window->HasLayer(quick);
    window->UnlockWindow();
    EXPECT_FALSE(quickOpenAfterPress);
    window->DispatchMouseButton(at, -1, 0, 0);

    ASSERT_NE(Tools().suggestionLayer, 0u);
    ASSERT_NE(Tools().suggestionState, nullptr);
    EXPECT_EQ(Tools().suggestionState->slots[0], slots[1]);
    EXPECT_EQ(PopupColumns().size(), 1u);
    EXPECT_TRUE(window->HasLayer(Tools().suggestionLayer));
    EXPECT_EQ(Tools().toolLayer, 0u);
}

TEST_F(SuggestionPopupTools, RandomFillsTheOpenedSlotsWithTheRulesProgressionOnTheKeptState)
{
    slots[2]->selected = true;
    slots[3]->selected = true;
    OpenPopupAt(slots[1]);
    ASSERT_EQ(PopupColumns().size(), 3u);
    const RandomState fixed{0x0123456789ABCDEFull, 0x0FEDCBA987654321ull};
    Tools().suggestionRandom = fixed;
    const std::string after = SlotName(slots[4]);

    // The same draw on a copy of the rules, from the chord before the first slot to the one after the last.
    ChordProgressionRule copy;
    ASSERT_TRUE(MasterTrackChordTools::FindRulesForSlot(slots[1], copy, nullptr));
    ChordProgression expected;
    RandomState mine = fixed;
    {
        ScopedRandomOverride own(mine);
        copy.GenerateProgression(expected, 3, true, 0.0f, 0.0f, "I", after.c_str(), 0);
    }
    ASSERT_GE(expected.CountChords(), 1);

    auto* random = dynamic_cast<UIButton*>(Popup()->FindChild("random"));
    ASSERT_NE(random, nullptr);
    random->Invoke(1);
    for (int i = 0; i < expected.CountChords() && i < 3; ++i)
        EXPECT_EQ(SlotName(slots[static_cast<size_t>(1 + i)]),
                  RuleChordName(*expected.GetChord(i), slots[1]->GetScale()).String())
            << "slot " << 1 + i;
    EXPECT_EQ(SlotName(slots[4]), after) << "the slot after the opened ones keeps its chord";
    EXPECT_EQ(*Tools().suggestionRandom, mine) << "the kept state moved on as the draw did";
    // The columns show the new chords selected.
    EXPECT_EQ(PopupColumns().size(), 3u);
}

TEST_F(SuggestionPopupTools, RandomsMenuSetsTheExpectationLevelAndTheReturnRuleOfTheNextDraw)
{
    OwnedSongContext context(new SongEditorContext(&editor, nullptr, &host));
    shown->chord_context = context.get();
    slots[2]->selected = true;
    const std::vector<std::string> opened = {SlotName(slots[1]), SlotName(slots[2])};
    const std::string after = SlotName(slots[3]);
    // Each row chooses one entry of the menu; the levels step by a quarter, and "Allow returning to the same
    // chord" flips the rule the draw avoids a return with.
    const struct
    {
        uint32_t code;
        int32_t expect;
        int32_t allowReturn;
    } choices[] = {{FourCC("exp4"), 4, 1}, {FourCC("exp1"), 1, 1}, {FourCC("allo"), 1, 0},
                   {FourCC("exp3"), 3, 0}, {FourCC("allo"), 3, 1}, {FourCC("exp0"), 0, 1}};
    const RandomState fixed{0x1122334455667788ull, 0x8877665544332211ull};
    for (const auto& c : choices)
    {
        SCOPED_TRACE(testing::Message() << "expectation " << c.expect << ", return " << c.allowReturn);
        shown->fChordTools.ChooseSuggestionRandomOption(c.code);
        EXPECT_EQ(context->expectm, c.expect);
        EXPECT_EQ(context->allowret, c.allowReturn);
        for (size_t i = 0; i < opened.size(); ++i)
            slots[1 + i]->chord.SetFromName(opened[i].c_str());
        OpenPopupAt(slots[1]);
        ASSERT_EQ(PopupColumns().size(), 2u);

        ChordProgressionRule copy;
        ASSERT_TRUE(MasterTrackChordTools::FindRulesForSlot(slots[1], copy, nullptr));
        ChordProgression expected;
        RandomState mine = fixed;
        {
            ScopedRandomOverride own(mine);
            copy.GenerateProgression(expected, 2, true, c.allowReturn == 0 ? 1.0f : 0.0f,
                                     static_cast<float>(c.expect) * 0.25f, "I", after.c_str(), 0);
        }
        ASSERT_GE(expected.CountChords(), 1);
        Tools().suggestionRandom = fixed;
        auto* random = dynamic_cast<UIButton*>(Popup()->FindChild("random"));
        ASSERT_NE(random, nullptr);
        random->Invoke(1);
        for (int i = 0; i < expected.CountChords() && i < 2; ++i)
            EXPECT_EQ(SlotName(slots[static_cast<size_t>(1 + i)]),
                      RuleChordName(*expected.GetChord(i), slots[1]->GetScale()).String())
                << "slot " << 1 + i;
    }
    // An unknown code changes nothing.
    shown->fChordTools.ChooseSuggestionRandomOption(FourCC("exp9"));
    EXPECT_EQ(context->expectm, 0);
    EXPECT_EQ(context->allowret, 1);
    // The popup's close reads the context: it goes first.
    if (Tools().suggestionLayer != 0) window->CloseLayer(Tools().suggestionLayer, true, true);
    shown->chord_context = nullptr;
}

// The multiple selection's dice, pencil and glue reach the master track inspector by its context's name.
TEST_F(SuggestionPopupTools, TheSelectionsButtonsSendTheirRequestsToTheMasterTrackInspector)
{
    ContextRef app = ContextRef::Adopt(new Context(nullptr, "selectionapp"));
    auto* master = new RecordingContext(app.Get(), "MasterTrack");
    for (int i = 0; i < 3; ++i)
        slots[static_cast<size_t>(i)]->selected = true;
    shown->fChordTools.OpenChordOptionsLayerForMultipleSelection(slots[0], Cell(slots[0]), 3);
    UIElement* panel = Layer(Tools().topLayer);
    ASSERT_NE(panel, nullptr);
    const struct
    {
        const char* help;
        uint32_t what;
    } buttons[] = {{"Regenerate chords", FourCC("genP")},
                   {"Edit chord progression", FourCC("ChPR")},
                   {"Glue chords", FourCC("ChGl")}};
    for (const auto& b : buttons)
    {
        SCOPED_TRACE(b.help);
        auto* button = dynamic_cast<UIButton*>(panel->FindIf(
            [&](UIElement* e)
            {
                return !e->HelpText().IsEmpty() &&
                       std::strncmp(e->HelpText().String(), b.help, std::strlen(b.help)) == 0;
            }));
        ASSERT_NE(button, nullptr);
        const size_t before = master->Received().size();
        button->Invoke(1);
        const std::vector<ReceivedMessage> received = master->Received();
        ASSERT_EQ(received.size(), before + 1);
        EXPECT_EQ(received[before].what, b.what);
    }
}

TEST_F(SuggestionPopupTools, TheRuleSetLinksOpenTheMasterTrackInspectorAtTheNamingFragment)
{
    ContextRef app = ContextRef::Adopt(new Context(nullptr, "popupapp"));
    auto* master = new RecordingContext(app.Get(), "MasterTrack");
    // The second line names its own rules; the link leads to it. Without a name the link leads to the root.
    SongFragment* line = slots[2]->parent;
    line->ruleSetName.SetTo("Default Major Scale Rules");
    const struct
    {
        const char* rootName;
        SongFragment* slot;
        const char* link;
        SongFragment* expected;
    } cases[] = {{"Default Major Scale Rules", slots[2], "rules", line},
                 {"Default Major Scale Rules", slots[0], "rules", song.rootFragment},
                 {"", slots[0], "norules", song.rootFragment}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.link);
        song.rootFragment->ruleSetName.SetTo(c.rootName);
        const size_t before = master->Received().size();
        OpenPopupAt(c.slot);
        auto* link = dynamic_cast<UIURLString*>(Popup()->FindChild(c.link));
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->onClick);
        link->onClick(link);
        const std::vector<ReceivedMessage> received = master->Received();
        ASSERT_EQ(received.size(), before + 2);
        EXPECT_EQ(received[before].what, FourCC("open"));
        EXPECT_EQ(received[before].message.GetPointer("fragment"), c.expected);
        EXPECT_EQ(received[before].message.GetPointer("window"), static_cast<void*>(shown->Window()));
        EXPECT_EQ(received[before + 1].what, FourCC("HLcr"));
    }
}

TEST_F(SuggestionPopupTools, ThePopupMatchesItsPictureInEachRuleSetState)
{
    // A minor named as the chord library names it, so the rules know it as the chord before the second
    // column.
    slots[1]->chord.SetFromName("Am");
    slots[2]->selected = true;
    const struct
    {
        const char* ruleSet;
        const char* golden;
    } states[] = {{"Default Major Scale Rules", "chord_suggestion_popup"},
                  {"No Such Rules", "chord_suggestion_popup_rules_missing"},
                  {"", "chord_suggestion_popup_no_rules"}};
    for (const auto& s : states)
    {
        SCOPED_TRACE(s.golden);
        song.rootFragment->ruleSetName.SetTo(s.ruleSet);
        OpenPopupAt(slots[1]);
        UIElement* layer = Popup();
        ASSERT_NE(layer, nullptr);
        layer->MoveTo(PPoint(0, 0), false);
        const PRect frame = layer->GetFrame();
        PDrawSurface surface =
            WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
        DrawElementTree(&surface, layer, surface.Bounds());
        EXPECT_TRUE(MatchesGolden(surface, s.golden));
    }
}

} // namespace
