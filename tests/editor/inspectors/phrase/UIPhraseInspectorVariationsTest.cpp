// The phrase inspector's Variations page: its rows and buttons over the inspected phrase's chain, edits that
// reach the other selected phrases, mute all, and variation presets saved and loaded (damaged ones refused).
#include "PhraseInspectorSong.h"

#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "tests/editor/EditorFilesFixture.h"

#include "editor/inspectors/VariationsPalette.h"
#include "editor/inspectors/phrase/UIPhraseSelector.h"
#include "editor/inspectors/phrase/UIRhythmSelector.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "generate/variations/VariationDB.h"
#include "library/GenericPresetDB.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Adds a selected phrase of four notes to the track and hands back the track's own pointer, since
// ownership moves into the track. The notes start at 0, 256, 512 and 768 with pitches 60 to 63,
// each 128 ticks long, inside a length of 1024.
PhraseInstance* PutVariedPhrase(Track* track, int32_t start)
{
    auto phrase = std::make_unique<PhraseInstance>();
    phrase->definition.name = "P";
    phrase->definition.notes.Clear(1024);
    for (int i = 0; i < 4; ++i)
    {
        PhraseNoteEvent note(i * 256, 128, 60 + i, 100);
        // The pitch is given twice: in the constructor and, because the note is flagged absolute,
        // in note_fixed as well.
        note.flags = PhraseNoteEvent::kAbsolute;
        note.note_fixed = static_cast<int16_t>(60 + i);
        phrase->definition.notes.AddEvent(note);
    }
    phrase->definition.length = 1024;
    phrase->length = 1024;
    // Without this mark the phrase would not count among the selected ones, which is how an edit
    // or a preset finds the phrases other than the inspected one.
    phrase->selected = 1;
    return track->AddNewPhrase(std::move(phrase), start);
}

// Reads the names straight from the model in chain order, so a test can hold them against what
// ListTexts finds in the list.
std::vector<std::string> ChainNames(const PhraseInstance* phrase)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < phrase->GetVariationCount(); ++i)
        names.emplace_back(phrase->GetVariation(i)->name.String());
    return names;
}

// The fixture keeps the variation library and the preset database as members and gives the
// inspector plain pointers to them, so both must stay alive while the inspector uses them. The
// tests capture locals by reference in their OnWindow lambdas and read the results right
// afterwards, which relies on the lambda having run by the time OnWindow returns.
class UIPhraseInspectorVariationsTest : public EditorFilesTest
{
public:
    void SetUp() override
    {
        // The base set-up comes first because the lambda below already needs the editor and the
        // scratch directory. The song is replaced before the inspector is built on the editor's
        // bus context.
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                editor->ReplaceSong(MakePhraseInspectorSong(), false, nullptr);
                inspector = new UIPhraseInspector(editor->GetBusContext(), editor.get(), false);
                inspector->SetVariationLibrary(&library);
                // The presets live under the scratch directory, so what a test saves stays apart
                // from any real preset folder.
                presets = std::make_unique<GenericPresetDB>((scratch.Path() + "/VariationPresets").c_str(),
                                                            "vqVARP");
                inspector->SetVariationPresets(presets.get());
            });
    }
    Track* TrackAt(int index) { return Current()->GetTrack(index); }
    // Places n selected phrases from the tick from, inspects the first one and gives it (and the others) the
    // chain names.
    std::vector<PhraseInstance*> Phrases(int n, const std::vector<const char*>& chain, int32_t from = 0)
    {
        std::vector<PhraseInstance*> placed;
        OnWindow(
            [&]
            {
                for (int i = 0; i < n; ++i)
                {
                    // The phrases lie end to end, as each is 1024 ticks long: three from tick 2048
                    // start at 2048, 3072 and 4096.
                    PhraseInstance* phrase = PutVariedPhrase(TrackAt(0), from + i * 1024);
                    for (const char* name : chain)
                        phrase->AddVariation(*library.FindVariation(name), -1);
                    placed.push_back(phrase);
                }
                // Selecting comes after the chains are filled, so the list is built from finished
                // chains. At least one phrase is needed, because front() of an empty vector is
                // undefined.
                inspector->SetSelection(placed.front(), 0, nullptr);
            });
        return placed;
    }
    // Delivers a command directly to the inspector instead of going through a button or a
    // shortcut. The drain follows so that the caller looks at the chain and the undo history after
    // the command has been worked off.
    void Send(uint32_t code, const char* name = nullptr)
    {
        PMessage message(code);
        if (name != nullptr) message.AddString("name", name);
        OnWindow([&] { inspector->MessageReceived(&message); });
        Drain();
    }
    // Selects the header row of variation index of the list.
    void SelectVariation(int32_t index)
    {
        OnWindow(
            [&]
            {
                UIList* list = inspector->VariationList();
                // Counting starts at -1 and rises for rows without a parent only, as the parent
                // test stands first in the condition. With a header, its child and a second
                // header, index 1 skips the child and picks the third item. An index past the last
                // header selects nothing.
                int32_t seen = -1;
                for (int32_t i = 0; i < list->CountItems(); ++i)
                    if (list->ItemAt(i)->parent == nullptr && ++seen == index)
                        list->SelectItem(list->ItemAt(i), false, false, false);
                // The list holds its selection callback back, so it is fired here by hand, and the
                // buttons are brought up to date before a test reads their state.
                list->FirePendingCallback();
                inspector->UpdateVariationButtons();
            });
    }
    // Gives the text of each top-level row, leaving out child rows. A string item, such as the
    // placeholder shown without a phrase, gives its displayed text; another row is read through
    // its data pointer, which is taken to be the variation it stands for.
    std::vector<std::string> ListTexts()
    {
        std::vector<std::string> texts;
        OnWindow(
            [&]
            {
                UIList* list = inspector->VariationList();
                for (int32_t i = 0; i < list->CountItems(); ++i)
                    if (UIListItem* row = list->ItemAt(i); row->parent == nullptr)
                    {
                        if (auto* text = dynamic_cast<UIStringItem*>(row))
                            texts.emplace_back(text->TextBlock()->Text().String());
                        else if (row->GetData() != nullptr)
                            texts.emplace_back(static_cast<PhraseController*>(row->GetData())->name.String());
                    }
            });
        return texts;
    }
    // Gives the label of the history's current entry. An index below 1 yields an empty string, so
    // the entry at index 0 never passes for an edit. The table stays locked until the label has
    // been copied into the result.
    std::string UndoLabel()
    {
        Drain();
        CompositionHistory& history = CompositionHistory::Get();
        auto lock = history.LockTable();
        const int32_t index = history.FindIndex(history.GetCurrentId());
        if (index < 1) return std::string();
        return history.Entries()[static_cast<size_t>(index)].label;
    }

    VariationDB library{nullptr};
    std::unique_ptr<GenericPresetDB> presets;
    UIPhraseInspector* inspector = nullptr;
};

