/*
 * Prepares whole replies as well as single chords, scales and progressions as panels, then clicks
 * their buttons and checks what leaves them. A click ends in one of three places: a drag recorded
 * by the test window, a menu answered by the fixture and applied to the song, or a service of the
 * chat replaced by a lambda. A progression panel points at the caller's progression, so that
 * object has to stay alive while the panel is in use. The chat also holds state shared between
 * panels, such as the chord button group, the progression used for chord drags and the scale for
 * suggestions.
 */
#include "AIPanelFixture.h"

#include "editor/DragSources.h"
#include "editor/ai/AIReplyLabel.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/FourCC.h"
#include "framework/LiveObjectRegistry.h"
#include "framework/PFormattedText.h"
#include "framework/TextMarkup.h"
#include "tests/support/GoldenImage.h"
#include "theory/ChordProgression.h"

#include <set>

namespace ai_result_panels_test
{

namespace
{
// A press and release in the middle of the button, as the user clicks it.
void Click(UIButton* button, int modifiers = 0)
{
    const PRect frame = button->GetFrame();
    const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    button->MouseDown(centre, 1, 1, modifiers);
    button->MouseUp(centre);
}

// Answering false for each element makes the search visit the whole tree, so buttons nested at any
// depth are found.
std::vector<UIChordButton*> ChordButtonsOf(UIElement* element)
{
    std::vector<UIChordButton*> out;
    element->FindIf(
        [&out](UIElement* child)
        {
            if (auto* button = dynamic_cast<UIChordButton*>(child)) out.push_back(button);
            return false;
        });
    return out;
}

// Looks at direct children only, so a label inside one of the reply's panels is not taken for a
// part of its text.
std::vector<AIReplyLabel*> LabelsOf(UIElement* reply)
{
    std::vector<AIReplyLabel*> out;
    for (int i = 0; i < reply->CountChildren(); ++i)
        if (auto* label = dynamic_cast<AIReplyLabel*>(reply->ChildAt(i))) out.push_back(label);
    return out;
}

// The chord names of the line's slots, in order.
std::vector<std::string> SlotChords(SongFragment* line)
{
    std::vector<std::string> out;
    for (int i = 0; i < line->CountChildren(); ++i)
        out.emplace_back(line->ChildAt(i)->chord.GetName(0, nullptr).View());
    return out;
}

// A length of 0 makes the chords untimed. Inserting at -1 appends, which keeps the order of the
// names.
std::unique_ptr<ChordProgression> Progression(std::initializer_list<const char*> names, int length)
{
    auto progression = std::make_unique<ChordProgression>();
    for (const char* name : names)
    {
        BasicChord chord = ChordNamed(name);
        chord.length = length;
        progression->InsertChord(chord, -1);
    }
    return progression;
}

class AIResultPanels : public AIPanelTest
{
};

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_ai_tests
TEST_F(AIResultPanels, AReplyOfEveryKindBecomesTextWithInlinePanelsAndPanelsOfItsOwn)
{
    // One text with each kind of item: angle brackets for bold, a chord and a scale that stay
    // inside the line, and a progression and a phrase that get panels of their own.
    UIElement* raw = editor.AIPrepareReply(
        "Try <Am7> [Am7] over [D Dorian], then:\n[C Am F G]\nA melody: [0 1 C4 | 1 1 E4 | 2 2 G4] end.",
        kAbsoluteNotes);
    UIElement* reply = Adopt(raw);

    const std::vector<AIReplyLabel*> labels = LabelsOf(reply);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(reply->ChildAt(0), labels[0]) << "the first child is the reply's first text";
    AIReplyLabel* first = labels[0];
    // Two inlines, not three: the name in angle brackets is only bold text, while the bracketed
    // chord and scale become elements.
    ASSERT_EQ(first->CountInlines(), 2);
    ASSERT_EQ(first->CountChildren(), 2);
    for (int i = 0; i < 2; ++i)
    {
        // The label's text names an inline panel by its address. The panel therefore has to be
        // registered as live, and the tag in the text has to match this very child.
        UIElement* inlinePanel = first->ChildAt(i);
        EXPECT_TRUE(
            LiveObjectRegistry::IsLive(LiveObjectKind::Element, reinterpret_cast<uintptr_t>(inlinePanel)));
        EXPECT_NE(first->GetText().View().find(MarkupElementTag(inlinePanel, true).View()), std::string::npos)
            << first->GetText().String() << " / " << MarkupElementTag(inlinePanel, true).String();
    }
    EXPECT_EQ(std::string(first->ChildAt(0)->GetName()), "aichord");
    // The panel points at the chord in the chat's list and holds no copy of its own.
    EXPECT_EQ(first->ChildAt(0)->GetUserData(), Chat().objects.chords.ItemAt(0));
    EXPECT_EQ(std::string(first->ChildAt(1)->GetName()), "aiscale");
    EXPECT_NE(first->GetText().View().find("[b]Am7[/b]"), std::string::npos) << "angle brackets are bold";

    UIElement* progression = reply->FindChild("aiprogression");
    ASSERT_NE(progression, nullptr);
    // One button for each chord. Together with the one of the inline chord they make the five
    // counted in the group below.
    EXPECT_EQ(ChordButtonsOf(progression).size(), 4u);
    for (const char* label : {"Drag!", "Edit", "Save...", "Add to rules...", "Set to..."})
        EXPECT_NE(ButtonNamed(progression, label), nullptr) << label;
    ASSERT_NE(reply->FindChild("aiphrase"), nullptr);
    EXPECT_NE(reply->FindChild("aiphrase")->FindChild("phrase_preview"), nullptr);

    // Every AI chord button is in the shared group, registered with the chord settings it follows.
    EXPECT_EQ(Chat().chordGroup.buttons.CountItems(), 5);

    const PRect frame = reply->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, reply, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "ai_reply_panels"));

