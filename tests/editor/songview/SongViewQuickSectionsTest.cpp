// The quick suggestions' sections that follow the chord: the builder and a voicing change refresh the others,
// the voicing section writes the slot, an option switched on shows its section in the open layer, and the
// rule-set and scale links reach the master track inspector.
#include "ChordToolsFixture.h"

#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordButton.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordVoicingDB.h"
#include "theory/Voicing.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIURLString.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Returns the first element that FindIf meets with exactly this name, or null. A null tree also
// gives null, so calls can be nested: when the outer section is absent the inner lookup yields
// null too, and one ASSERT_NE on the result covers both. Elements without a name are passed over
// before strcmp, which must not get a null pointer.
UIElement* QuickNamed(UIElement* tree, const char* name)
{
    return tree == nullptr
               ? nullptr
               : tree->FindIf([name](UIElement* e)
                              { return e->GetName() != nullptr && !std::strcmp(e->GetName(), name); });
}

// The chord names of the substitution list of the layer, in order.
std::vector<std::string> QuickSubstitutions(UIElement* layer, const Scale* scale)
{
    std::vector<std::string> names;
    UIElement* section = nullptr;
    // The name alone does not settle which section is meant: it must also hold a text reading
    // "Chord Substitutions". The inner FindIf serves only as a yes or no, the outer one keeps the
    // section itself.
    layer->FindIf(
        [&](UIElement* e)
        {
            if (e->GetName() == nullptr || std::strcmp(e->GetName(), "relatedsection") != 0) return false;
            const bool match = e->FindIf(
                                   [](UIElement* t)
                                   {
                                       auto* text = dynamic_cast<UIString*>(t);
                                       return text != nullptr && text->GetText() == "Chord Substitutions";
                                   }) != nullptr;
            if (match) section = e;
            return match;
        });
    // An absent section and one without chord buttons both give an empty list, so a caller has to
    // check for emptiness before comparing two lists.
    if (section == nullptr) return names;
    // FindIf is used as a plain walk here: the callback never returns true, so the search does not
    // stop at the first button and the names come in the order of the walk.
    section->FindIf(
        [&](UIElement* e)
        {
            if (auto* button = dynamic_cast<UIChordButton*>(e))
                names.emplace_back(
                    BasicChord(button->chord).GetDisplayNamePlain(1, scale, true, false).String());
            return false;
        });
    return names;
}

// The master track inspector's part: what it was asked, in order.
class QuickMasterTrackStandIn : public Context
{
public:
    // Registers under the master track context's name, so messages sent to that name arrive here
    // while an instance exists. A test must create it before it clicks a link.
    QuickMasterTrackStandIn() : Context(nullptr, kMasterTrackContextName) {}
    bool MessageReceived(PMessage* message) override
    {
        void* fragment = nullptr;
        // Only "open" is searched for a fragment. Other messages are recorded with a null pointer,
        // which is why the expected lists pair their codes with nullptr.
        if (message->what == FourCC("open")) message->FindPointer("fragment", &fragment);
        asked.emplace_back(message->what, static_cast<SongFragment*>(fragment));
        return true;
    }
    std::vector<std::pair<uint32_t, SongFragment*>> asked;
};