TEST_F(UIPhraseInspectorVariationsTest, WithoutAPhraseTheListSaysSo)
{
    // Selecting null is a valid call: it leaves one placeholder row in the list, and there is
    // nothing to remove.
    OnWindow([&] { inspector->SetSelection(nullptr, 0, nullptr); });
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"* No phrase selected *"});
    OnWindow([&] { EXPECT_FALSE(inspector->RemoveVariationButton()->IsEnabled()); });
}

TEST_F(UIPhraseInspectorVariationsTest, ButtonsFollowTheSelectedRowAndMoveAndRemoveIt)
{
    // Three variations are the smallest chain with a first, a middle and a last row, which is what
    // the button table below tells apart.
    std::vector<PhraseInstance*> phrases = Phrases(1, {"Expression", "Swing", "Humanize"});
    PhraseInstance* phrase = phrases.front();
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"Expression", "Swing", "Humanize"}));

    struct button_case
    {
        int32_t row;
        bool remove, up, down;
    };
    // Row 0, the Expression, can be neither removed nor moved up, yet moving down is offered. Row
    // 1 can do all three, and row 2 has nothing below it to change places with.
    for (const button_case& c : {button_case{0, false, false, true}, button_case{1, true, true, true},
                                 button_case{2, true, true, false}})
    {
        SCOPED_TRACE(c.row);
        SelectVariation(c.row);
        OnWindow(
            [&]
            {
                EXPECT_EQ(inspector->RemoveVariationButton()->IsEnabled(), c.remove);
                EXPECT_EQ(inspector->VariationUpButton()->IsEnabled(), c.up);
                EXPECT_EQ(inspector->VariationDownButton()->IsEnabled(), c.down);
            });
    }

    // Moving index 2 up swaps it with index 1, so Humanize passes Swing. The list has to show the
    // new order too, not just the chain.
    SelectVariation(2);
    Send(FourCC("MUTV"));
    EXPECT_EQ(ChainNames(phrase), (std::vector<std::string>{"Expression", "Humanize", "Swing"}));
    EXPECT_EQ(UndoLabel(), "Variation moved up");
    EXPECT_EQ(ListTexts(), ChainNames(phrase));
    // The moved variation stays selected: down takes it back.
    Send(FourCC("MDTV"));
    EXPECT_EQ(ChainNames(phrase), (std::vector<std::string>{"Expression", "Swing", "Humanize"}));
    EXPECT_EQ(UndoLabel(), "Variation moved down");

    // Index 1 is Swing again after the two moves have cancelled each other out, so removing it
    // leaves Expression and Humanize.
    SelectVariation(1);
    Send(FourCC("ReTV"));
    EXPECT_EQ(ChainNames(phrase), (std::vector<std::string>{"Expression", "Humanize"}));
    EXPECT_EQ(UndoLabel(), "Variation removed");
    EXPECT_EQ(ListTexts(), ChainNames(phrase));
}

