/*
 * Drives the structure bar's inspector over a small song: a test shows a node with ShowFragment,
 * calls an edit handler or passes in a message, then reads back the song, the bar's controls, the
 * undo labels and the notices on the bus. The first fixture builds the bar; a derived one names
 * the parts and gives one line chords for the tests of the lists and the properties panel. No
 * window is attached, so the handlers are called directly. The external tempo and signature live
 * outside the fixture, so whatever a test sets there must be put back before the next one runs.
 */
#include "editor/inspectors/UIStructureInspector.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/EditorScenes.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "model/song/SongScenes.h"
#include "model/song/TimeSignature.h"
#include "tests/model/song/SongEditFixture.h"
#include "tests/support/RecordingContext.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using BarStrings = std::vector<std::string>;

// The edit song (parts of 2, 1 and 1 lines; the second part in 3/4 at 90) with the structure bar built.
class StructureBarTest : public SongEditTest
{
protected:
    void SetUp() override
    {
        SongEditTest::SetUp();
        editor.SetSong(&song);
        inspector = new UIStructureInspector(editor.GetBusContext(), &editor);
        // Stands in for the undo history and keeps the label alone, so a test can tell which steps
        // an edit asked for. The text is copied into a string, so the pointer need not outlive the
        // call.
        inspector->recordUndo = [this](const char* text) { labels.emplace_back(text); };
        // Reads the flag at each call, so a test may switch hostTempo after SetUp and before the
        // next ShowFragment.
        inspector->hostTempoMode = [this] { return hostTempo; };
        // Listens on the same bus the inspector is attached to, and subscribes to both notices
        // before any test edits the song.
        listener = new RecordingContext(editor.GetBusContext(), "bar listener");
        listener->Subscribe("Structure:ActiveViewChanged");
        listener->Subscribe("Structure:FragmentDataChanged");
        bar.reset(inspector->CreateStructureBar());
    }
    void TearDown() override
    {
        // The bar goes first, while the inspector behind its controls still exists. The listener
        // and inspector follow while the editor, a member, still provides their bus, and the
        // editor lets go of the song before the base fixture tears it down.
        bar.reset();
        listener->Release();
        inspector->Release();
        editor.SetSong(nullptr);
        // One test leaves 6/8 here. The signature is not part of the editor, so without this line
        // it would carry over into later tests.
        external_time::SetSignature(4, 4);
        SongEditTest::TearDown();
    }
    // Which of the breadcrumb's elements show, in their order.
    BarStrings Shown()
    {
        BarStrings shown;
        // The table sets the order of the result, so an expected list must name the elements in
        // this order.
        const std::vector<std::pair<const char*, UIElement*>> elements = {
            {"part", inspector->PartLink()},          {"lines>", inspector->ShowLinesButton()},
            {"line", inspector->LineLink()},          {"chords>", inspector->ShowChordsButton()},
            {"position", inspector->PositionLabel()}, {"scale box", inspector->ScaleBox()},
            {"tempo box", inspector->TempoBox()},     {"signature box", inspector->SignatureBox()}};
        for (const auto& [name, element] : elements)
            if (!element->IsHidden()) shown.emplace_back(name);
        return shown;
    }
    // Picks the nodes out of the view notices in order of arrival and skips the data notices the
    // listener also gets. A notice without an object adds a null, so it makes a comparison fail
    // and does not vanish.
    std::vector<SongFragment*> ActiveViews()
    {
        std::vector<SongFragment*> views;
        for (const ReceivedMessage& message : listener->Received())
        {
            if (message.Name().find("ActiveViewChanged") == std::string::npos) continue;
            void* object = nullptr;
            message.message.FindPointer("object", &object);
            // The message carries an untyped pointer; the cast holds only as long as the sender
            // puts a SongFragment pointer under "object".
            views.push_back(static_cast<SongFragment*>(object));
        }
        return views;
    }
    // The array reference admits exactly four characters and the terminator, so a code of another
    // length does not compile. The inspector handles the message within the call, with no queue in
    // between.
    void Send(const char (&code)[5])
    {
        PMessage message(FourCC(code));
        inspector->MessageReceived(&message);
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    // Held raw and given up with Release() in TearDown, unlike the bar, which the fixture owns and
    // deletes.
    UIStructureInspector* inspector = nullptr;
    RecordingContext* listener = nullptr;
    std::unique_ptr<UIElement> bar;
    bool hostTempo = false;
    // The labels of the undo steps asked for, oldest first; empty means that no edit recorded one.
    BarStrings labels;
};
} // namespace

