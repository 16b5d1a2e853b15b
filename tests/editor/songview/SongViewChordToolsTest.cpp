#include "ChordToolsFixture.h"

#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/ChurchModesArticle.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordDB.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace
{

TEST_F(ChordTools, ClicksRememberASlotFirstOpenItsToolsOnTheNextAndDoNotReopenThemAtOnce)
{
    SongView& v = *shown;
    v.fChordTools.active_chord_tool = chord_tool::kQuickSuggestions;
    // The first chord click after the view was made opens the tools at once.
    v.fChordTools.OpenChordToolsForSlot(slots[1], Cell(slots[1]));
    EXPECT_NE(Tools().topLayer, 0u);
    EXPECT_NE(Tools().toolLayer, 0u);
    EXPECT_EQ(Tools().topSlot, slots[1]);

    // The slot whose tools are open: not reopened, the record forgotten.
    v.fChordTools.OpenChordToolsForSlot(slots[1], Cell(slots[1]));
    EXPECT_EQ(Tools().topLayer, 0u);
    // The click after that opens them again.
    v.fChordTools.OpenChordToolsForSlot(slots[1], Cell(slots[1]));
    EXPECT_NE(Tools().topLayer, 0u);

    // Another slot with no tools open is only remembered; the next click on it opens them.
    v.fChordTools.CloseChordLayers();
    const int layers = window->CountLayers();
    v.fChordTools.OpenChordToolsForSlot(slots[2], Cell(slots[2]));
    EXPECT_EQ(Tools().topLayer, 0u);
    EXPECT_EQ(Tools().topSlot, slots[2]);
    EXPECT_EQ(window->CountLayers(), layers);
    v.fChordTools.OpenChordToolsForSlot(slots[2], Cell(slots[2]));
    EXPECT_NE(Tools().topLayer, 0u);
    EXPECT_NE(Tools().toolLayer, 0u) << "the active tool opens with the top layer";
}

TEST_F(ChordTools, TopLayerHoldsTheToolButtonsAndStaysNearItsBox)
{
    SongView& v = *shown;
    struct row
    {
        const char* what;
        int32_t ai;
        bool aiShown;
        bool aiEnabled;
    };
    for (const row& r : {row{"no service chosen", 0, true, false}, row{"a service", 1, true, true},
                         row{"hidden", -1, false, false}})
    {
        SCOPED_TRACE(r.what);
        editor.Preferences().enable_ai_functions = r.ai;
        v.fChordTools.active_chord_tool = chord_tool::kCircleOfFifths;
        v.fChordTools.OpenChordOptionsTopLayer(slots[0], Cell(slots[0]));
        UIElement* panel = Layer(Tools().topLayer);
        ASSERT_NE(panel, nullptr);
        for (const char* name : {"tonn", "pale", "cof5ths", "sugg", "keys", "midi", "cbuilder"})
            EXPECT_NE(
                panel->FindIf([&](UIElement* e) { return e->GetName() && !std::strcmp(e->GetName(), name); }),
                nullptr)
                << name;
        UIElement* ai = panel->FindIf(
            [](UIElement* e) { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "ai"); });
        EXPECT_EQ(ai != nullptr, r.aiShown);
        if (ai != nullptr)
        {
            EXPECT_EQ(ai->IsEnabled(), r.aiEnabled);
        }
        auto* circle = dynamic_cast<UIButton*>(panel->FindIf(
            [](UIElement* e) { return e->GetName() && !std::strcmp(e->GetName(), "cof5ths"); }));
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->GetState(), 1) << "the active tool's button is pressed";
    }

    // A very wide box: the panel's middle stays within 160 of the box's left edge.
    const PRect wide(400, 200, 1200, 230);
    v.fChordTools.OpenChordOptionsTopLayer(slots[0], wide);
    PPoint topLeft;
    UIElement* panel = window->GetLayerElement(Tools().topLayer, &topLeft, nullptr);
    ASSERT_NE(panel, nullptr);
    const PPoint boxLeft = v.ToWindowPoint(PPoint(wide.left, wide.top));
    EXPECT_LE(topLeft.x + std::floor(panel->GetFrame().Width() / 2), boxLeft.x + 160 + 1);
    EXPECT_FLOAT_EQ(topLeft.y + panel->GetFrame().Height(), wide.top + v.GetFrame().top)
        << "the panel stands just above the box";
    // Close to the track headers it keeps 60 pixels from them.
    v.fChordTools.OpenChordOptionsTopLayer(slots[0], PRect(0, 60, 10, 90));
    panel = window->GetLayerElement(Tools().topLayer, &topLeft, nullptr);
    EXPECT_GE(topLeft.x + std::floor(panel->GetFrame().Width() / 2) + 1,
              static_cast<float>(v.header_width) + v.GetFrame().left + 60);
}