TEST_F(UIPhraseInspectorVariationsTest, MuteAllLeavesTheDynamicsAlone)
{
    PhraseInstance* phrase = Phrases(1, {"Expression", "Swing", "Humanize"}).front();
    OnWindow([&] { inspector->MuteAllVariations(true); });
    // Reads the flag from the model on every call, so the same lambda serves before and after
    // unmuting.
    auto muted = [&](int32_t i)
    { return (phrase->GetVariation(i)->flags & PhraseControllerFlags::kDisabled) != 0; };
    // The Expression at index 0 must keep playing while the two behind it are muted.
    EXPECT_FALSE(muted(0));
    EXPECT_TRUE(muted(1));
    EXPECT_TRUE(muted(2));
    OnWindow(
        [&]
        {
            // The rows' enable boxes show it.
            auto* row = dynamic_cast<UIStringCheckBoxItem*>(inspector->VariationList()->ItemAt(2));
            // ItemAt counts all items of the list, unlike the index of SelectVariation, which
            // passes over child rows. The cast gives null for a row without a check box, and this
            // stops the lambda before the pointer is used.
            ASSERT_NE(row, nullptr);
            // The box shows whether the variation is enabled, so it is the reverse of the flag:
            // muted means state 0.
            EXPECT_EQ(static_cast<UIButton*>(row->checkElement)->GetState(), 0);
            inspector->MuteAllVariations(false);
        });
    EXPECT_FALSE(muted(1));
    EXPECT_FALSE(muted(2));
}

TEST_F(UIPhraseInspectorVariationsTest, EditsReachTheOtherSelectedPhrases)
{
    // The same name twice in a chain shows how a partner is found: by name alone, the edit of the
    // second Swing could not be told from an edit of the first.
    std::vector<PhraseInstance*> phrases = Phrases(3, {"Swing", "Swing"});
    // The third phrase has a single "Swing": the second one's edit reaches it there.
    OnWindow([&] { phrases[2]->RemoveVariation(1); });
    // The edit is made on the second Swing of the inspected phrase. The phrase at index 1 has a
    // second one too, while the phrase at index 2 has just one left.
    PhraseController* edited = phrases[0]->GetVariation(1);
    ASSERT_GT(edited->CountParameters(), 0);
    // Kept from before the edit to prove that the first Swing of the other phrase is left alone.
    const float original = phrases[1]->GetVariation(0)->parameters[0].value;
    OnWindow(
        [&]
        {
            // The value is written to the model first and the inspector told afterwards, with 0 as
            // the parameter's index. The inspector then carries it over to the other selected
            // phrases.
            edited->parameters[0].value = edited->parameters[0].max;
            inspector->VariationParameterChanged(edited, 0);
        });
    // The phrase with two Swings takes the value at index 1 and keeps its old one at index 0; the
    // phrase with one takes it at index 0.
    EXPECT_FLOAT_EQ(phrases[1]->GetVariation(1)->parameters[0].value, edited->parameters[0].max);
    EXPECT_FLOAT_EQ(phrases[1]->GetVariation(0)->parameters[0].value, original);
    EXPECT_FLOAT_EQ(phrases[2]->GetVariation(0)->parameters[0].value, edited->parameters[0].max);
    EXPECT_EQ(UndoLabel(), "*Phrase variation parameter changed");

    // Muting one takes the first of that name in each other phrase along.
    OnWindow(
        [&]
        {
            edited->flags |= PhraseControllerFlags::kDisabled;
            inspector->VariationMuteChanged(edited);
        });
    // This differs from the parameter edit above: the muted variation sits at index 1 of its own
    // phrase, but in the phrase at index 1 the flag lands on index 0.
    EXPECT_NE(phrases[1]->GetVariation(0)->flags & PhraseControllerFlags::kDisabled, 0u);
    EXPECT_NE(phrases[2]->GetVariation(0)->flags & PhraseControllerFlags::kDisabled, 0u);
    EXPECT_EQ(UndoLabel(), "*Phrase variation muted/unmuted");
}