TEST_F(StructureBarTest, TheBreadcrumbShowsWhatTheInspectedLevelHas)
{
    // The second slot of the first line is the deepest level, so the whole breadcrumb shows. The
    // steps below go up to a part and then to the composition, and the breadcrumb shrinks each
    // time.
    inspector->ShowFragment(Line(0, 0)->ChildAt(1));
    EXPECT_EQ(Shown(), (BarStrings{"part", "lines>", "line", "chords>", "position", "scale box", "tempo box",
                                   "signature box"}));
    EXPECT_STREQ(inspector->PositionLabel()->GetText().String(), "@2.1.00") << "the slot starts at bar 2";
    inspector->ShowFragment(song.rootFragment->ChildAt(1));
    EXPECT_EQ(Shown(), (BarStrings{"part", "lines>", "scale box", "tempo box", "signature box"}));
    inspector->ShowFragment(song.rootFragment);
    EXPECT_TRUE(Shown().empty());
    // The composition has nothing above it to inherit from: its override boxes are hidden, yet the
    // three controls stay enabled because they edit its own values.
    EXPECT_TRUE(inspector->ScaleControl()->IsEnabled());
    EXPECT_TRUE(inspector->TempoControl()->IsEnabled());
    EXPECT_TRUE(inspector->SignatureControl()->IsEnabled());
}

TEST_F(StructureBarTest, APartWithoutATempoShowsItsParentsAndTheBoxStoresIt)
{
    SongFragment* part = song.rootFragment->ChildAt(0);
    // A tempo of -1 means the node has none of its own. The control then shows the composition's
    // 120, greyed out, and the box is unchecked.
    part->tempo = -1.0f;
    inspector->ShowFragment(part);
    EXPECT_EQ(inspector->TempoBox()->GetState(), 0);
    EXPECT_FALSE(inspector->TempoControl()->IsEnabled());
    EXPECT_EQ(inspector->TempoControl()->Tempo(), 120.0f);
    inspector->TempoOverride(true);
    EXPECT_EQ(part->tempo, 120.0f) << "the tempo in force becomes the part's own: nothing audible changes";
    EXPECT_TRUE(inspector->TempoControl()->IsEnabled());
    inspector->TempoChanged(97.5f);
    EXPECT_EQ(part->tempo, 97.5f);
    inspector->TempoOverride(false);
    EXPECT_EQ(part->tempo, -1.0f);
    // One label for each of the three edits. The tempo is written with two decimals, so 97.5 reads
    // "97.50".
    EXPECT_EQ(labels,
              (BarStrings{"Tempo override changed", "Tempo changed to 97.50", "Tempo override changed"}));
}

TEST_F(StructureBarTest, TheHostsTempoKeepsTheTempoControlOffAtEveryLevel)
{
    hostTempo = true;
    // Gives this part its own tempo, so the loop also covers a node whose control would be enabled
    // if the host did not set the tempo.
    song.rootFragment->ChildAt(1)->tempo = 90.0f;
    for (SongFragment* fragment : {song.rootFragment, song.rootFragment->ChildAt(1), Line(0, 0)})
    {
        inspector->ShowFragment(fragment);
        EXPECT_FALSE(inspector->TempoControl()->IsEnabled()) << fragment->level;
        EXPECT_TRUE(inspector->TempoControl()->usesHostTempo);
    }
}