TEST_F(ChordTools, QuickSuggestionsListTheRulesNextChordsAfterThePreviousChordByDegree)
{
    SongView& v = *shown;
    ChordProgressionRule set;
    ASSERT_TRUE(MasterTrackChordTools::FindRulesForSlot(slots[1], set, nullptr));
    // The second slot follows C major: the rules' chords after "I", ordered by the degree they propose.
    std::vector<std::string> expected;
    std::vector<const cprule*> fromTonic;
    for (const cprule* rule : set.transition_rules)
        if (std::strcmp(rule->cur, "I") == 0) fromTonic.push_back(rule);
    std::stable_sort(fromTonic.begin(), fromTonic.end(),
                     [](const cprule* a, const cprule* b)
                     { return GetRomanDegree(a->next) < GetRomanDegree(b->next); });
    for (size_t i = 0; i < fromTonic.size() && i < 8; ++i)
        expected.push_back(fromTonic[i]->next);
    slots[1]->chord.SetFromName("Am"); // named as the chord library names it
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    ASSERT_NE(Tools().toolLayer, 0u);
    EXPECT_EQ(v.fChordTools.active_chord_tool, chord_tool::kQuickSuggestions);
    std::vector<std::string> shownNames;
    const Scale* scale = slots[1]->GetScale();
    for (UIChordButton* button : Suggestions())
    {
        shownNames.push_back(RuleChordName(button->chord, scale).String());
        EXPECT_EQ(button->flags, 0x1407u);
    }
    EXPECT_EQ(shownNames, expected);
    // The slot's own chord (A minor, "VIm") is shown selected when offered.
    for (UIChordButton* button : Suggestions())
        EXPECT_EQ(button->IsSelected(), RuleChordName(button->chord, scale) == "VIm");

    // A rule set with twelve chords after the tonic shows the first eight of them.
    auto* twelve = new ChordProgressionRule;
    twelve->name.SetTo("Twelve Rules");
    const char* offered[] = {"VII", "II", "bIII", "V7", "IIm", "VI", "IV", "III", "VIm", "IIIm", "bVII", "V"};
    for (const char* next : offered)
        twelve->AddTransitionRule("I", next, 0.5f);
    rules.AddRuleSet(twelve);
    song.rootFragment->ruleSetName.SetTo("Twelve Rules");
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    std::vector<std::pair<int, std::string>> byDegree;
    for (const char* next : offered)
        byDegree.emplace_back(GetRomanDegree(next), next);
    std::stable_sort(byDegree.begin(), byDegree.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> firstEight;
    for (size_t i = 0; i < 8; ++i)
        firstEight.push_back(byDegree[i].second);
    std::vector<std::string> twelveShown;
    for (UIChordButton* button : Suggestions())
        twelveShown.push_back(RuleChordName(button->chord, scale).String());
    EXPECT_EQ(twelveShown, firstEight);
    song.rootFragment->ruleSetName.SetTo("Default Major Scale Rules");

    // The first slot has no previous chord: the start rules.
    v.fChordTools.OpenQuickSuggestionLayer(slots[0], Cell(slots[0]));
    TList<cprule*> starts;
    CollectStartChordsByDegree(set, starts);
    const std::vector<UIChordButton*> first = Suggestions();
    ASSERT_EQ(static_cast<int>(first.size()), std::min(starts.CountItems(), 8));
    EXPECT_EQ(RuleChordName(first[0]->chord, scale), PString(starts.ItemAt(0)->next));
}

TEST_F(ChordTools, APreviousChordNoRuleNamesShowsTheNoRuleText)
{
    SongView& v = *shown;
    // Slot 4 follows C# major, which the major rules never start from.
    v.fChordTools.OpenQuickSuggestionLayer(slots[4], Cell(slots[4]));
    EXPECT_TRUE(Suggestions().empty());
    EXPECT_EQ(NoRuleText(), "No rule found. Please check the rules.");

    // Without a rule set name only the link to the inspector is shown.
    song.rootFragment->ruleSetName.SetTo("");
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    EXPECT_NE(Layer(Tools().toolLayer)->FindChild("norules"), nullptr);
    song.rootFragment->ruleSetName.SetTo("No Such Rules");
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    EXPECT_NE(Layer(Tools().toolLayer)->FindChild("rulesmissing"), nullptr);
}

TEST_F(ChordTools, ClosingTheQuickSuggestionsUnregistersTheirButtonLists)
{
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    UIChordSettings* settings = ChordPaletteSettings();
    auto registered = [&]
    {
        for (int i = 0; i < settings->CountRegistrations(); ++i)
            if (settings->RegistrationAt(i)->code == chord_list_code::kQuick) return true;
        return false;
    };
    EXPECT_TRUE(registered());
    // Reopened for another slot: the old layer goes, and its closing leaves the new list registered.
    const int layers = window->CountLayers();
    const uint32_t first = Tools().toolLayer;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[2], Cell(slots[2]));
    EXPECT_FALSE(window->HasLayer(first));
    EXPECT_EQ(window->CountLayers(), layers);
    EXPECT_TRUE(registered());
    shown->fChordTools.CloseChordLayers();
    EXPECT_FALSE(registered());
}