TEST_F(UIPhraseInspectorVariationsTest, PresetsLoadWithoutExpressionIntoEverySelectedPhrase)
{
    std::vector<PhraseInstance*> phrases = Phrases(1, {"Expression", "Swing", "Humanize"});
    OnWindow(
        [&]
        {
            // Humanize is disabled before saving so that the test can see the mute state travel
            // through the preset.
            phrases[0]->GetVariation(2)->flags |= PhraseControllerFlags::kDisabled;
            PBuffer data;
            inspector->SaveVariationPreset(&data);
            EXPECT_EQ(presets->SavePreset("", "Mine", data), 0);
        });
    // Three phrases with other chains take the preset, each its own copies.
    OnWindow([&] { phrases[0]->selected = 0; });
    // The first phrase was deselected just before, so the preset must reach these three and no
    // other. They start at 2048, clear of the first phrase, which ends at 1024.
    std::vector<PhraseInstance*> three = Phrases(3, {"Expression", "Staccato-Legato"}, 2048);
    OnWindow([&] { inspector->SetSelection(three[0], 0, nullptr); });
    // Starts as true because a successful load returns false: a lambda that never ran would leave
    // true behind and fail the check.
    bool result = true;
    OnWindow([&] { result = inspector->SelectVariationPreset("", "Mine"); });
    EXPECT_FALSE(result);
    for (PhraseInstance* phrase : three)
    {
        // The preset replaces the whole chain. Staccato-Legato is gone, and so is the Expression,
        // although the phrase the preset was saved from had one.
        EXPECT_EQ(ChainNames(phrase), (std::vector<std::string>{"Swing", "Humanize"}));
        EXPECT_NE(phrase->GetVariation(1)->flags & PhraseControllerFlags::kDisabled, 0u);
    }
    // Different addresses show that the phrases do not share one variation object, so a later edit
    // of one cannot silently change another.
    EXPECT_NE(three[1]->GetVariation(0), three[2]->GetVariation(0));
    // The label has 48 characters, so the cut at 63 leaves it whole.
    EXPECT_EQ(UndoLabel(), std::string("Phrase variation preset used to multiple phrases").substr(0, 63));

    // A preset of another format or a missing one changes nothing.
    OnWindow(
        [&]
        {
            // Four bytes and one more make five, fewer than the nine that even an empty preset
            // takes.
            PBuffer bad;
            bad.AddUInt32(0x12345678);
            bad.AddUInt8(1);
            presets->SetPreset("", "Bad", bad);
            // The return value is false after a successful load as well, so it cannot tell the two
            // apart. The unchanged chain checked below is the real proof.
            EXPECT_FALSE(inspector->SelectVariationPreset("", "Bad"));
            EXPECT_FALSE(inspector->SelectVariationPreset("", "Nowhere"));
        });
    EXPECT_EQ(ChainNames(three[0]), (std::vector<std::string>{"Swing", "Humanize"}));
}

TEST_F(UIPhraseInspectorVariationsTest, EmptyPresetClearsTheChain)
{
    // An empty name list gives a phrase without any variation, not even an Expression.
    PhraseInstance* phrase = Phrases(1, {})[0];
    OnWindow(
        [&]
        {
            PBuffer data;
            inspector->SaveVariationPreset(&data);
            // A preset of no variations is not an empty buffer: nine bytes remain, and this pins
            // the size of that fixed part.
            EXPECT_EQ(data.Length(), 9);
            presets->SetPreset("", "Empty", data);
        });
    // The chain must hold something before the preset is chosen, or clearing it would not show.
    OnWindow([&] { phrase->AddVariation(*library.FindVariation("Swing"), -1); });
    OnWindow([&] { inspector->SelectVariationPreset("", "Empty"); });
    EXPECT_EQ(phrase->GetVariationCount(), 0);
    // With one selected phrase the history entry reads differently from the one for several
    // phrases.
    EXPECT_EQ(UndoLabel(), "Phrase variation preset selected");
}

// The palettes: variations for tracks only are offered to tracks, and every section is in byte order.
TEST_F(UIPhraseInspectorVariationsTest, PalettesOfferTheirVariationsInByteOrder)
{
    for (bool forTrack : {false, true})
    {
        SCOPED_TRACE(forTrack ? "track" : "phrase");
        std::vector<std::vector<std::string>> sections;
        OnWindow(
            [&]
            {
                // The palette is owned here and goes away at the end of the lambda, so the walk
                // copies the names into strings that the checks can still read afterwards.
                std::unique_ptr<UIElement> palette(BuildVariationsPalette(inspector, forTrack, &library));
                // A std::function is used because the lambda has to call itself by name while it
                // goes through the tree.
                std::function<void(UIElement*)> walk = [&](UIElement* element)
                {
                    // The name is tested for null first, as building a std::string from a null
                    // pointer is undefined.
                    if (element->GetName() != nullptr && std::string(element->GetName()) == "variations")
                    {
                        sections.emplace_back();
                        for (int i = 0; i < element->CountChildren(); ++i)
                            sections.back().emplace_back(element->ChildAt(i)->GetName());
                        // A section is not searched any deeper: its direct children carry the
                        // variation names, and going on would look inside them.
                        return;
                    }
                    for (int i = 0; i < element->CountChildren(); ++i)
                        walk(element->ChildAt(i));
                };
                walk(palette.get());
            });
        ASSERT_EQ(sections.size(), 5u);
        bool limitOffered = false;
        for (const std::vector<std::string>& names : sections)
        {
            // Strings compare by byte, so capitals come before small letters: 'Z' (90) sorts ahead
            // of 'a' (97). An order that ignores case would fail here.
            EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
            limitOffered |= std::find(names.begin(), names.end(), "Limit Note Range") != names.end();
        }
        // Limit Note Range stands for the variations meant for tracks: it must turn up in some
        // section for a track and in none for a phrase.
        EXPECT_EQ(limitOffered, forTrack);
    }
}