TEST_F(StructureBarTest, ASignatureBoxUnderTheHostsSignatureStoresWhatTheHostReports)
{
    // The composition holds a marker in place of a signature, so the line inherits whatever the
    // host reports. Switching the override on must store that value, 4/4, and not the marker;
    // switching it off stores 0/0, which stands for no signature of its own.
    song.rootFragment->signature = TimeSignature::ExternalMarker();
    external_time::SetSignature(4, 4);
    inspector->ShowFragment(Line(0, 0));
    inspector->SignatureOverride(true);
    EXPECT_EQ(Line(0, 0)->signature, TimeSignature::FourFour());
    inspector->SignatureOverride(false);
    EXPECT_EQ(Line(0, 0)->signature, TimeSignature(0, 0));
    inspector->ShowFragment(song.rootFragment);
    EXPECT_FALSE(inspector->SignatureControl()->IsEnabled()) << "the composition follows the host";
    // The handler is called directly, so the change is recorded even though the control is
    // disabled.
    inspector->SignatureChanged(TimeSignature(3, 4));
    EXPECT_EQ(labels.back(), "Signature changed to 3/4");
}

// A recalled scene's tempo shows in the bar at once; the node the bar shows stays the one the user chose.
TEST_F(StructureBarTest, ARecalledSceneRefreshesTheBarAndKeepsItsNode)
{
    // Limits the scene to the composition's tempo. It is stored while that is still 120, so
    // recalling it after the change to 80 must bring 120 back.
    editor.Preferences().scene_functions_to_store = scene_setting::kCompositionTempo;
    ASSERT_TRUE(StoreEditorScene(editor, 0));
    song.rootFragment->tempo = 80.0f;
    inspector->ShowFragment(song.rootFragment);
    ASSERT_EQ(inspector->TempoControl()->Tempo(), 80.0f);
    ASSERT_TRUE(RecallEditorScene(editor, 0));
    EXPECT_EQ(song.rootFragment->tempo, 120.0f);
    EXPECT_EQ(inspector->Inspected(), song.rootFragment);
    EXPECT_EQ(inspector->TempoControl()->Tempo(), 120.0f);

    // A line without a tempo of its own plays the composition's.
    SongFragment* line = Line(1, 0);
    ASSERT_LE(line->tempo, 0.0f);
    // Without this the part's own 90 would lie between the line and the composition, and the
    // control would show 90 where 80 is expected.
    song.rootFragment->ChildAt(1)->tempo = -1.0f;
    song.rootFragment->tempo = 80.0f;
    inspector->ShowFragment(line);
    ASSERT_EQ(inspector->TempoControl()->Tempo(), 80.0f);
    ASSERT_TRUE(RecallEditorScene(editor, 0));
    EXPECT_EQ(inspector->Inspected(), line);
    EXPECT_EQ(inspector->TempoControl()->Tempo(), 120.0f);
}

TEST_F(StructureBarTest, NumberedKeysPickPartsAndLinesAcrossTheSong)
{
    Send("CKy2");
    Send("CKy4");
    Send("Key3");
    Send("Key0");
    EXPECT_EQ(ActiveViews(),
              (std::vector<SongFragment*>{song.rootFragment->ChildAt(1), Line(1, 0), song.rootFragment}))
        << "the fourth part does not exist; the third line lies in the second part";

    // Starts from a line, so that falling back to the composition is a visible change. The event
    // below has a name but no "object" entry.
    inspector->ShowFragment(Line(0, 0));
    PMessage event(kContextEventCode);
    event.AddString("name", "app:SongStructureChanged");
    inspector->MessageReceived(&event);
    EXPECT_EQ(inspector->Inspected(), song.rootFragment) << "without an object the composition shows";
}

TEST_F(StructureBarTest, ScaleOverridesAndChangesAreRecordedAndAnnounced)
{
    SongFragment* part = song.rootFragment->ChildAt(1);
    inspector->ShowFragment(part);
    inspector->ScaleOverride(true);
    EXPECT_TRUE(part->HasScale());
    EXPECT_TRUE(inspector->ScaleControl()->IsEnabled());
    Scale minor;
    minor.SetMajorOrMinor(9, true);
    inspector->ScaleChosen(minor);
    EXPECT_EQ(part->scale.GetName(), minor.GetName());
    inspector->ScaleOverride(false);
    EXPECT_FALSE(part->HasScale());
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0], "Scale override changed");
    EXPECT_EQ(labels[1], "Scale changed to " + std::string(minor.GetName().String()));
    // Names() covers both subscribed notices, so a count of three also shows that neither
    // ShowFragment nor the edits announced a new active view.
    EXPECT_EQ(listener->Names().size(), 3u) << "each change announces the fragment's data";
}