TEST_F(ChordTools, MultipleSelectionLayerOffersGlueOnlyForSeveralChords)
{
    SongView& v = *shown;
    auto findNamed = [&](const char* icon)
    {
        UIElement* panel = Layer(Tools().topLayer);
        return panel == nullptr
                   ? nullptr
                   : panel->FindIf(
                         [&](UIElement* e)
                         {
                             return e->GetName() != nullptr && !std::strcmp(e->GetName(), icon) &&
                                    !e->HelpText().IsEmpty() &&
                                    std::strstr(e->HelpText().String(), "Glue") != nullptr;
                         });
    };
    v.fChordTools.OpenChordOptionsLayerForMultipleSelection(slots[0], Cell(slots[0]), 1);
    ASSERT_NE(Tools().topLayer, 0u);
    EXPECT_EQ(findNamed("edit"), nullptr);
    // Asked again for the same slot: the record is dropped, nothing reopens.
    v.fChordTools.OpenChordOptionsLayerForMultipleSelection(slots[0], Cell(slots[0]), 1);
    EXPECT_EQ(Tools().topLayer, 0u);
    v.fChordTools.OpenChordOptionsLayerForMultipleSelection(slots[2], Cell(slots[2]), 3);
    EXPECT_NE(findNamed("edit"), nullptr);
}

TEST_F(ChordTools, TheQuickSuggestionsStayClosedWhileTheChordSelectorIsOpenWhenAskedTo)
{
    SongView& v = *shown;
    SongEditorContext context(&editor, nullptr, &host);
    v.chord_context = &context;
    v.fChordTools.chord_selector_open = true;
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    EXPECT_NE(context.chord_tools.toolLayer, 0u) << "the option is off by default";
    v.fChordTools.CloseChordLayers();
    context.dont_show_quick_suggestions_when_palette_is_open = 1;
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    EXPECT_EQ(context.chord_tools.toolLayer, 0u);
    v.fChordTools.chord_selector_open = false;
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    EXPECT_NE(context.chord_tools.toolLayer, 0u);
    v.fChordTools.CloseChordLayers();
    v.chord_context = nullptr;
}