// The palette in the window: a Ctrl-click adds its variation and leaves the palette open for the next one, a
// plain click adds the next and closes it.
TEST_F(UIPhraseInspectorVariationsTest, PaletteStaysOpenAfterACtrlClickAndClosesAfterAPlainOne)
{
    PhraseInstance* phrase = Phrases(1, {"Expression"}).front();
    // The shown layer that holds the palette; null when none does.
    const auto paletteLayer = [this]() -> UIElement*
    {
        // Goes from the highest layer index down and passes over layers without an element or with
        // no opacity left, so a palette that has faded out counts as closed. The name may belong
        // to the layer's element itself or to something inside it.
        for (int32_t i = window->CountLayers() - 1; i >= 0; --i)
            if (UIWindowBase::layer_info* layer = window->LayerAt(i);
                layer->element != nullptr && layer->opacity > 0 &&
                (layer->element->FindChild("variationspalette") != nullptr ||
                 (layer->element->GetName() != nullptr &&
                  std::string(layer->element->GetName()) == "variationspalette")))
                return layer->element;
        return nullptr;
    };
    const auto shown = [&]
    {
        bool found = false;
        OnWindow([&] { found = paletteLayer() != nullptr; });
        return found;
    };
    OnWindow(
        [&]
        {
            ASSERT_TRUE(window->LockWindow());
            UIElement* root = window->GetRootElement();
            // The window may have no root element yet, and the opener button needs a parent in the
            // window before a menu can be opened from it.
            if (root == nullptr)
            {
                root = new UIElement(VERTICAL, "root", 0, 0);
                window->SetRootElement(root, nullptr, true, false);
            }
            auto* opener = new UIButton("add", [](UIButton*) {});
            root->AddChild(opener);
            // The lock covers the changes to the element tree and is given back before the menu is
            // opened.
            window->UnlockWindow();
            OpenNewVariationsMenu(opener, inspector, nullptr, &library);
        });
    // A failed ASSERT inside the lambda leaves the lambda, not the test, so this check is the one
    // that ends the test when nothing opened.
    ASSERT_TRUE(shown()) << "no palette opened";
    // A click on the palette's button of that variation, as the window hands it a press and a release.
    const auto click = [&](const char* name, int modifiers)
    {
        OnWindow(
            [&]
            {
                // The palette is looked up anew for each click, because an earlier click may have
                // closed it.
                UIElement* palette = paletteLayer();
                ASSERT_NE(palette, nullptr);
                auto* button = dynamic_cast<UIButton*>(palette->FindChild(name));
                ASSERT_NE(button, nullptr) << "the palette offers no " << name;
                const PRect frame = button->GetFrame();
                const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
                button->MouseDown(centre, 1, 1, modifiers);
                // The press may already have taken the button out of the window. The window is
                // asked about it, not the button itself, and the release is sent only while the
                // button is still there.
                if (window->ContainsElement(button)) button->MouseUp(centre);
            });
        Drain();
    };
    click("Swing", static_cast<int>(key_modifier::kControl));
    EXPECT_EQ(ChainNames(phrase), (std::vector<std::string>{"Expression", "Swing"}));
    EXPECT_TRUE(shown()) << "a Ctrl-click closed the palette";
    // Clicking a second time in the same palette also proves that it still works after the
    // Ctrl-click, not merely that it is visible.
    click("Humanize", 0);
    EXPECT_EQ(ChainNames(phrase), (std::vector<std::string>{"Expression", "Swing", "Humanize"}));
    EXPECT_FALSE(shown()) << "a plain click left the palette open";
}

// A melody phrase variation's row takes a dropped phrase as its attached phrase and names it.
TEST_F(UIPhraseInspectorVariationsTest, MelodyDropFieldTakesTheDroppedPhrase)
{
    PhraseInstance* phrase = Phrases(1, {"Expression", "Apply Melody"}).front();
    PhraseDef dropped;
    dropped.name = "Falling";
    dropped.notes.Clear(512);
    for (int i = 0; i < 3; ++i)
    {
        // Three falling notes: 72, 71 and 70 at ticks 0, 128 and 256. The count of three is what
        // the attached phrase is checked for later.
        PhraseNoteEvent note(i * 128, 128, 72 - i, 100);
        note.flags = PhraseNoteEvent::kAbsolute;
        note.note_fixed = static_cast<int16_t>(72 - i);
        dropped.notes.AddEvent(note);
    }
    dropped.length = 512;
    OnWindow(
        [&]
        {
            UIElement* found = inspector->VariationList()->FindIf(
                [](UIElement* e) { return dynamic_cast<UIPhraseSelector*>(e) != nullptr; });
            // A dynamic_cast of null gives null, so the next check covers both a field that was
            // not found and one of another type.
            auto* field = dynamic_cast<UIPhraseSelector*>(found);
            ASSERT_NE(field, nullptr);
            PMessage drop(FourCC("DRph"));
            // The message carries a bare pointer to a local, so the dropped phrase has to outlive
            // the handling of the drop.
            drop.AddPointer("phrasedef", &dropped);
            EXPECT_TRUE(field->HandleDrop(&drop));
            // Anything else is refused and changes nothing.
            PMessage other(FourCC("DRtr"));
            EXPECT_FALSE(field->HandleDrop(&other));
        });
    Drain();
    OnWindow(
        [&]
        {
            PhraseController* melody = phrase->GetVariation(1);
            // The attached phrase is read back from the variation itself, which shows that the
            // drop reached the model and not just the field.
            const PhraseDef* attached = PhraseDefOf(melody->phrase_def.get());
            ASSERT_NE(attached, nullptr);
            EXPECT_EQ(attached->notes.CountEvents(), 3);
            EXPECT_STREQ(melody->parameters[0].text_min.String(), "Falling");
        });
}