    // The inline panels stop being live with their label: an address in a later text shows nothing.
    const uintptr_t chordPanel = reinterpret_cast<uintptr_t>(first->ChildAt(0));
    // This deletes the reply with its labels and panels. The address was saved as a number
    // beforehand and is only looked up afterwards, never followed.
    owned.clear();
    EXPECT_FALSE(LiveObjectRegistry::IsLive(LiveObjectKind::Element, chordPanel));
    EXPECT_EQ(Chat().chordGroup.buttons.CountItems(), 0) << "buttons leave the group when their panel goes";
}

TEST_F(AIResultPanels, MarkupInAReplyShowsAsTextAndNeverPlacesAnElement)
{
    // A live element the hostile texts name by address: it must not be pulled into the reply.
    UIElement bystander(HORIZONTAL, "bystander", 0, 0);
    // With this registration the address passes as a live element, just like a real inline panel.
    // A lookup alone would accept it, so the reply's text has to be stopped from naming it.
    LiveObjectRegistration registration(LiveObjectKind::Element, &bystander);
    // The tag is made by the same call that describes a real inline panel above, so its form is
    // the one a label understands.
    const PString address = MarkupElementTag(&bystander, true);
    // The address comes bare, inside a malformed item and inside braces. The other texts try
    // colour, size and bold tags, some of them left unclosed.
    const std::string hostile[] = {
        "Plain [uc0] text",
        std::string("Look ") + address.String() + " here",
        "Colours [c:FF0000]red[/c] and [0x1234] and [s:3]big",
        std::string("Bad item [x ") + address.String() + " y] end",
        std::string("{run ") + address.String() + "}",
        "Unclosed [c:00FF00 and [b]bold",
    };
    for (const std::string& text : hostile)
    {
        SCOPED_TRACE(text);
        UIElement* reply = Adopt(editor.AIPrepareReply(text.c_str(), kAbsoluteNotes));
        for (AIReplyLabel* label : LabelsOf(reply))
        {
            // The children are the elements the label placed itself, and the only ones its runs
            // may show.
            std::set<UIElement*> children;
            for (int i = 0; i < label->CountChildren(); ++i)
                children.insert(label->ChildAt(i));
            // The runs are read after an explicit layout, so that they match the label's present
            // text.
            label->TextBlock()->Layout();
            for (const text_run& run : label->TextBlock()->Runs())
            {
                if (run.kind == text_run::Element)
                {
                    EXPECT_TRUE(children.count(run.element) == 1);
                }
                EXPECT_NE(run.kind, text_run::Bitmap);
            }
            // The address tag may not survive in the label's text in working form either, even if
            // no run came from it.
            EXPECT_EQ(label->GetText().View().find(address.View()), std::string::npos)
                << label->GetText().String();
        }
        // An element placed in a label would have a parent, so null shows it was left alone.
        EXPECT_EQ(bystander.Parent(), nullptr);
    }
}