TEST_F(ChordTools, AChosenSuggestionRepairsTheFollowingChordsUntilTheRulesAllowTheNextStep)
{
    auto* set = new ChordProgressionRule;
    set->name.SetTo("Repair Rules");
    for (const auto& [from, to] : std::vector<std::pair<const char*, const char*>>{{"I", "IIm"},
                                                                                   {"I", "IV"},
                                                                                   {"I", "VIm"},
                                                                                   {"IIm", "V"},
                                                                                   {"IV", "V"},
                                                                                   {"V", "I"},
                                                                                   {"VIm", "I"},
                                                                                   {"IV", "I"}})
        set->AddTransitionRule(from, to, 1.0f);
    rules.AddRuleSet(set);
    song.rootFragment->ruleSetName.SetTo("Repair Rules");
    struct row
    {
        const char* what;
        int slot;
        const char* chosen;
        std::vector<std::string> after; // the rule names of the first four slots, then of the last one
    };
    const row rows[] = {
        {"allowed before the next chord: only the slot changes", 1, "IIm", {"I", "IIm", "V", "I", "I"}},
        // VIm to V is not allowed, VIm to the I after it is: the third slot takes I. I to I is not allowed
        // either and no rule leads from I to the chorus' V, so the fourth takes the first chord after I by
        // degree, from which V may follow.
        {"the next chord not allowed but the one after: the next takes that chord",
         1,
         "VIm",
         {"I", "VIm", "I", "IIm", "I"}},
        {"the last position changes only itself", 7, "IV", {"I", "IV", "V", "I", "IV"}},
    };
    const char* start[] = {"C", "F", "G", "C", "G", "C", "Dm", "C"};
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        for (size_t i = 0; i < slots.size(); ++i)
            slots[i]->chord.SetFromName(start[i]);
        shown->fChordTools.ChooseSuggestedChord(slots[static_cast<size_t>(r.slot)], r.chosen);
        std::vector<std::string> names;
        for (int i : {0, 1, 2, 3, 7})
            names.push_back(
                RuleChordName(slots[static_cast<size_t>(i)]->chord, slots[static_cast<size_t>(i)]->GetScale())
                    .String());
        EXPECT_EQ(names, r.after);
    }
}

TEST_F(ChordTools, TurningTheActiveToolsButtonOffClosesItsLayer)
{
    SongView& v = *shown;
    v.fChordTools.active_chord_tool = chord_tool::kQuickSuggestions;
    v.fChordTools.OpenChordOptionsTopLayer(slots[1], Cell(slots[1]));
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    const uint32_t quick = Tools().toolLayer;
    ASSERT_TRUE(window->HasLayer(quick));
    auto* sugg = dynamic_cast<UIButton*>(
        Layer(Tools().topLayer)
            ->FindIf([](UIElement* e)
                     { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "sugg"); }));
    ASSERT_NE(sugg, nullptr);
    ASSERT_EQ(sugg->GetState(), 1);
    const PPoint middle((sugg->GetFrame().left + sugg->GetFrame().right) / 2,
                        (sugg->GetFrame().top + sugg->GetFrame().bottom) / 2);
    sugg->MouseDown(middle, 1, 1, 0);
    sugg->MouseUp(middle);
    EXPECT_EQ(sugg->GetState(), 0);
    EXPECT_FALSE(window->HasLayer(quick));
    EXPECT_EQ(Tools().toolLayer, 0u);
    EXPECT_EQ(v.fChordTools.active_chord_tool, chord_tool::kNone);
    // The next chord box click opens only the top layer.
    v.fChordTools.OpenChordToolsForSlot(slots[1], Cell(slots[1]));
    v.fChordTools.OpenChordToolsForSlot(slots[1], Cell(slots[1]));
    EXPECT_NE(Tools().topLayer, 0u);
    EXPECT_EQ(Tools().toolLayer, 0u);
}