// A song swap deletes the old song right after the pointer changes: the bar must take the new song by then,
// not at the refresh that follows (which a windowless editor, as here, never gets), or the next notice (a
// host's tempo reaching the window thread) reads a freed fragment.
TEST_F(StructureBarTest, ASwappedSongIsTakenBeforeTheOldOneIsDeleted)
{
    auto* outgoing = new Song(nullptr);
    outgoing->rootFragment->name = "Outgoing";
    AddLine(AddNode(outgoing->rootFragment), {1024, 1024});
    outgoing->UpdateStructure();
    // SetSong is used here because the fixture's song must survive for the end of the test;
    // ReplaceSong, further down, deletes the song it replaces.
    editor.SetSong(outgoing);
    inspector->ShowFragment(outgoing->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(1));
    // Makes sure the slot's elements show before the swap; otherwise the empty breadcrumb expected
    // afterwards would prove nothing.
    ASSERT_FALSE(Shown().empty());
    ASSERT_STREQ(inspector->CompositionLink()->GetText().String(), "Outgoing");

    auto* incoming = new Song(nullptr);
    incoming->rootFragment->name = "Incoming";
    editor.ReplaceSong(incoming, false, nullptr);
    ASSERT_EQ(editor.GetSong(), incoming);
    EXPECT_STREQ(inspector->CompositionLink()->GetText().String(), "Incoming");
    EXPECT_TRUE(Shown().empty()) << "the new song's composition level, nothing of the old song's slot";
    // Makes the inspector read its node again. If it still held the outgoing song's slot, this
    // would touch freed memory.
    PMessage changed(kContextEventCode);
    changed.AddString("name", "FragmentDataChanged");
    inspector->MessageReceived(&changed);
    EXPECT_STREQ(inspector->CompositionLink()->GetText().String(), "Incoming");
    EXPECT_TRUE(Shown().empty());
    // The editor goes back to the fixture's song before the incoming one is deleted, or it would
    // keep a pointer to a deleted song.
    editor.SetSong(&song);
    delete incoming;
}

TEST(StructureRegistrationTest, TheSlotMakesOneInspectorUnderTheBusWithTheEditorsHooks)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    RegisterStructureInspector(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("UIStructureInspector"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(static_cast<bool>(slot->builder));
    PanelBuildOutput output;
    // Built twice on purpose of the count below: the second call must succeed without adding
    // another inspector to the bus.
    EXPECT_TRUE(slot->builder(editor, output));
    EXPECT_TRUE(slot->builder(editor, output));
    EXPECT_EQ(output.page, nullptr) << "the inspector has no page of its own";
    Context* bus = editor.GetBusContext();
    auto* inspector = dynamic_cast<UIStructureInspector*>(bus->FindChild("Structure"));
    ASSERT_NE(inspector, nullptr);
    int count = 0;
    // Counts by name over all children, since FindChild returns a single match and would not
    // reveal a duplicate.
    for (int i = 0; i < bus->CountChildren(); ++i)
        count += std::string(bus->ChildAt(i)->Name()) == "Structure" ? 1 : 0;
    EXPECT_EQ(count, 1);
    // Checks only that the hooks are set; none of them is called.
    EXPECT_TRUE(static_cast<bool>(inspector->activeView));
    EXPECT_TRUE(static_cast<bool>(inspector->setTimelineRange));
    EXPECT_TRUE(static_cast<bool>(inspector->openMasterTrackPanel));
}

namespace
{
// The texts of a bar list's links, in order.
BarStrings LinkTexts(UIElement* list)
{
    // A missing list gives no texts, and children that are not links are skipped.
    BarStrings texts;
    if (list == nullptr) return texts;
    for (int i = 0; i < list->CountChildren(); ++i)
        if (auto* link = dynamic_cast<UIURLString*>(list->ChildAt(i)))
        {
            // The chord names carry the link's styling tags; the words are what is checked.
            std::string text = link->GetText().String();
            // Cuts out each bracketed tag and searches on from the same index, where the following
            // text has moved up. "[b]C[/b]" becomes "C[/b]" and then "C". A '[' that is never
            // closed stays in the text.
            for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open))
            {
                const size_t close = text.find(']', open);
                if (close == std::string::npos) break;
                text.erase(open, close - open + 1);
            }
            texts.push_back(text);
        }
    return texts;
}