// A format-1 MIDI file of 256 ticks a quarter with one track per entry, each on a channel of its own: an
// empty list gives a track with a volume change only, otherwise one quarter note of each pitch, one after the
// other.
std::string RhythmDropMIDIFile(const std::vector<std::vector<int>>& tracks)
{
    // The explicit length of 10 is needed because the text holds zero bytes and would otherwise
    // end at the first. It covers the chunk name, the header length 6 and the format 1; the track
    // count and the time division follow.
    std::string file("MThd\x00\x00\x00\x06\x00\x01", 10);
    file += static_cast<char>(tracks.size() >> 8);
    file += static_cast<char>(tracks.size() & 0xFF);
    file += std::string("\x01\x00", 2);
    for (const std::vector<int>& pitches : tracks)
    {
        // The channel is the entry's position in the list, found by pointer difference, so the
        // loop variable must be a reference into the list. The mask keeps it within 0 to 15, and a
        // seventeenth track would share channel 0 again.
        const char channel = static_cast<char>(&pitches - tracks.data()) & 0x0F;
        std::string track("\x00\xFF\x03\x01T", 5);
        // The track still has an event, a volume of 100 at tick 0, so it is not empty as a chunk
        // although it holds no note.
        if (pitches.empty()) track += std::string("\x00", 1) + static_cast<char>(0xB0 | channel) + "\x07\x64";
        for (int pitch : pitches)
        {
            track += std::string("\x00", 1) + static_cast<char>(0x90 | channel) + static_cast<char>(pitch) +
                     '\x64';
            // MIDI writes times in groups of seven bits: 82 00 means 2 * 128 + 0 = 256 ticks, one
            // quarter. The next note follows with delta 0, so the pitches 60 and 62 start at 0 and
            // 256.
            track += std::string("\x82\x00", 2) + static_cast<char>(0x80 | channel) +
                     static_cast<char>(pitch) + '\x00';
        }
        track += std::string("\x00\xFF\x2F\x00", 4);
        file += "MTrk";
        // The size can be written only once the track is complete, and it goes out with the
        // highest byte first. Two notes give 5 + 2 * 9 + 4 = 27 bytes, so 00 00 00 1B.
        const uint32_t size = static_cast<uint32_t>(track.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            file += static_cast<char>((size >> shift) & 0xFF);
        file += track;
    }
    return file;
}

// Collects the start ticks of the controller's rhythm in rising order. Equal starts are not merged
// here, so a chord that was not reduced to one hit would show up as a repeated number.
std::vector<int32_t> RhythmStarts(const PhraseController* controller)
{
    PhraseNoteList rhythm(PhraseNoteList::kEmpty);
    controller->GetRhythm(rhythm);
    rhythm.SortEvents();
    std::vector<int32_t> starts;
    for (const PhraseNoteEvent& hit : rhythm.events)
        starts.push_back(hit.start);
    return starts;
}

// A rhythm parameter's row takes a dragged phrase or a dropped MIDI file as the controller's rhythm (a chord
// is one hit), names it after its source and reports the change; a melody ("phrasedef"), or a file without
// notes, changes nothing.
TEST_F(UIPhraseInspectorVariationsTest, RhythmDropFieldTakesADroppedPhraseOrFile)
{
    PhraseInstance* phrase = Phrases(1, {"Expression", "Apply Rhythm"}).front();
    PhraseController* applied = nullptr;
    UIRhythmSelector* field = nullptr;
    OnWindow(
        [&]
        {
            applied = phrase->GetVariation(1);
            field = dynamic_cast<UIRhythmSelector*>(inspector->VariationList()->FindIf(
                [](UIElement* e) { return dynamic_cast<UIRhythmSelector*>(e) != nullptr; }));
        });
    ASSERT_NE(field, nullptr);
    // The parameter stores its control as a void pointer to the UIElement part. The field is cast
    // to UIElement first for that reason, as the address of a derived object may differ from that
    // of its base.
    ASSERT_EQ(applied->parameters[0].control, static_cast<void*>(static_cast<UIElement*>(field)));
    EXPECT_EQ(field->Controller(), applied);
    // Taken before any drop, to show that the refused one leaves the rhythm as it was.
    const std::vector<int32_t> before = RhythmStarts(applied);

    PhraseDef dropped;
    dropped.name = "Offbeats";
    dropped.notes.Clear(1024);
    // The first two notes both start at 128 and form the chord, so four notes must come out as
    // three hits.
    for (const auto& [start, pitch] :
         std::vector<std::pair<int32_t, int>>{{128, 60}, {128, 64}, {384, 62}, {640, 65}})
    {
        PhraseNoteEvent note(start, 128, pitch, 100);
        note.flags = PhraseNoteEvent::kAbsolute;
        note.note_fixed = static_cast<int16_t>(pitch);
        dropped.notes.AddEvent(note);
    }
    dropped.length = 1024;
    OnWindow(
        [&]
        {
            // The message code is the same as for the drop that is accepted further down. The
            // field tells them apart by the name of the pointer: "phrasedef" is refused, "phrase"
            // is taken.
            PMessage melody(FourCC("DRph"));
            melody.AddPointer("phrasedef", &dropped);
            EXPECT_FALSE(field->HandleDrop(&melody));
        });
    EXPECT_EQ(RhythmStarts(applied), before);
    // A refused drop must not mark the parameter as changed either; the accepted one below sets
    // the flag.
    EXPECT_EQ(applied->parameters[0].flags & PhraseParameter::kChanged, 0u);

    OnWindow(
        [&]
        {
            PMessage drop(FourCC("DRph"));
            drop.AddPointer("phrase", &dropped);
            EXPECT_TRUE(field->HandleDrop(&drop));
        });
    Drain();
    EXPECT_EQ(RhythmStarts(applied), (std::vector<int32_t>{128, 384, 640}));
    EXPECT_STREQ(applied->parameters[0].text_min.String(), "Offbeats");
    EXPECT_NE(applied->parameters[0].flags & PhraseParameter::kChanged, 0u);
    OnWindow([&] { EXPECT_EQ(field->Preview()->instances.CountItems(), 1); });

    // Tracks without notes give no phrase: the first one with notes counts.
    const std::vector<std::vector<int>> silent(3);
    std::vector<std::vector<int>> third(3);
    third[2] = {60, 62};
    const std::string silentPath = scratch.Path() + "/silent.mid";
    const std::string thirdPath = scratch.Path() + "/third.mid";
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before its path is dropped. Binary mode keeps the platform from altering bytes that
    // look like line ends.
    std::ofstream(silentPath, std::ios::binary) << RhythmDropMIDIFile(silent);
    std::ofstream(thirdPath, std::ios::binary) << RhythmDropMIDIFile(third);
    OnWindow(
        [&]
        {
            PMessage drop(FourCC("_DRP"));
            drop.AddString("file", silentPath.c_str());
            EXPECT_FALSE(field->HandleDrop(&drop));
        });
    // The rhythm of the earlier drop is still there: a file without notes does not clear it.
    EXPECT_EQ(RhythmStarts(applied), (std::vector<int32_t>{128, 384, 640}));
    OnWindow(
        [&]
        {
            PMessage drop(FourCC("_DRP"));
            drop.AddString("file", thirdPath.c_str());
            EXPECT_TRUE(field->HandleDrop(&drop));
        });
    // The file's rhythm replaces the old hits and does not join them. It comes from the third
    // track, past two that have no notes.
    EXPECT_EQ(RhythmStarts(applied), (std::vector<int32_t>{0, 256}));
}

// A rhythm parameter's row: the drop field named after the dropped rhythm, and its hits in the preview.
TEST_F(UIPhraseInspectorVariationsTest, RhythmRowLooksAsBefore)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The skip returns from the test at once, so in sanitizer builds nothing below it runs.
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme("Dark V5");
    PhraseInstance* phrase = Phrases(1, {"Expression", "Apply Rhythm"}).front();
    PhraseDef dropped;
    dropped.name = "Offbeats";
    dropped.notes.Clear(1024);
    // Uneven gaps give the preview a pattern that is easy to recognise. At 96 ticks the notes stay
    // apart even at the closest spacing: the one at 512 ends at 608, before 640.
    for (int32_t start : {128, 384, 512, 640, 896})
    {
        PhraseNoteEvent note(start, 96, 60, 100);
        note.flags = PhraseNoteEvent::kAbsolute;
        note.note_fixed = 60;
        dropped.notes.AddEvent(note);
    }
    dropped.length = 1024;
    OnWindow(
        [&]
        {
            // The void pointer goes back to UIElement first, the type it was stored as, and only
            // then to the selector.
            auto* field = static_cast<UIRhythmSelector*>(
                static_cast<UIElement*>(phrase->GetVariation(1)->parameters[0].control));
            ASSERT_NE(field, nullptr);
            PMessage drop(FourCC("DRph"));
            drop.AddPointer("phrase", &dropped);
            ASSERT_TRUE(field->HandleDrop(&drop));
        });
    Drain();
    OnWindow(
        [&]
        {
            UITabGroup* tabs = inspector->PropertiesTabs();
            tabs->SelectTab(2, true);
            tabs->CalculateGroupLimits();
            // The picture is at least 360 by 320 and grows with the preferred size, so a taller or
            // wider row changes the size of the image as well.
            const float width = std::max(360.0f, tabs->PreferredWidth());
            const float height = std::max(320.0f, tabs->PreferredHeight());
            tabs->SetFrame(PRect(0, 0, width, height));
            // Laying out can change the limits it was based on, so both steps repeat until
            // LayoutChildren reports nothing more to do. Six passes are the upper bound, which
            // keeps a layout that never settles from hanging the test.
            for (int pass = 0; pass < 6 && tabs->LayoutChildren(width, height); ++pass)
                tabs->CalculateGroupLimits();
            PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
            UIWindowBase::DrawDetached(tabs, PRect(0, 0, width, height), &surface);
            EXPECT_TRUE(MatchesGolden(surface, "phrase_inspector_rhythm_row"));
        });
}