TEST_F(ChordTools, ReadMoreOpensTheArticleOfTheSettingAndOnlyAWebAddress)
{
    FakeDesktopPrograms desktop;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    auto* modes = dynamic_cast<UIURLString*>(
        Layer(Tools().toolLayer)
            ->FindIf([](UIElement* e)
                     { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "churchmodes"); }));
    ASSERT_NE(modes, nullptr);
    const int layers = window->CountLayers();
    modes->onClick(modes);
    ASSERT_EQ(window->CountLayers(), layers + 1);
    UIElement* help = window->LayerAt(window->CountLayers() - 1)->element;
    auto* readMore = dynamic_cast<UIURLString*>(help->FindIf(
        [](UIElement* e) { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "readmorelink"); }));
    ASSERT_NE(readMore, nullptr);
    for (const char* mode : {"Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian", "Locrian"})
        EXPECT_NE(help->FindIf([&](UIElement* e)
                               { return e->GetName() != nullptr && !std::strcmp(e->GetName(), mode); }),
                  nullptr)
            << mode;
    // Each mode shows its notes on one octave: Dorian on C has E flat and B flat, not E and B.
    UIElement* dorian = help->FindIf(
        [](UIElement* e) { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "Dorian"); });
    auto* keys = dynamic_cast<UIKeyboard*>(dorian->FindIf(
        [](UIElement* e) { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "UIKeyboard"); }));
    ASSERT_NE(keys, nullptr);
    std::vector<int> marked;
    for (int note = 0; note < 12; ++note)
        if (keys->IsSelected(note)) marked.push_back(note);
    EXPECT_EQ(marked, (std::vector<int>{0, 2, 3, 5, 7, 9, 10}));

    // Without settings the link opens the encyclopaedia's page; the settings may name another.
    readMore->onClick(readMore);
    std::vector<FakeDesktopPrograms::Call> calls = desktop.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "xdg-open");
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{kDefaultChurchModesArticle}));
    PMessage settings(0);
    settings.AddString("church_modes_article_url", "https://example.org/modes");
    EXPECT_TRUE(OpenChurchModesArticle(ChurchModesArticleAddress(&settings).String()));
    calls = desktop.Calls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"https://example.org/modes"}));

    // A setting that is no web page is never handed over.
    for (const char* address : {"file:///etc/passwd", "; rm -rf ~", "/tmp"})
        EXPECT_FALSE(OpenChurchModesArticle(address)) << address;
    EXPECT_EQ(desktop.Calls().size(), 2u);
    // The stand-in reads its answer after recording the call: it finishes before its folder goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

TEST_F(ChordTools, TypedChordNamesFillTheSlotsFromTheNamedOneWithTheirScales)
{
    SongView& v = *shown;
    auto letters = [](SongFragment* slot)
    {
        return std::string(
            BasicChord(slot->chord).GetDisplayNamePlain(0, slot->GetScale(), true, false).String());
    };

    v.fChordTools.named_slot = slots[0];
    EXPECT_TRUE(v.fChordTools.EnterChordNames("(c minor) gm (g minor) cm", true).IsEmpty());
    EXPECT_EQ(slots[0]->scale.name, PString("Minor"));
    EXPECT_EQ(slots[0]->scale.root, 0);
    EXPECT_EQ(letters(slots[0]), "Gm");
    EXPECT_EQ(slots[1]->scale.name, PString("Minor"));
    EXPECT_EQ(slots[1]->scale.root, 7);
    EXPECT_EQ(letters(slots[1]), "Cm");
    EXPECT_TRUE(slots[1]->selected);
    EXPECT_FALSE(slots[0]->selected);
    EXPECT_EQ(v.fChordTools.last_entry, PString("(c minor) gm (g minor) cm"));

    // "Dorian" alone reads its D as the key and "orian" as a scale nobody knows.
    v.fChordTools.named_slot = slots[2];
    v.fChordTools.EnterChordNames("(Dorian)", true);
    EXPECT_TRUE(slots[2]->scale.name.IsEmpty());
    EXPECT_EQ(slots[2]->scale.intervals.Count(), 0);
    EXPECT_EQ(slots[2]->scale.root, 2);

    // An unknown word keeps its slot and is reported; the next name goes to the next slot.
    const std::string before = letters(slots[3]);
    v.fChordTools.named_slot = slots[3];
    EXPECT_EQ(v.fChordTools.EnterChordNames("xyzzy F", true), PString("xyzzy"));
    EXPECT_EQ(letters(slots[3]), before);
    EXPECT_EQ(letters(slots[4]), "F");

    // Names past the last slot are dropped.
    v.fChordTools.named_slot = slots.back();
    EXPECT_TRUE(v.fChordTools.EnterChordNames("Am Dm Em", true).IsEmpty());
    EXPECT_EQ(letters(slots.back()), "Am");
}