TEST_F(AIResultPanels, DragsCarryAOneChordProgressionOrThePanelsOwn)
{
    // The chord is read back from the panel's user data and owned by the test from here on. It has
    // to live for as long as the panel's buttons are clicked.
    UIElement* chordPanel = Adopt(editor.AIPrepareChordResult(new BasicChord(ChordNamed("Am7"))));
    std::unique_ptr<BasicChord> chord(static_cast<BasicChord*>(chordPanel->GetUserData()));
    Click(ButtonNamed(chordPanel, "Drag!"));
    ASSERT_EQ(window.drags.size(), 1u);
    const PMessage& chordDrag = *window.drags[0];
    EXPECT_EQ(chordDrag.what, drag_code::kProgression);
    void* pointer = nullptr;
    ASSERT_EQ(chordDrag.FindPointer("chordprogression", &pointer), 0);
    // The message points at the chat's one shared progression, not at a copy, so its content holds
    // only until the next chord drag fills it again.
    EXPECT_EQ(pointer, &Chat().dragProgression);
    ASSERT_EQ(Chat().dragProgression.CountChords(), 1);
    EXPECT_TRUE(BasicChord::IsSameChord(*Chat().dragProgression.GetChord(0), *chord, nullptr));
    EXPECT_TRUE(chordDrag.GetBool("force_keep_harmonic_rhythm"));

    // A second drag replaces the chord rather than adding one.
    Click(ButtonNamed(chordPanel, "Drag!"));
    EXPECT_EQ(Chat().dragProgression.CountChords(), 1);

    auto progression = Progression({"C", "F", "G"}, 0);
    UIElement* progressionPanel = Adopt(editor.AIPrepareProgressionResult(progression.get(), nullptr));
    Click(ButtonNamed(progressionPanel, "Drag!"));
    // Two chord drags came before, so this one has index 2.
    ASSERT_EQ(window.drags.size(), 3u);
    ASSERT_EQ(window.drags[2]->FindPointer("chordprogression", &pointer), 0);
    // A progression panel drags the caller's own object and leaves the shared one out of it. The
    // flag that goes with a single chord is not set here.
    EXPECT_EQ(pointer, progression.get());
    EXPECT_FALSE(window.drags[2]->GetBool("force_keep_harmonic_rhythm"));

    // An empty progression makes an empty panel: nothing to press, nothing to drag.
    ChordProgression empty;
    UIElement* emptyPanel = Adopt(editor.AIPrepareProgressionResult(&empty, nullptr));
    EXPECT_EQ(emptyPanel->CountChildren(), 0);
    // Even without children the panel still points at its progression.
    EXPECT_EQ(emptyPanel->GetUserData(), &empty);
}