// The captions of the "More properties" rows, in order (a row below the composition starts with its box).
BarStrings RowCaptions(UIElement* panel)
{
    // Tells rows apart by type: a label group gives its caption, a text field its name, and a pair
    // whose second child is a label group gives that caption behind "[x] ". The prefix says that a
    // box is there, not that it is checked. Rows of another shape are left out, so they do not
    // show up in a comparison.
    BarStrings captions;
    for (int i = 0; i < panel->CountChildren(); ++i)
    {
        UIElement* row = panel->ChildAt(i);
        if (auto* group = dynamic_cast<UILabelGroup*>(row))
            captions.emplace_back(group->Caption()->Text().String());
        else if (auto* field = dynamic_cast<UITextControl*>(row))
            captions.emplace_back(field->GetName());
        else if (row->CountChildren() == 2)
            if (auto* group = dynamic_cast<UILabelGroup*>(row->ChildAt(1)))
                captions.emplace_back(std::string("[x] ") + group->Caption()->Text().String());
    }
    return captions;
}

// Adds part names and the chords of the first line only; the other lines keep slots without a
// chord of their own, which the chord list test relies on.
class StructureBarListsTest : public StructureBarTest
{
protected:
    void SetUp() override
    {
        StructureBarTest::SetUp();
        song.rootFragment->ChildAt(0)->name = "Verse";
        song.rootFragment->ChildAt(1)->name = "Waltz";
        song.rootFragment->ChildAt(2)->name = "Coda";
        int i = 0;
        // Pairs the names with the slots by index, so the first line must have at least four
        // slots.
        for (const char* name : {"C", "F", "G", "Am"})
            Line(0, 0)->ChildAt(i++)->chord.SetFromName(name);
    }
};
} // namespace

TEST_F(StructureBarListsTest, EachListHoldsTheLevelBelowTheInspectedNode)
{
    inspector->ShowFragment(song.rootFragment);
    // The caller owns a prepared list, hence the unique_ptr around each one.
    std::unique_ptr<UIElement> parts(inspector->PreparePartMenu());
    EXPECT_EQ(LinkTexts(parts.get()), (BarStrings{"Verse", "Waltz", "Coda"}));
    EXPECT_EQ(inspector->PrepareLineMenu(), nullptr) << "the composition has no lines of its own";
    EXPECT_EQ(inspector->PrepareChordsMenu(), nullptr);

    // From a slot, the line list covers the part above it and the chord list the line that holds
    // it. Each of the four slots lasts one bar, so they start at bars 1 to 4.
    inspector->ShowFragment(Line(0, 0)->ChildAt(2));
    std::unique_ptr<UIElement> lines(inspector->PrepareLineMenu());
    EXPECT_EQ(lines->CountChildren(), 2) << "the lines of the part that holds the slot";
    std::unique_ptr<UIElement> chords(inspector->PrepareChordsMenu());
    EXPECT_EQ(LinkTexts(chords.get()), (BarStrings{"1.1.00 (C)", "2.1.00 (F)", "3.1.00 (G)", "4.1.00 (Am)"}));

    // Slots without a chord of their own name the chord in force; positions count the part's 3/4 bars.
    inspector->ShowFragment(Line(1, 0));
    // The first part fills six bars, four from its first line and two from its second, so the
    // second part starts at bar 7.
    std::unique_ptr<UIElement> waltz(inspector->PrepareChordsMenu());
    EXPECT_EQ(LinkTexts(waltz.get()), (BarStrings{"7.1.00 (C)", "8.1.00 (C)", "9.1.00 (C)"}));
}