TEST_F(ChordTools, TheChordNameEntryOpensBelowItsCellWithTheSlotsChord)
{
    SongView& v = *shown;
    slots[1]->chord.SetFromName("Am");
    v.fChordTools.OpenKeyboardLayer(slots[1], Cell(slots[1]));
    EXPECT_EQ(v.fChordTools.active_chord_tool, chord_tool::kChordNames);
    EXPECT_EQ(v.fChordTools.named_slot, slots[1]);
    UIElement* layer = Layer(Tools().toolLayer);
    ASSERT_NE(layer, nullptr);
    auto* field = dynamic_cast<UITextControl*>(layer->FindIf(
        [](UIElement* e) { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "labl"); }));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetText(), "Am");
    EXPECT_EQ(field->placeholder, PString("Chord names"));
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(ChordTools, TopLayerAndQuickSuggestionsMatchTheirPictures)
{
    SongView& v = *shown;
    const struct
    {
        const char* name;
        SongFragment* slot;
        bool top;
    } pictures[] = {{"chord_options_top_layer", slots[1], true},
                    {"quick_suggestions", slots[1], false},
                    {"quick_suggestions_no_rule", slots[4], false}};
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE(picture.name);
        if (picture.top)
            v.fChordTools.OpenChordOptionsTopLayer(picture.slot, Cell(picture.slot));
        else
            v.fChordTools.OpenQuickSuggestionLayer(picture.slot, Cell(picture.slot));
        UIElement* layer = Layer(picture.top ? Tools().topLayer : Tools().toolLayer);
        ASSERT_NE(layer, nullptr);
        // Drawn from its own top-left corner, wherever the window put it.
        layer->MoveTo(PPoint(0, 0), false);
        const PRect frame = layer->GetFrame();
        PDrawSurface surface =
            WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
        DrawElementTree(&surface, layer, surface.Bounds());
        EXPECT_TRUE(MatchesGolden(surface, picture.name));
    }
}

// Three chords selected: the multiple selection's panel carries the operations grid beside its buttons.
TEST_F(ChordTools, TheChordOperationsGridMatchesItsPicture)
{
    for (int i = 0; i < 3; ++i)
        slots[static_cast<size_t>(i)]->selected = true;
    shown->fChordTools.OpenChordOptionsLayerForMultipleSelection(slots[0], Cell(slots[0]), 3);
    UIElement* layer = Layer(Tools().topLayer);
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->FindChild("chordoperations"), nullptr);
    EXPECT_NE(layer->FindChild("Auto 13th"), nullptr);
    EXPECT_EQ(shown->fChordTools.chord_operations_saved.size(), 3u);
    layer->MoveTo(PPoint(0, 0), false);
    const PRect frame = layer->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, layer, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "chord_operations_layer"));
}

} // namespace

// The Chord Selector asked for on a chord cell opens on its slot just below the cell: one pixel right of its
// left edge (after the rounded horizontal scroll) and one below its bottom, on the screen.
TEST_F(ChordTools, TheChordSelectorRequestPlacesTheWindowJustBelowTheCell)
{
    SongView& v = *shown;
    v.MakeDataPosition()->scroll.x = 300.6f; // rounded to 301
    const segmentphrase* cell = nullptr;
    for (const segmentinfo& band : v.segments)
        if (band.kind == segment_kind::SEG_MASTER_TRACK && band.phrases)
            for (const segmentphrase& each : *band.phrases)
                if (cell == nullptr && each.fragment == slots[1]) cell = &each;
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(v.fChordTools.FindChordCell(cell), cell);
    PMessage request;
    ASSERT_TRUE(v.fChordTools.PrepareChordSelectorRequest(cell, &request));
    EXPECT_EQ(request.what, FourCC("PAL!"));
    EXPECT_EQ(request.GetPointer("fragment"), slots[1]);
    PPoint at;
    ASSERT_EQ(request.FindPoint("position", &at), 0);
    const PRect screen = window->GetScreenFrame();
    const PRect frame = v.GetFrame();
    EXPECT_EQ(at, PPoint(screen.left + frame.left + static_cast<float>(cell->x) - 301 + 1,
                         screen.top + frame.top + static_cast<float>(cell->y + cell->height) + 1));
    EXPECT_EQ(v.fChordTools.chord_selector_target, slots[1]);

    // A copy of a cell is no cell of the layout; a cell without a slot asks for nothing.
    segmentphrase stranger = *cell;
    EXPECT_EQ(v.fChordTools.FindChordCell(&stranger), nullptr);
    EXPECT_EQ(v.fChordTools.FindChordCell(nullptr), nullptr);
    stranger.fragment = nullptr;
    v.fChordTools.chord_selector_target = nullptr;
    PMessage none;
    EXPECT_FALSE(v.fChordTools.PrepareChordSelectorRequest(&stranger, &none));
    EXPECT_EQ(v.fChordTools.chord_selector_target, nullptr);
}