// The chords show under the pointer as the master track's chord drags show them, a long progression shrunk
// into the drag cursor.
TEST_F(AIResultPanels, DragsShowTheirChordsUnderThePointer)
{
    // The last field chooses the panel: one for a single chord, or one for the whole progression.
    // A length of 0 means untimed.
    struct drag_case
    {
        const char* what;
        std::vector<const char*> chords;
        int length;
        bool chordPanel;
    };
    const drag_case cases[] = {
        {"one chord", {"Am7"}, 1024, true},
        {"untimed progression", {"C", "F", "G"}, 0, false},
        {"sixteen timed chords",
         {"C", "G", "Am", "F", "Dm", "Em", "Bb", "Eb", "C", "G", "Am", "F", "Dm", "Em", "Bb", "Eb"},
         1024,
         false},
    };
    // Panels from earlier cases stay in the window and point at their progressions, so these are
    // kept until the loop is over.
    std::vector<std::unique_ptr<ChordProgression>> kept;
    for (const drag_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto progression = std::make_unique<ChordProgression>();
        for (const char* name : c.chords)
        {
            BasicChord chord = ChordNamed(name);
            chord.length = c.length;
            progression->InsertChord(chord, -1);
        }
        UIElement* panel = nullptr;
        if (c.chordPanel)
        {
            // The chord panel gets the chord inside the progression. That one-chord progression
            // also draws the expected picture below.
            panel = Adopt(editor.AIPrepareChordResult(progression->GetChord(0)));
        }
        else
        {
            panel = Adopt(editor.AIPrepareProgressionResult(progression.get(), nullptr));
        }
        // The window collects the pictures of all cases, so the count before the click shows that
        // this click added exactly one.
        const size_t before = window.dragPictures.size();
        Click(ButtonNamed(panel, "Drag!"));
        ASSERT_EQ(window.dragPictures.size(), before + 1);
        const PDrawSurface* picture = window.dragPictures.back().get();
        ASSERT_NE(picture, nullptr) << "a drag without a picture";

        // The progression draws the expected picture and gives the hot spot itself, so the panel's
        // drag has to agree with it in size, pixels and pointer position.
        PDrawSurface expected;
        PPoint hotSpot;
        ASSERT_TRUE(progression->CreateDragImage(&expected, &hotSpot));
        EXPECT_TRUE(SamePicture(*picture, expected)) << "the progression's own picture, at its own size";
        EXPECT_EQ(window.dragHotSpot.x, hotSpot.x);
        EXPECT_EQ(window.dragHotSpot.y, hotSpot.y);
        if (c.chordPanel)
        {
            EXPECT_EQ(window.dragHotSpot.x, 3);
            EXPECT_TRUE(MatchesGolden(*picture, "ai_drag_chord"));
        }
        kept.push_back(std::move(progression));
    }
}

TEST_F(AIResultPanels, ScaleSetToOffersTheStructureAndSetsTheScaleAsChanged)
{
    Scale dorian;
    dorian.SetFromText("D Dorian");
    UIElement* panel = Adopt(editor.AIPrepareScaleResult(&dorian));
    auto* selector = dynamic_cast<UIScaleController2*>(panel->FindChild("scalecontroller"));
    ASSERT_NE(selector, nullptr);
    // Roots count in semitones from C, so D is 2 and A is 9.
    selector->ChooseRoot(9); // the user changes it to A Dorian
    EXPECT_EQ(dorian.root, 2) << "the reply's scale stays as it came";

    AnswerMenuWith("Composition");
    Click(ButtonNamed(panel, "Set to..."));
    // The first item is a disabled heading. Each part is followed by its lines, and a separator
    // stands before each part.
    EXPECT_EQ(lastMenu,
              (std::vector<std::string>{"(Set scale for...)", "Composition", "-", "Verse", "Verse: Line 1",
                                        "Verse: Line 2", "-", "Chorus", "Chorus: Line 1", "Chorus: Line 2"}));
    // The scale set is the one now in the selector, with root 9, not the reply's scale with root
    // 2.
    EXPECT_EQ(Root()->scale.root, 9);
    EXPECT_EQ(Root()->scale.name, "Dorian");
    EXPECT_EQ(ButtonNamed(panel, "Set to...")->GetState(), 0) << "unpressed once the menu is gone";

    // Then to a scale of the library on the same root, for one line.
    AnswerMenuWith("Chorus: Line 2");
    selector->ChooseScaleName("Harmonic Major");
    Click(ButtonNamed(panel, "Set to..."));
    // The second line of the second part, the one named in the menu answer.
    SongFragment* line = Root()->ChildAt(1)->ChildAt(1);
    EXPECT_EQ(line->scale.name, "Harmonic Major");
    EXPECT_EQ(line->scale.root, 9);
    EXPECT_EQ(Root()->scale.name, "Dorian") << "the composition keeps the earlier choice";

    // Dismissing the menu changes nothing.
    Root()->scale.SetMajor();
    // The composition was just put back to Major while the selector still holds Harmonic Major, so
    // a scale written in spite of the dismissal would show in the name.
    AnswerMenuWith(nullptr);
    Click(ButtonNamed(panel, "Set to..."));
    EXPECT_EQ(Root()->scale.name, "Major");
}