// Adds a SongEditorContext to the chord tools fixture and hangs it on the shown view. The tests
// set the show_ options on that context, mostly before opening a layer, and then look into the
// layer by element names.
class QuickSections : public ChordTools
{
public:
    void SetUp() override
    {
        ChordTools::SetUp();
        context.reset(new SongEditorContext(&editor, nullptr, &host));
        shown->chord_context = context.get();
    }
    void TearDown() override
    {
        // The order matters: the layers close while the context still exists, the view lets go of
        // its pointer before the context is destroyed, and the base fixture goes last because the
        // context was built on its editor and host.
        shown->fChordTools.CloseChordLayers();
        shown->chord_context = nullptr;
        context.reset();
        ChordTools::TearDown();
    }
    UIElement* QuickLayer() { return Layer(Tools().toolLayer); }
    // Lets the window's turn after an event come.
    bool WaitFor(const std::function<bool()>& done)
    {
        // At most 400 rounds of 5 ms, so about two seconds before giving up. The main thread's
        // jobs run here, on the test's own thread; without that call posted work would not get its
        // turn. The condition is asked once more at the end, so the result also counts what the
        // last round did.
        for (int i = 0; i < 400 && !done(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            platform.RunMainThreadJobs();
        }
        return done();
    }
    OwnedSongContext context;
};

TEST_F(QuickSections, TheBuilderRefreshesTheSubstitutionsAsAFreshLayerShowsThem)
{
    context->show_chord_builder = 1;
    context->show_substituted_chords = 1;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[0], Cell(slots[0])); // C in C major
    const Scale* scale = slots[0]->GetScale();
    const std::vector<std::string> before = QuickSubstitutions(QuickLayer(), scale);
    ASSERT_FALSE(before.empty());
    // The inner lookup limits the search for the button to the builder, so a button of the same
    // name elsewhere in the layer cannot be taken for it.
    auto* seventh = dynamic_cast<UIButton*>(QuickNamed(QuickNamed(QuickLayer(), "chordbuilder"), "\u266D7"));
    ASSERT_NE(seventh, nullptr);
    seventh->SetState(1);
    seventh->Invoke(1);
    const std::vector<std::string> refreshed = QuickSubstitutions(QuickLayer(), scale);

    // A layer opened anew for the same slot is the reference, so no chord names need to be written
    // down here. Equality alone would also hold if the click had changed nothing; the comparison
    // with the list from before the click rules that out.
    shown->fChordTools.OpenQuickSuggestionLayer(slots[0], Cell(slots[0]));
    const std::vector<std::string> fresh = QuickSubstitutions(QuickLayer(), scale);
    EXPECT_EQ(refreshed, fresh);
    EXPECT_NE(refreshed, before) << "a seventh chord has other substitutions than its triad";
}

TEST_F(QuickSections, AVoicingChosenInItsSectionIsTheSlots)
{
    // The voicing database works on a copy in a scratch folder, not on the file in the source
    // tree.
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = scratch / "ChordVoicings";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(SourceFile("data/ChordVoicings/DefaultVoicings.vqVOIC"),
                               folder + "/DefaultVoicings.vqVOIC");
    ChordVoicingDB voicings(folder.c_str());
    context->show_chord_voicing_editor = 1;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[0], Cell(slots[0]));
    auto* voicing = dynamic_cast<ChordVoicingEditor*>(QuickNamed(QuickLayer(), "voicingeditor"));
    ASSERT_NE(voicing, nullptr);
    UIPopUp* menu = voicing->MenuField()->GetPopUp();
    // Item 1 is the one chosen below, so the menu needs at least two entries.
    ASSERT_GT(menu->CountItems(), 1);
    const PString pattern = menu->ItemAt(1)->GetData()->GetString();
    voicing->ChooseVoicing(pattern);
    EXPECT_EQ(GetVoicingPatternName(BasicChord(slots[0]->chord).VoicingNameText()),
              GetVoicingPatternName(pattern));
    // The name could be right while the notes are not. The expected chord therefore gets the
    // pattern set explicitly, and both chords calculate their notes on the slot's scale before the
    // voiced notes are compared.
    BasicChord expected(slots[0]->chord);
    expected.SetVoicingPattern(pattern);
    expected.CalculateNotes(slots[0]->GetScale());
    BasicChord slot(slots[0]->chord);
    slot.CalculateNotes(slots[0]->GetScale());
    EXPECT_EQ(std::vector<int>(slot.voicedNotes.begin(), slot.voicedNotes.end()),
              std::vector<int>(expected.voicedNotes.begin(), expected.voicedNotes.end()));

    // Another chord chosen in the layer: the voicing editor shows it.
    ASSERT_FALSE(Suggestions().empty());
    UIChordButton* other = Suggestions().back();
    other->onClick(other);
    // Looked up again because choosing a chord may have replaced the section, and the earlier
    // pointer must not be relied on after the click.
    voicing = dynamic_cast<ChordVoicingEditor*>(QuickNamed(QuickLayer(), "voicingeditor"));
    ASSERT_NE(voicing, nullptr);
    EXPECT_EQ(shown->fChordTools.voicing_chord.intervals.Count(),
              BasicChord(slots[0]->chord).intervals.Count());
}