// The Variations tab as the panel shows it: a chain of three rows with their panels, the last one disabled.
TEST_F(UIPhraseInspectorVariationsTest, VariationsTabLooksAsBefore)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ThemeScope theme("Dark V5");
    PhraseInstance* phrase = Phrases(1, {"Expression", "Swing", "Humanize"}).front();
    OnWindow(
        [&]
        {
            // The flag is set directly on the model, which the rows do not learn of by themselves,
            // so the phrase is selected again before the picture is taken.
            phrase->GetVariation(2)->flags |= PhraseControllerFlags::kDisabled;
            inspector->SetSelection(phrase, 0, nullptr);
        });
    OnWindow(
        [&]
        {
            UITabGroup* tabs = inspector->PropertiesTabs();
            // Tab 2 is the Variations page. It is chosen before measuring, so that the limits are
            // worked out with that page in front.
            tabs->SelectTab(2, true);
            tabs->CalculateGroupLimits();
            const float width = std::max(360.0f, tabs->PreferredWidth());
            const float height = std::max(320.0f, tabs->PreferredHeight());
            tabs->SetFrame(PRect(0, 0, width, height));
            for (int pass = 0; pass < 6 && tabs->LayoutChildren(width, height); ++pass)
                tabs->CalculateGroupLimits();
            PDrawSurface surface = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
            UIWindowBase::DrawDetached(tabs, PRect(0, 0, width, height), &surface);
            EXPECT_TRUE(MatchesGolden(surface, "phrase_inspector_variations"));
        });
}
} // namespace