TEST_F(StructureBarListsTest, AListsLinkShowsItsNodeInTheBar)
{
    inspector->ShowFragment(song.rootFragment);
    std::unique_ptr<UIElement> parts(inspector->PreparePartMenu());
    auto* waltz = dynamic_cast<UIURLString*>(parts->ChildAt(1));
    ASSERT_NE(waltz, nullptr);
    // Runs the link's hook directly, passing the link itself as the argument.
    waltz->onClick(waltz);
    EXPECT_EQ(inspector->Inspected(), song.rootFragment->ChildAt(1));
    EXPECT_EQ(Shown(), (BarStrings{"part", "lines>", "scale box", "tempo box", "signature box"}));
    EXPECT_STREQ(inspector->PartLink()->GetText().String(), "Waltz");

    // A node removed while its list was built is not shown.
    std::unique_ptr<UIElement> again(inspector->PreparePartMenu());
    // The link is fetched before its node leaves the song, so the click asks for a node the
    // composition no longer holds and the bar must stay where it is.
    auto* coda = dynamic_cast<UIURLString*>(again->ChildAt(2));
    song.rootFragment->RemoveChild(song.rootFragment->ChildAt(2));
    coda->onClick(coda);
    EXPECT_EQ(inspector->Inspected(), song.rootFragment->ChildAt(1));
    EXPECT_FALSE(inspector->OpenBarPopUp(inspector->ShowPartsButton(), UIStructureInspector::BarPopUp::parts))
        << "without a window nothing opens";
}

TEST_F(StructureBarListsTest, MorePropertiesHoldsTheRowsOfTheLevel)
{
    inspector->ShowFragment(song.rootFragment);
    // The panel is prepared before the rule controls are read. RulesBox() is null here because the
    // composition's rules row has no override box.
    std::unique_ptr<UIElement> composition(inspector->PrepareOtherOptionsMenu());
    EXPECT_EQ(RowCaptions(composition.get()),
              (BarStrings{"title", "composer", "Chord naming:", "Chord rules:", "Guitar setup:",
                          "Use Host Tempo:", "Use Host Signature:"}));
    EXPECT_STREQ(inspector->OtherOptionsTitle().String(), "More properties for 'Composition'");
    EXPECT_EQ(inspector->RulesBox(), nullptr);
    EXPECT_TRUE(inspector->RulesMenu()->IsEnabled()) << "the composition's rules are always its own";

    inspector->ShowFragment(song.rootFragment->ChildAt(1));
    std::unique_ptr<UIElement> part(inspector->PrepareOtherOptionsMenu());
    // Title, composer, chord naming and the host tempo belong to the composition alone, so a
    // part's panel lacks those rows.
    EXPECT_EQ(RowCaptions(part.get()),
              (BarStrings{"[x] Chord rules:", "Guitar setup:", "Use Host Signature:"}));
    EXPECT_STREQ(inspector->OtherOptionsTitle().String(), "More properties for 'Waltz'");
    EXPECT_FALSE(inspector->RulesMenu()->IsEnabled()) << "the part inherits its rules";
    EXPECT_FALSE(inspector->RulesLock()->IsEnabled());

    // No panel is prepared for this level: the title comes from the inspected node.
    inspector->ShowFragment(Line(0, 0)->ChildAt(1));
    EXPECT_STREQ(inspector->OtherOptionsTitle().String(), "More properties for '@2.1.00'")
        << "a chord slot is named by its position";
}

TEST_F(StructureBarListsTest, TitleAndComposerGoToTheSongWithoutAnUndoStep)
{
    // The title is written to the song and to its root fragment; the bar's link shows the same
    // text.
    inspector->TitleChanged("Night Train");
    EXPECT_STREQ(song.name.String(), "Night Train");
    EXPECT_STREQ(song.rootFragment->name.String(), "Night Train");
    EXPECT_STREQ(inspector->CompositionLink()->GetText().String(), "Night Train")
        << "the bar shows it at once";
    inspector->TitleChanged(nullptr);
    EXPECT_STREQ(song.name.String(), "") << "a field that gives no text empties the title";
    inspector->ComposerChanged("A. Writer");
    EXPECT_STREQ(song.composer.String(), "A. Writer");
    EXPECT_STREQ(editor.Options().lastComposer.String(), "A. Writer") << "the next new song takes it";
    EXPECT_TRUE(labels.empty());
}