TEST_F(AIResultPanels, ProgressionSetToFitsUntimedChordsAndPlacesTimedOnes)
{
    auto untimed = Progression({"C", "Am", "F", "G"}, 0);
    UIElement* panel = Adopt(editor.AIPrepareProgressionResult(untimed.get(), nullptr));
    AnswerMenuWith("Verse: Line 1");
    Click(ButtonNamed(panel, "Set to..."));
    EXPECT_EQ(lastMenu, (std::vector<std::string>{"(Set progression for...)", "Composition (all lines)", "-",
                                                  "Verse (all lines)", "Verse: Line 1", "Verse: Line 2", "-",
                                                  "Chorus (all lines)", "Chorus: Line 1", "Chorus: Line 2"}));
    // The first line of the first part, which held a single C major slot before the click.
    SongFragment* verse1 = Root()->ChildAt(0)->ChildAt(0);
    EXPECT_EQ(SlotChords(verse1), (std::vector<std::string>{"C Major", "A Minor", "F Major", "G Major"}));
    // Only the sum is checked, so how the line is divided among the four chords is left open.
    int total = 0;
    for (int i = 0; i < verse1->CountChildren(); ++i)
        total += verse1->ChildAt(i)->length;
    EXPECT_EQ(total, 4096) << "untimed chords share the whole line";
    EXPECT_EQ(SlotChords(Root()->ChildAt(0)->ChildAt(1)), (std::vector<std::string>{"C Major"}))
        << "other lines stay";

    // Chords with lengths keep them; the whole composition takes the progression.
    auto timed = Progression({"Dm", "G"}, 512);
    // Two chords of 512 cover 1024 of a line's 4096, which leaves a rest of 3072.
    UIElement* timedPanel = Adopt(editor.AIPrepareProgressionResult(timed.get(), nullptr));
    AnswerMenuWith("Composition (all lines)");
    Click(ButtonNamed(timedPanel, "Set to..."));
    for (int p = 0; p < 2; ++p)
        for (int l = 0; l < 2; ++l)
        {
            SongFragment* line = Root()->ChildAt(p)->ChildAt(l);
            // Timed chords are laid from the line's start with their own lengths.
            const std::vector<std::string> chords = SlotChords(line);
            // At least two slots, not exactly two, as the test leaves open what fills the rest of
            // the line.
            ASSERT_GE(chords.size(), 2u);
            EXPECT_EQ(chords[0], "D Minor");
            EXPECT_EQ(chords[1], "G Major");
            EXPECT_EQ(line->ChildAt(0)->length, 512);
            EXPECT_EQ(line->ChildAt(1)->length, 512);
        }

    // The first panel is used again after the other one has changed the song. Its progression is
    // still the same and now goes to the second part only.
    AnswerMenuWith("Chorus (all lines)");
    Click(ButtonNamed(panel, "Set to..."));
    EXPECT_EQ(SlotChords(Root()->ChildAt(1)->ChildAt(1)),
              (std::vector<std::string>{"C Major", "A Minor", "F Major", "G Major"}));
    // The verse keeps the timed chords from the step before, which shows that the choice of a part
    // stays within it.
    EXPECT_EQ(SlotChords(Root()->ChildAt(0)->ChildAt(1))[0], "D Minor");
}