// The workspace shortcut 'RndV' presses the dice of the selected variation row: that variation draws new
// seeds, the others keep theirs; without a selected row nothing changes.
TEST_F(UIPhraseInspectorVariationsTest, TheRandomizeShortcutRollsTheSelectedVariationOnly)
{
    PhraseInstance* phrase = Phrases(1, {"Swing", "Humanize"}).front();
    OnWindow(
        [&]
        {
            // Rows of random variations carry the dice.
            for (int32_t i = 0; i < 2; ++i)
                phrase->GetVariation(i)->flags |= PhraseControllerFlags::kRandom;
            inspector->UpdatePhraseVariationsView();
        });
    // Copies the random state of every parameter of a variation, so later rolls cannot alter what
    // was kept for comparison.
    const auto seeds = [&](int32_t index)
    {
        std::vector<std::pair<uint64_t, uint64_t>> states;
        for (const PhraseParameter& parameter : phrase->GetVariation(index)->parameters)
            states.emplace_back(parameter.random_state.s0, parameter.random_state.s1);
        return states;
    };
    const auto first = seeds(0);
    const auto second = seeds(1);
    // No row has been selected yet, so the command has no target and both variations must keep
    // their states.
    Send(FourCC("RndV"));
    EXPECT_EQ(seeds(0), first);
    EXPECT_EQ(seeds(1), second);
    SelectVariation(1);
    OnWindow(
        [&]
        {
            // Confirms the ground for the last step: the selected row belongs to the second
            // variation and has its dice. If the roll then fails, neither the selection nor a
            // missing button is the cause.
            UIListItem* row = inspector->VariationList()->SelectedItem(0);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->GetData(), phrase->GetVariation(1));
            EXPECT_NE(row->FindChild("RANDOMIZEVARIATION"), nullptr);
        });
    Send(FourCC("RndV"));
    EXPECT_EQ(seeds(0), first);
    // The lists differ as soon as one parameter has a new state, so this does not demand that
    // every parameter was rolled.
    EXPECT_NE(seeds(1), second);
}