TEST_F(StructureBarListsTest, NamingChordsByDegreeReportsTheChordsOutsideTheScale)
{
    // Replaces the G with a chord outside the scale, so exactly one chord cannot become a degree.
    // The Am in the fourth slot still converts.
    Line(0, 0)->ChildAt(2)->chord.SetFromName("Eb");
    song.rootFragment->chordNaming = 0;
    inspector->ChordNamingChosen(1);
    EXPECT_EQ(song.rootFragment->chordNaming, 1) << "the change goes on although one chord did not fit";
    EXPECT_EQ(inspector->lastBarFeedback, "1 chord did not fit the scale.");
    EXPECT_EQ(Line(0, 0)->ChildAt(3)->chord.degreeMode, 1) << "the chords became scale degrees";
    inspector->ChordNamingChosen(0);
    EXPECT_EQ(song.rootFragment->chordNaming, 0);
    EXPECT_EQ(Line(0, 0)->ChildAt(3)->chord.degreeMode, 0) << "note names again from the scales";
    // The feedback describes the last change only: a change in which every chord fits clears the
    // earlier message.
    EXPECT_TRUE(inspector->lastBarFeedback.empty());
    EXPECT_TRUE(labels.empty());

    // A composition that never chose a naming counts as naming notes.
    song.rootFragment->chordNaming = -1;
    inspector->ChordNamingChosen(2);
    EXPECT_EQ(song.rootFragment->chordNaming, 2);
    // Naming 2 also turns the chords into degrees, so degreeMode is 1 here just as after naming 1.
    EXPECT_EQ(Line(0, 0)->ChildAt(3)->chord.degreeMode, 1);
}

TEST_F(StructureBarListsTest, ALinesChordRulesBoxInheritsAndReleasesTheRuleSet)
{
    song.rootFragment->ruleSetName = "Pop Major Scale Rules";
    // Sets the line's lock without giving it a rule set. The unchecked box below shows that the
    // box follows the name of the rule set and not this flag.
    Line(0, 1)->ruleSetOverride = true;
    inspector->ShowFragment(Line(0, 1));
    std::unique_ptr<UIElement> panel(inspector->PrepareOtherOptionsMenu());
    ASSERT_NE(inspector->RulesBox(), nullptr);
    EXPECT_EQ(inspector->RulesBox()->GetState(), 0);

    inspector->ChordRulesOverride(true);
    // Checking the box copies the inherited rule set's name into the line, so the rules in force
    // stay the same.
    EXPECT_STREQ(Line(0, 1)->ruleSetName.String(), "Pop Major Scale Rules");
    EXPECT_TRUE(inspector->RulesMenu()->IsEnabled());
    EXPECT_TRUE(inspector->RulesLock()->IsEnabled());
    EXPECT_EQ(inspector->RulesLock()->GetState(), 1) << "the line's own lock shows";

    inspector->ChordRulesOverride(false);
    // Unchecking empties the name but leaves the lock flag stored; the disabled lock button shows
    // 0 all the same.
    EXPECT_TRUE(Line(0, 1)->ruleSetName.IsEmpty());
    EXPECT_FALSE(inspector->RulesMenu()->IsEnabled());
    EXPECT_FALSE(inspector->RulesLock()->IsEnabled());
    EXPECT_EQ(inspector->RulesLock()->GetState(), 0);
    EXPECT_TRUE(Line(0, 1)->ruleSetOverride) << "only the button looks unlocked";
    EXPECT_EQ(labels, (BarStrings{"Chord rules overridden", "Chord rules overridden"}));

    inspector->ChordRuleSetChosen(nullptr);
    EXPECT_TRUE(Line(0, 1)->ruleSetName.IsEmpty()) << "an item without a name inherits again";
}