TEST_F(QuickSections, ASectionSwitchedOnShowsInTheOpenLayerAtOnce)
{
    // Both sections start switched off, so their appearance below can only come from the toggles.
    context->show_chord_builder = 0;
    context->show_chord_voicing_editor = 0;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    const uint32_t first = Tools().toolLayer;
    ASSERT_EQ(QuickNamed(QuickLayer(), "chordbuildersection"), nullptr);
    struct row
    {
        int index;
        const char* section;
    };
    // Option 8 belongs to the builder section and 9 to the voicing section. The second round
    // starts from the layer that the first one built.
    for (const row& r : {row{8, "chordbuildersection"}, row{9, "chordvoicingsection"}})
    {
        SCOPED_TRACE(r.section);
        const uint32_t open = Tools().toolLayer;
        shown->fChordTools.ToggleQuickSuggestionOption(r.index);
        // An id of 0 means no layer is open, so a moment between closing and reopening does not
        // end the wait.
        ASSERT_TRUE(WaitFor([&] { return Tools().toolLayer != open && Tools().toolLayer != 0; }));
        EXPECT_NE(QuickNamed(QuickLayer(), r.section), nullptr);
        EXPECT_EQ(Tools().quickState->slot, slots[1]) << "built anew for the same slot";
    }
    EXPECT_FALSE(window->HasLayer(first));
    EXPECT_EQ(context->show_chord_builder, 1);
    // The last option decides only whether the layer opens: the layer stays as it is.
    const uint32_t open = Tools().toolLayer;
    shown->fChordTools.ToggleQuickSuggestionOption(10);
    EXPECT_EQ(context->dont_show_quick_suggestions_when_palette_is_open, 1);
    // There is no event to wait for when nothing should happen. The pause and one run of the jobs
    // give a rebuild the chance to show itself as a changed layer id.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platform.RunMainThreadJobs();
    EXPECT_EQ(Tools().toolLayer, open);
}

TEST_F(QuickSections, TheRuleSetAndScaleLinksOpenTheMasterTrackInspectorAtTheirFragment)
{
    QuickMasterTrackStandIn inspector;
    context->show_chords_on_scale = 1;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    auto* rules = dynamic_cast<UIURLString*>(QuickNamed(QuickLayer(), "rules"));
    auto* scale = dynamic_cast<UIURLString*>(QuickNamed(QuickLayer(), "scalelink"));
    ASSERT_NE(rules, nullptr);
    ASSERT_NE(scale, nullptr);
    ASSERT_TRUE(rules->onClick);
    ASSERT_TRUE(scale->onClick);
    // Each link sends two messages, first "open" with the fragment and then a code of its own
    // without one. The vectors are compared in order, so swapped messages would fail as well.
    rules->onClick(rules);
    scale->onClick(scale);
    // Both the rule set and the scale are the composition's, so the root holds them.
    const std::vector<std::pair<uint32_t, SongFragment*>> expected = {{FourCC("open"), song.rootFragment},
                                                                      {FourCC("HLcr"), nullptr},
                                                                      {FourCC("open"), song.rootFragment},
                                                                      {FourCC("HLsc"), nullptr}};
    EXPECT_EQ(inspector.asked, expected);

    // Without a rule set the layer's only link asks the same for the composition.
    song.rootFragment->ruleSetName.SetTo("");
    // Emptied so that the next comparison sees only the third click. The layer is opened again
    // because the links it holds were built while the rule set still had a name.
    inspector.asked.clear();
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    auto* none = dynamic_cast<UIURLString*>(QuickNamed(QuickLayer(), "norules"));
    ASSERT_NE(none, nullptr);
    none->onClick(none);
    EXPECT_EQ(inspector.asked, (std::vector<std::pair<uint32_t, SongFragment*>>{
                                   {FourCC("open"), song.rootFragment}, {FourCC("HLcr"), nullptr}}));
    song.rootFragment->ruleSetName.SetTo("Default Major Scale Rules");
}
// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(QuickSections, TheQuickSuggestionsWithTheVoicingSectionMatchTheirPicture)
{
    context->show_chord_voicing_editor = 1;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    UIElement* layer = QuickLayer();
    ASSERT_NE(layer, nullptr);
    // With the layer at the origin its coordinates are those of the surface, which is made just as
    // large as the layer, cut to whole pixels.
    layer->MoveTo(PPoint(0, 0), false);
    const PRect frame = layer->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, layer, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "quick_suggestions_voicing_section"));
}
} // namespace
