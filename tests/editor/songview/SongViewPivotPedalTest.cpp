// The quick suggestions' pivot chords (between the keys of the slot and its neighbours, or two keys the user
// picks) and melody pedal tone chords (the chords of the scale that hold a chosen note).
#include "ChordToolsFixture.h"

#include "editor/chords/UIScaleController2.h"
#include "editor/songview/RelatedList.h"
#include "editor/songview/SongEditorContext.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ScaleDB.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <set>
#include <string>
#include <vector>

namespace song_view_pivot_pedal_test
{

namespace
{
// Finds an element by name below the root and accepts a null root, so a caller can pass on a
// failed lookup. Elements without a name are passed over before strcmp, which must not be given
// null.
UIElement* NamedIn(UIElement* root, const char* name)
{
    return root == nullptr
               ? nullptr
               : root->FindIf([name](UIElement* e)
                              { return e->GetName() != nullptr && !std::strcmp(e->GetName(), name); });
}

// Most tests take keys from the shipped scale file with Named, set the pivot or pedal fields
// directly, let Fill build one list and read it back through Buttons, NoteNames, EmptyText and
// PitchClasses. The tests of the open layer turn the two sections on with context_settings_on, or
// put a filled list into the layer themselves.
class PivotPedal : public ChordTools
{
public:
    void SetUp() override
    {
        ChordTools::SetUp();
        // Zero means the file was loaded. A failed assertion in SetUp keeps the test body from
        // running, which would otherwise work with scales that were not found.
        ASSERT_EQ(scales.LoadListFile(nullptr, SourceFile("data/Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
    }
    void TearDown() override
    {
        // The layers are closed and the button group emptied while the filled list still exists;
        // its owner is a member, destroyed only after TearDown has returned.
        shown->fChordTools.CloseChordLayers();
        Tools().quickGroup.buttons.MakeEmpty();
        ChordTools::TearDown();
    }

    Scale Named(const char* name, int root)
    {
        Scale scale;
        // A missing name is reported but does not stop the test, which then goes on with the
        // default scale.
        EXPECT_TRUE(scales.FindScale(name, &scale)) << name;
        // The root is a pitch class, 0 for C and 7 for G. The degree table is renewed after it is
        // set, so that it fits the new root.
        scale.root = static_cast<int16_t>(root);
        scale.UpdateDegreeTable();
        return scale;
    }
    // A list filled for the slot, outside any layer.
    UIElement* Fill(SongFragment* slot, int kind)
    {
        // Replacing the list destroys the one before it, so elements and buttons from an earlier
        // call must not be used after this. The fixture keeps ownership of the returned list.
        list.reset(new UIElement(HORIZONTAL, "list", 0, 0.5f));
        shown->fChordTools.FillRelatedList(slot, list.get(), kind);
        return list.get();
    }
    static std::vector<UIChordButton*> Buttons(UIElement* list)
    {
        std::vector<UIChordButton*> buttons;
        // A chord button is expected as the first child of an entry. Entries without children, or
        // with something else in that place, such as the empty text or the menu, are skipped.
        for (int i = 0; i < list->CountChildren(); ++i)
            if (list->ChildAt(i)->CountChildren() > 0)
                if (auto* button = dynamic_cast<UIChordButton*>(list->ChildAt(i)->ChildAt(0)))
                    buttons.push_back(button);
        return buttons;
    }
    static std::vector<std::string> NoteNames(UIElement* list, const Scale& scale)
    {
        std::vector<std::string> names;
        for (UIChordButton* button : Buttons(list))
            names.emplace_back(
                BasicChord(button->chord).GetDisplayNamePlain(0, &scale, true, false).String());
        return names;
    }
    static std::string EmptyText(UIElement* list)
    {
        auto* text = dynamic_cast<UIString*>(NamedIn(list, "emptytext"));
        // An absent text gives an empty string, so a list with chords compares equal to an
        // expected "".
        return text != nullptr ? std::string(text->GetText().String()) : std::string();
    }
    static std::set<int> PitchClasses(const BasicChord& source, const Scale& scale)
    {
        // Works on a copy, because calculating the notes changes the chord.
        BasicChord chord(source);
        chord.CalculateNotes(&scale);
        std::set<int> classes;
        for (int16_t pitch : chord.notes)
            classes.insert(((pitch % 12) + 12) % 12);
        return classes;
    }
    static int Lowest(const BasicChord& source, const Scale& scale)
    {
        BasicChord chord(source);
        chord.CalculateNotes(&scale);
        // The first calculated note is taken as the bass, so C with E at the bottom gives 4. A
        // chord without notes gives -1, which equals no pitch class.
        return chord.notes.Count() > 0 ? ((chord.notes[0] % 12) + 12) % 12 : -1;
    }

    // A song editor context whose options show the pivot and melody pedal sections (and not the others that
    // are off by default).
    void context_settings_on()
    {
        // The parent context is held in a member so that it outlives this function. Tests call
        // this before they open the layer, which is when the sections are built.
        app = ContextRef::Adopt(new Context(nullptr, "app"));
        auto* context = new SongEditorContext(&editor, app.Get(), &host);
        context->show_pivot_chords = 1;
        context->show_pedal_chords = 1;
        shown->chord_context = context;
    }

    ScaleDB scales;
    std::unique_ptr<UIElement> list;
    ContextRef app;
};

// A null previous or next means that this neighbour brings no key of its own. The slot under test
// is the second, so its neighbours are the first and third.
TEST_F(PivotPedal, ThePivotKeysComeFromANeighbourInAnotherKeyElseAWholeToneUp)
{
    const Scale c = Named("Major", 0);
    const Scale g = Named("Major", 7);
    const Scale aMinor = Named("Minor", 9);
    const struct
    {
        const char* what;
        const Scale* previous;
        const Scale* next;
        const Scale* from;
        const Scale* to;
        // Kept apart from the expected key because the first row has the same scale name on both
        // sides but another root: C major against D major, a whole tone up.
        int toRoot;
    } cases[] = {
        {"one key around", nullptr, nullptr, &c, &c, 2},
        {"from the previous chord's key", &g, nullptr, &g, &c, 0},
        {"to the next chord's key", nullptr, &aMinor, &c, &aMinor, 9},
        {"the previous chord's key first", &g, &aMinor, &g, &c, 0},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        slots[0]->scale = k.previous != nullptr ? *k.previous : Scale();
        // The flag, not the empty scale, tells the song whether the slot sets a key; without
        // resetting it, a key from the previous row would remain in force.
        slots[0]->scale.valid = k.previous != nullptr ? 1 : 0;
        slots[2]->scale = k.next != nullptr ? *k.next : Scale();
        slots[2]->scale.valid = k.next != nullptr ? 1 : 0;
        // The third slot's key would otherwise run on over the slots after it.
        slots[3]->scale = c;
        // The structure is updated after the slots' scales are written, so that the pivot keys are
        // worked out from the new ones.
        song.UpdateStructure();
        shown->fChordTools.ComputePivotScales(slots[1]);
        EXPECT_EQ(shown->fChordTools.pivot_from.name, k.from->name);
        EXPECT_EQ(shown->fChordTools.pivot_from.root, k.from->root);
        EXPECT_EQ(shown->fChordTools.pivot_to.name, k.to->name);
        EXPECT_EQ(shown->fChordTools.pivot_to.root, k.toRoot);
    }
}

// C major and G major share the triads C, Em, G and Am; D major has F sharp and C sharp, which
// leaves only Em and G; F sharp major shares none. The expected names follow the order of the list
// as well.
TEST_F(PivotPedal, ThePivotListHoldsTheChordsBothKeysShare)
{
    const Scale c = Named("Major", 0);
    const struct
    {
        Scale from, to;
        std::vector<std::string> chords;
        std::string empty;
    } cases[] = {
        {c, Named("Major", 7), {"C", "Em", "G", "Am"}, ""},
        {c, Named("Major", 2), {"Em", "G"}, ""},
        {c, Named("Major", 6), {}, "No common chords found."},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(std::string(k.to.GetName().String()));
        // Both keys are written directly, so each row tests the list alone and not the choice of
        // keys from the neighbours.
        shown->fChordTools.pivot_from = k.from;
        shown->fChordTools.pivot_to = k.to;
        UIElement* pivots = Fill(slots[1], related_list::kPivot);
        EXPECT_EQ(NoteNames(pivots, c), k.chords);
        EXPECT_EQ(EmptyText(pivots), k.empty);
        // The next call of Fill destroys these buttons, so the group lets go of them first.
        Tools().quickGroup.buttons.MakeEmpty();
    }
    // The slot's own chord (Am) is shown selected, compared by its note name.
    BasicChord am;
    am.SetFromName("Am");
    slots[1]->chord.Assign(am, true);
    // The first key is still C from the table; only the second is set back, since the last row
    // left the two without common chords.
    shown->fChordTools.pivot_to = Named("Major", 7);
    for (UIChordButton* button : Buttons(Fill(slots[1], related_list::kPivot)))
        EXPECT_EQ(button->IsSelected(),
                  BasicChord(button->chord).GetDisplayNamePlain(0, &c, true, false) == PString("Am"));
}

// The lambda fills the list for one note and checks its form on every call; the totals it returns
// are then compared with and without chords that stand on the note.
TEST_F(PivotPedal, ThePedalListHoldsOnlyChordsWithTheNoteAndNineButtonsBeforeItsMenu)
{
    const Scale c = Named("Major", 0);
    struct outcome
    {
        size_t total = 0;
        std::string empty;
    };
    auto fill = [&](int note, bool exclude)
    {
        shown->fChordTools.pedal_note = note;
        shown->fChordTools.exclude_same_root = exclude ? 1 : 0;
        UIElement* pedals = Fill(slots[1], related_list::kPedal);
        outcome result;
        result.empty = EmptyText(pedals);
        const std::vector<UIChordButton*> buttons = Buttons(pedals);
        auto* more = dynamic_cast<UIMenuField*>(NamedIn(pedals, "morechords"));
        // Chords beyond the ninth are menu items, so the total adds both parts; counting buttons
        // alone would stop at nine and hide the difference the exclusion makes.
        result.total =
            buttons.size() + (more != nullptr ? static_cast<size_t>(more->GetPopUp()->CountItems()) : 0);
        EXPECT_LE(buttons.size(), 9u);
        if (more != nullptr)
        {
            EXPECT_EQ(buttons.size(), 9u) << "the menu follows nine buttons";
            EXPECT_EQ(more->HelpText(), PString("Click for more chords"));
            EXPECT_EQ(pedals->ChildAt(pedals->CountChildren() - 1), more) << "after the buttons";
        }
        for (UIChordButton* button : buttons)
        {
            const std::set<int> classes = PitchClasses(button->chord, c);
            EXPECT_TRUE(classes.count(note) == 1) << "every chord holds the pedal note";
            if (exclude)
            {
                // Both conditions must hold for a chord to be unwanted. With E as the pedal note,
                // Em with E in the bass is refused, while C over E and Em over G would pass.
                EXPECT_FALSE(BasicChord(button->chord).root % 12 == note && Lowest(button->chord, c) == note)
                    << "no chord stands on the note in root position";
            }
        }
        Tools().quickGroup.buttons.MakeEmpty();
        return result;
    };
    // A note of -1 stands for no choice and gives the text instead of chords.
    EXPECT_EQ(fill(-1, false).empty, "None found.") << "no note chosen";
    const struct
    {
        int note;
    } notes[] = {{4}, {0}, {7}, {11}};
    for (const auto& n : notes)
    {
        SCOPED_TRACE(n.note);
        const outcome all = fill(n.note, false);
        const outcome excluding = fill(n.note, true);
        EXPECT_GT(all.total, 9u) << "the shipped library has more than nine for a note of the scale";
        // For each of these notes at least one chord has it as root and bass, so excluding them
        // must shorten the list.
        EXPECT_LT(excluding.total, all.total);
    }
}

TEST_F(PivotPedal, APedalChordBringsItsInversionAndTheMenuChoosesLikeAButton)
{
    const Scale c = Named("Major", 0);
    shown->fChordTools.pedal_note = 4;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    // The section is off by default: the list is filled by hand for the open layer.
    UIElement* pedals = Fill(slots[1], related_list::kPedal);
    // The filled list is entered as the layer's own, so that the buttons' handlers find it there;
    // the fixture still owns it.
    shown->fChordTools.related_lists[related_list::kPedal] = pedals;
    std::vector<UIChordButton*> buttons = Buttons(pedals);
    ASSERT_FALSE(buttons.empty());
    UIChordButton* inverted = nullptr;
    // The bass is E but the root is not, as in C over E. Such a chord shows whether the inversion
    // is carried over, which a chord in root position could not.
    for (UIChordButton* button : buttons)
        if (Lowest(button->chord, c) == 4 && BasicChord(button->chord).root % 12 != 4) inverted = button;
    ASSERT_NE(inverted, nullptr) << "a chord with E in its bass but another root";
    // Copied before the click, so that the comparison afterwards does not depend on the button.
    const BasicChord chosen(inverted->chord);
    inverted->onClick(inverted);
    EXPECT_EQ(Lowest(slots[1]->chord, c), 4) << "the entry's inversion comes with it";
    EXPECT_EQ(PitchClasses(slots[1]->chord, c), PitchClasses(chosen, c));

    // The list is filled anew for the changed slot. This destroys the earlier buttons, so the
    // layer's entry is replaced right after.
    pedals = Fill(slots[1], related_list::kPedal);
    shown->fChordTools.related_lists[related_list::kPedal] = pedals;
    auto* more = dynamic_cast<UIMenuField*>(NamedIn(pedals, "morechords"));
    ASSERT_NE(more, nullptr);
    UIMenuItem* item = more->GetPopUp()->ItemAt(0);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(std::string(item->Label().String()).find(" ("), std::string::npos) << "name (inversion)";
    item->Callback()(item);
    EXPECT_TRUE(PitchClasses(slots[1]->chord, c).count(4) == 1);
    // The list belongs to the fixture, so the layer's pointer to it is taken out before the
    // teardown closes the layer.
    shown->fChordTools.related_lists[related_list::kPedal] = nullptr;
}

TEST_F(PivotPedal, TheSectionsControlsRefillTheirLists)
{
    context_settings_on();
    shown->fChordTools.pedal_note = -1;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    UIElement* layer = Layer(Tools().toolLayer);
    ASSERT_NE(layer, nullptr);
    // These two pointers are read again after each control is used, so the refills have to happen
    // inside the same elements.
    UIElement* pivots = shown->fChordTools.related_lists[related_list::kPivot];
    UIElement* pedals = shown->fChordTools.related_lists[related_list::kPedal];
    ASSERT_NE(pivots, nullptr);
    ASSERT_NE(pedals, nullptr);
    // No neighbour brings another key here, so the second key is D major, a whole tone up, which
    // shares only Em and G with C major.
    EXPECT_EQ(NoteNames(pivots, Named("Major", 0)), (std::vector<std::string>{"Em", "G"}));

    auto* to = dynamic_cast<UIScaleController2*>(NamedIn(layer, "pivotto"));
    ASSERT_NE(to, nullptr);
    to->ChooseRoot(7);
    EXPECT_EQ(shown->fChordTools.pivot_to.root, 7);
    EXPECT_EQ(NoteNames(pivots, Named("Major", 0)), (std::vector<std::string>{"C", "Em", "G", "Am"}));

    EXPECT_EQ(EmptyText(pedals), "None found.");
    auto* note = dynamic_cast<UIUniversalController2T<int>*>(NamedIn(layer, "pedalnote"));
    ASSERT_NE(note, nullptr);
    EXPECT_STREQ(note->GetCurrentLabel(), "None");
    note->SetValue(4);
    // The test calls the change handler itself after setting the value, and the handler then
    // stores the note and refills the list.
    note->fOnChange(note);
    EXPECT_EQ(shown->fChordTools.pedal_note, 4);
    EXPECT_FALSE(Buttons(pedals).empty());
    auto* exclude = dynamic_cast<UIButton*>(NamedIn(layer, "excludesameroot"));
    ASSERT_NE(exclude, nullptr);
    exclude->SetState(1);
    exclude->Invoke(1);
    EXPECT_EQ(shown->fChordTools.exclude_same_root, 1);
    // Excluding the same root refills the list, and no remaining chord may have E both as root and
    // as bass.
    for (UIChordButton* button : Buttons(pedals))
        EXPECT_FALSE(BasicChord(button->chord).root % 12 == 4 &&
                     Lowest(button->chord, Named("Major", 0)) == 4);
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(PivotPedal, TheLayerWithThePivotAndPedalSectionsMatchesItsPicture)
{
    context_settings_on();
    // With a note chosen, the picture shows pedal chords instead of the empty text.
    shown->fChordTools.pedal_note = 4;
    shown->fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    UIElement* layer = Layer(Tools().toolLayer);
    ASSERT_NE(layer, nullptr);
    // The canvas is only as large as the layer, so the layer is moved to the origin first; drawn
    // at its place in the window it could fall outside the picture.
    layer->MoveTo(PPoint(0, 0), false);
    const PRect frame = layer->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, layer, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "quick_suggestions_pivot_pedal"));
}
} // namespace
} // namespace song_view_pivot_pedal_test