TEST_F(StructureBarListsTest, TheHostsTempoReplacesEveryOwnTempoForGood)
{
    // Differs from the composition's 120, so the checks can tell the host's tempo from the song's.
    external_time::SetTempo(132.0f);
    inspector->HostTempoChosen(true);
    // -2 marks a composition that follows the host, while the nodes below it get -1, no tempo of
    // their own, so none of them can hide the host's.
    EXPECT_EQ(song.rootFragment->tempo, -2.0f);
    song.rootFragment->ForEach(
        [this](SongFragment* node)
        {
            // ForEach visits the composition too, and that one holds -2.
            if (node != song.rootFragment)
            {
                EXPECT_EQ(node->tempo, -1.0f) << node->level;
            }
        });
    EXPECT_FALSE(inspector->TempoControl()->IsEnabled());
    EXPECT_TRUE(inspector->TempoControl()->usesHostTempo);
    EXPECT_EQ(inspector->TempoControl()->Tempo(), 132.0f);

    inspector->HostTempoChosen(false);
    EXPECT_EQ(song.rootFragment->tempo, 132.0f) << "what the host played becomes the composition's tempo";
    EXPECT_EQ(song.rootFragment->ChildAt(1)->tempo, -1.0f) << "the parts' own tempi do not come back";
    EXPECT_TRUE(inspector->TempoControl()->IsEnabled());
    EXPECT_EQ(labels, (BarStrings{"Tempo set to HOST", "Tempo set to 132.00"}));
    // TearDown puts back the external signature but not the tempo, so this test does it itself.
    external_time::SetTempo(120.0f);
}

TEST_F(StructureBarListsTest, APartThatStopsFollowingTheHostKeepsItsSignature)
{
    external_time::SetSignature(6, 8);
    SongFragment* part = song.rootFragment->ChildAt(0);
    inspector->ShowFragment(part);
    inspector->HostSignatureChosen(true);
    EXPECT_TRUE(part->signature.IsExternalMarker());
    EXPECT_FALSE(inspector->SignatureControl()->IsEnabled());
    EXPECT_EQ(inspector->SignatureControl()->Signature(), TimeSignature(6, 8));
    // The marker gives way to the signature the host reports at that moment, 6/8. This differs
    // from unchecking the override box, which would store 0/0 and let the part inherit.
    inspector->HostSignatureChosen(false);
    EXPECT_EQ(part->signature, TimeSignature(6, 8));
    EXPECT_TRUE(inspector->SignatureControl()->IsEnabled());
    EXPECT_EQ(labels, (BarStrings{"Signature set to HOST", "Signature set to 6/8"}));
}

TEST_F(StructureBarListsTest, ARefusedSongLockChangesNothing)
{
    SongFragment* part = song.rootFragment->ChildAt(0);
    inspector->ShowFragment(part);
    // The panel exists before the lock is blocked, so the rule handlers run with their controls in
    // place.
    std::unique_ptr<UIElement> panel(inspector->PrepareOtherOptionsMenu());
    // From here until the call with 0, the song's lock refuses this thread, and each of the eight
    // handlers must give up before it writes, records an undo label or sends a notice.
    song.trackLock.SetBlockingThread(0x7FFFFFF0);
    inspector->TitleChanged("Lost");
    inspector->ComposerChanged("Lost");
    inspector->ChordNamingChosen(1);
    inspector->ChordRulesOverride(true);
    inspector->ChordRuleSetChosen("Pop Major Scale Rules");
    inspector->ChordRuleLockChanged(true);
    inspector->HostTempoChosen(true);
    inspector->HostSignatureChosen(true);
    // Lifted before the checks, so that TearDown does not meet a blocked lock.
    song.trackLock.SetBlockingThread(0);
    EXPECT_STRNE(song.name.String(), "Lost");
    EXPECT_STRNE(song.composer.String(), "Lost");
    // -1 is the value of a composition that never chose a naming, so the refused call left it as
    // it was.
    EXPECT_EQ(song.rootFragment->chordNaming, -1);
    EXPECT_TRUE(part->ruleSetName.IsEmpty());
    EXPECT_FALSE(part->ruleSetOverride);
    EXPECT_EQ(song.rootFragment->tempo, 120.0f);
    EXPECT_EQ(part->signature, TimeSignature(0, 0));
    EXPECT_TRUE(labels.empty());
    EXPECT_TRUE(listener->Names().empty());
}