TEST_F(AIResultPanels, AddToRulesTurnsACopyIntoDegreesOfTheRightScale)
{
    std::vector<std::string> received;
    // The progression is turned into text during the call, as the lambda only gets a reference and
    // the degrees are compared later.
    Chat().services.addProgressionToRule = [&received](ChordProgression& degrees, UIElementWindow*, PPoint)
    { received.emplace_back(degrees.GetChordListText(nullptr).View()); };
    auto progression = Progression({"D", "G", "A"}, 0);

    Scale dMajor;
    dMajor.SetFromText("D Major");
    Scale gMajor;
    gMajor.SetFromText("G Major");
    struct row
    {
        const char* what;
        bool fixed;
        bool panelScale;
        bool chatScale;
    };
    // Row three shows the panel's scale going before the chat's, and row four the fixed one going
    // before the chat's. The composition's scale is used when none of these is there.
    const row rows[] = {
        {"the composition's scale (C major)", false, false, false},
        {"the last scale of the chat (G major)", false, false, true},
        {"the panel's scale (D major)", false, true, true},
        {"the fixed suggestion scale (D major)", true, false, true},
    };
    // Set for all the rows, but it may count only where the flag is on: the second row still has
    // to come out in G.
    Chat().suggestionScale = dMajor;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        Chat().fixedSuggestionScale = r.fixed;
        // Emptied for each row, so a scale from an earlier row cannot decide the result of this
        // one.
        Chat().objects.scales.MakeEmpty();
        if (r.chatScale) Chat().objects.scales.AddItem(new Scale(gMajor));
        UIElement* panel =
            Adopt(editor.AIPrepareProgressionResult(progression.get(), r.panelScale ? &dMajor : nullptr));
        Click(ButtonNamed(panel, "Add to rules..."));
    }
    ASSERT_EQ(received.size(), 4u);
    // D G A are II V VI in C, V I II in G, I IV V in D.
    EXPECT_NE(received[0], received[1]);
    EXPECT_NE(received[1], received[2]);
    // Two different sources give the same D major, so the degrees have to read the same.
    EXPECT_EQ(received[2], received[3]);
    EXPECT_EQ(SlotChords(Root()->ChildAt(0)->ChildAt(0)), (std::vector<std::string>{"C Major"}))
        << "no song change";
    EXPECT_EQ(std::string(progression->GetChord(0)->GetName(0, nullptr).View()), "D Major")
        << "the panel's own stays";
}

TEST_F(AIResultPanels, PanelButtonsHandTheirWorkToTheViewsThatOwnIt)
{
    auto progression = Progression({"C", "G"}, 0);
    UIElement* panel = Adopt(editor.AIPrepareProgressionResult(progression.get(), nullptr));
    std::string opened, savedGroup;
    PPoint savedAt;
    // The text is built at once from the reference, with the group name the panel passes along.
    Chat().services.openProgressionInChordSelector = [&](const ChordProgression& p, const char* group)
    { opened = std::string(p.GetChordListText(nullptr).View()) + " / " + group; };
    Chat().services.saveChordProgressionDialog =
        [&](std::unique_ptr<ChordProgression> copy, UIElementWindow* w, PPoint where, const char* group)
    {
        // The dialog receives a progression of its own and owns it, so editing there cannot change
        // the panel's.
        EXPECT_NE(copy.get(), progression.get());
        EXPECT_EQ(w, &window);
        savedGroup = group;
        savedAt = where;
    };
    Click(ButtonNamed(panel, "Edit"));
    EXPECT_EQ(opened, std::string(progression->GetChordListText(nullptr).View()) + " / AI suggestion");
    UIButton* save = ButtonNamed(panel, "Save...");
    Click(save);
    EXPECT_EQ(savedGroup, "AI suggestions");
    // The place handed to the dialog starts at the right edge of the button that was pressed.
    EXPECT_EQ(savedAt.x, save->GetFrame().right);

    // Without the views nothing happens, and nothing breaks.
    Chat().services = {};
    // The services are empty now, so each of these buttons has to check for its service before
    // calling it.
    Click(ButtonNamed(panel, "Edit"));
    Click(save);
    Click(ButtonNamed(panel, "Add to rules..."));
}
} // namespace
} // namespace ai_result_panels_test
