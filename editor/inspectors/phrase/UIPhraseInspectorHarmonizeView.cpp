// The Harmonize page: the options of the melody harmoniser, kept in the inspector's state, and the button
// that runs it. Every control only posts its choice to the inspector, which stores it.
#include "editor/inspectors/InspectorRows.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIWrappingLabel.h"
#include "ui/widgets/LibraryMenus.h"

#include <initializer_list>
#include <utility>

namespace
{
constexpr uint32_t kHarmonizeErrorToken = 0xFF0000;
constexpr uint32_t kHarmonizeNoteToken = 0xF30000;
// Both are compared with Track::GetType() when the page is built, so they must stay equal to the
// numbers the track model uses for these two kinds.
constexpr int32_t kAudioTrackType = 3;
constexpr int32_t kPercussionTrackType = 1;

using harmonize_items = std::initializer_list<std::pair<const char*, int32_t>>;

// Shared by the two share menus of algorithm 0. An initializer_list only points at its elements;
// declared at namespace scope, the array behind it lasts as long as the program, so passing the
// list by value is cheap and stays valid.
const harmonize_items kShareItems = {
    {"No", 0}, {"Rarely (25%)", 1}, {"Sometimes (50%)", 2}, {"Often (75%)", 3}, {"Always (100%)", 4}};

// Makes a new element on every call, because each caller hands it to a parent of its own. It
// stands below the error text and before the run button in its row.
UIElement* HarmonizeFiller()
{
    return new UIElement(PRect(0, 0, 1, 1), nullptr, 0, 1, 64000, 1, 1, 1, 0);
}
} // namespace

// Gives the stored value of an option, or its default when the state has none. The page and
// HarmonizeCommand both read through here, so an option nobody has touched is searched with the
// same value the page shows.
int32_t UIPhraseInspector::HarmonizeOption(const char* key)
{
    // Each default has to be a value its control offers: "startwith" 1 and "endwith" 128 are both
    // the "I" entries, and "algo" 2 is "Adaptive". A new option needs a row here unless its
    // default is 0.
    static constexpr std::pair<const char*, int32_t> kDefaults[] = {
        {"algo", 2},      {"chrdpos", 0},   {"expectedness", 0}, {"allow6th7th", 3}, {"allow23and6", 3},
        {"allowdom7", 0}, {"startwith", 1}, {"endwith", 128},    {"invertchrd", 0},  {"addharmony", 1},
    };
    int32_t initial = 0;
    // The string_view compares the text, not the pointers. A key without a row keeps the initial
    // 0.
    for (const auto& [name, value] : kDefaults)
        if (std::string_view(name) == key) initial = value;
    return GetStateInt32(key, initial);
}

UIElement* UIPhraseInspector::HarmonizePage() const
{
    // The index is tied to the place this page has in fPages; reordering the pages means changing
    // it here too.
    return fPages[5];
}

// Builds the whole page anew from the stored options, so no control has to be kept in step by
// hand. It runs after a change of algorithm and when a background search starts or ends, since
// these change which menus or which button must be shown.
void UIPhraseInspector::UpdateHarmonizationView()
{
    UIElement* page = HarmonizePage();
    if (page == nullptr || fIdeaVariant) return;
    // The lock comes before the old children are removed. If it is refused, the page keeps its
    // present controls instead of being left half built.
    ElementWindowLock lock(page);
    if (lock.Refused()) return;
    page->RemoveAllChildren(false, true);
    const std::vector<PhraseInstance*> selection = EditorSelection();
    const char* problem = nullptr;
    // Only the first selected phrase's track is looked at, and a phrase without a track passes.
    // With a problem found, the page holds just the message, so there is no button to start a
    // search.
    if (selection.empty())
        problem = "No phrase selected for melody harmonization.\nPlease select a melody phrase\n";
    else if (const Track* track = selection.front()->track; track != nullptr)
    {
        if (track->GetType() == kAudioTrackType)
            problem = "Cannot auto-harmonize in an audio track";
        else if (track->GetType() == kPercussionTrackType)
            problem = "Cannot auto-harmonize in a percussion track";
    }
    if (problem != nullptr)
    {
        page->AddChild(new UIString(problem, kHarmonizeErrorToken, 0, 0, 0));
        page->AddChild(HarmonizeFiller());
        return;
    }

    int32_t textWidth = 0, textHeight = 0;
    PFontManager::Get()->StringWidth("Add 'Harmony' Track:", &textWidth, &textHeight, nullptr);
    // The measured caption plus a gap of 10 is the label width given to every row, which lines the
    // controls up in one column.
    const float labelWidth = static_cast<float>(textWidth) + 10;
    const int32_t algorithm = HarmonizeOption("algo");

    // Adds one drop-down for an option. Its code travels back in the chosen item's message, and
    // HarmonizeOptionCommand turns it into the key to store, so the code and key given here must
    // be the same pair as in its kKeys table.
    const auto menu = [&](const char* caption, const char* help, uint32_t code, const char* key,
                          harmonize_items items, bool bits)
    {
        auto* popUp = new UIPopUp();
        const int32_t current = HarmonizeOption(key);
        for (const auto& [label, value] : items)
        {
            PMessage message(code);
            message.AddInt32("opt", value);
            message.target = this;
            auto* item = new UIMenuItem(label, &message, 0, 0);
            // With bits, an entry is marked when all its bits are in the stored value. Zero needs
            // its own test, as (current & 0) == 0 is always true and "Any" would be marked beside
            // the real choice. For a stored 128, "I" gives 128 & 128 = 128 and is marked, 512
            // gives 0 and is not, and "Any" is not because 128 is not 0.
            item->SetMarked(bits ? (value == 0 ? current == 0 : (current & value) == value)
                                 : current == value);
            popUp->AddItem(item);
        }
        auto* field = new UIMenuField(caption, "Select", labelWidth, popUp,
                                      UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
        field->SetSizeLimits(10, 500, 10, 64000, NO_RESIZE, -1);
        field->SetHelpText(help);
        field->UpdateLabel();
        page->AddChild(field);
        return field;
    };

    // The numbers are what is stored and what the tests on the algorithm below compare with; the
    // order of the entries is only the order on screen.
    auto* choice = new UIUniversalControllerT<int>(1, 4);
    choice->AddValue("Adaptive", 2);
    choice->AddValue("Basic Functional", 0);
    choice->AddValue("Rule Based", 1);
    choice->SetValue(algorithm);
    // Handling "HrmA" rebuilds the page and so removes this very control; doing it directly would
    // take the control away while its own callback is running. Without a window the choice is
    // dropped.
    choice->fOnAction = [this](UIUniversalControllerT<int>* self, ui_action)
    {
        // Stored and shown by the inspector on the window's looper, after the control has finished.
        PMessage chosen(FourCC("HrmA"));
        chosen.AddInt32("algo", self->GetValue());
        chosen.target = this;
        if (UIElementWindow* window = self->Window()) window->PostToLooper(chosen);
    };
    auto* group = CaptionAboveWhenNarrow(new UILabelGroup("Harmonization:", labelWidth, choice));
    group->SetHelpText(
        "Select the harmonization algorithm.\n\n'[b]Adaptive[/b]': [d1]best choice for polyphonic and "
        "monophonic "
        "phrases,\n[t1]works well on sparse and dense melodies too.\n'[b]Basic Functional[/b]': uses 18th "
        "century rules, works on sparse monophonic phrases,\n'[b]Rule Based[/b]' also works on polyphonic "
        "phrases, uses only chords that the rules contain.\n \n['info'] Please note that the master track "
        "scale "
        "is important and is used during harmonization.");
    page->AddChild(group);

    if (algorithm == 1)
    {
        auto* rules = new UIPopUp();
        PMessage item(FourCC("rule"));
        item.target = this;
        ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
        // The fallback writes fRuleSetName as well as the mark, because HarmonizeCommand passes
        // that name to the search. Marking alone would show one rule set and search with another.
        if (!PrepareRuleSetMenu(rules, library, item, fRuleSetName.String(), true) && rules->CountItems() > 0)
        {
            // No rule set of that name: the library's first is used and shown.
            UIMenuItem* first = rules->ItemAt(0);
            const char* name = nullptr;
            if (first->Message() != nullptr && first->Message()->FindString("rulename", &name) == 0 &&
                name != nullptr)
                fRuleSetName = name;
            first->SetMarked(true);
        }
        auto* field = new UIMenuField("Rule Set:", "Select", labelWidth, rules,
                                      UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
        field->SetSizeLimits(10, 1500, 10, 64000, NO_RESIZE, -1);
        field->SetHelpText("Select the chord progression rules to use.");
        field->UpdateLabel();
        page->AddChild(field);
    }
    menu(
        "Chord Change:",
        "Select when the chord can change.\nIf you choose 'On Beats' a chord is placed on beats only where a "
        "note "
        "begins.",
        FourCC("InsC"), "chrdpos",
        {{"On Bars", 0}, {"On Bars or Strong Beats (Automatic)", 1}, {"On Strong Beats", 2}, {"On Beats", 3}},
        false);
    // These two menus belong to the rule search. "allow6th7th" reaches PrepareMelodyHarmony in the
    // same argument that carries "allowdom7" for algorithm 0.
    if (algorithm == 1)
    {
        menu("Expectedness:",
             "Select which chord the algorithm should choose\nwhen there are multiple chords with different "
             "weights.\n• Most Expected: choose the one with the highest weight\n• Expected: choose randomly "
             "between the first two highest weight\n• Less Expected: ignore the highest weight, choose "
             "randomly "
             "between the 2nd and 3rd highest weight\n• Unexpected: ignore the chords with the first 2 "
             "highest "
             "weights, choose a random chord from the rest\n• Random: choose the next chord randomly from "
             "expected and unexpected chords (ignore weights)",
             FourCC("expc"), "expectedness",
             {{"Most Expected", 0}, {"Expected", 1}, {"Less Expected", 2}, {"Unexpected", 3}, {"Random", 4}},
             false);
        // Compared as whole values although 3 looks like 1 and 2 together: with bits set, a stored
        // 3 would mark "Only 6th", "Only 7th" and "Both" at once.
        menu("Allow 6th and 7th:",
             "Select if the 6th and 7th chords can be used in the harmonization.\nIf the rule allows these "
             "chords, "
             "you can decide to use them or not.",
             FourCC("Al67"), "allow6th7th",
             {{"No", 0}, {"Only 6th", 1}, {"Only 7th", 2}, {"Both 6th and 7th", 3}}, false);
    }
    if (algorithm == 0)
    {
        menu("Allow II, III, VI:",
             "Select if the Supertonic, Mediant and Submediant chords can be used in the harmonization\nand "
             "in what "
             "extent, or just the primary chords (I, IV, V)).",
             FourCC("A236"), "allow23and6", kShareItems, false);
        menu("Allow Dominant 7th:",
             "Select if the Dominant 7th chord can be used in the harmonization\nand in what extent.",
             FourCC("ADO7"), "allowdom7", kShareItems, false);
    }
    // HarmonizeCommand joins both choices with | into one argument, so the two menus must not
    // share a bit. The defaults give 1 | 128 = 129. The stored values are passed for "Adaptive"
    // too, where these menus are hidden.
    if (algorithm == 0 || algorithm == 1)
    {
        menu("Start With:",
             "Force the algorithm to start with a chord\n(only when possible, when the melody notes allow)",
             FourCC("StrW"), "startwith", {{"Any", 0}, {"I", 1}, {"V", 2}, {"I or V", 4}}, true);
        menu("End With:",
             "Force the algorithm to end with a chord\n(only when possible, when the melody notes allow)",
             FourCC("EndW"), "endwith",
             {{"Any", 0},
              {"I", 128},
              {"With Perfect Cadence (I-V-I)", 512},
              {"With Imperfect Cadence (II-V-I)", 1024}},
             true);
    }
    menu("Chord Inversions:",
         "Select how chords are inverted and transposed.\n[b]NOTE:[/b] you may use this when the melody "
         "includes "
         "absolute notes,\notherwise phrases that depend on the chords will be transposed too!",
         FourCC("InvC"), "invertchrd",
         {{"None", 0},
          {"Adjust Highest Chord Note To Melody", 1},
          {"Minimize Chord Note Distances", 2},
          {"Minimize Bass Movement", 3},
          {"Minimize Highest Chord Note Movement", 4}},
         false);

    auto* harmonyRow = new UIElement(HORIZONTAL, nullptr, 0, 0);
    auto* harmonyText = new UIString("Add 'Harmony' Track:", false);
    // Taking the gap of 10 off again leaves exactly the measured text width.
    harmonyText->SetSizeLimits(labelWidth - 10, labelWidth - 10, -1, -1, NO_RESIZE, -1);
    PMessage harmony(FourCC("AddH"));
    harmony.target = this;
    auto* box = new UICheckBox("", &harmony, nullptr, false);
    box->SetState(HarmonizeOption("addharmony") != 0 ? 1 : 0);
    box->SetHelpText(
        "Add new or update existing harmony track.\nThe track is prepared with chords, and is "
        "transposed down one octave.\n'Join Notes' is added to the track. Feel free to change the "
        "track settings\nas they won't be overwritten by the next harmonization, only the phrases.");
    harmonyRow->AddChildren(harmonyText, box);
    page->AddChild(harmonyRow);

    auto* buttonRow = new UIElement(HORIZONTAL, nullptr, 0, 0);
    // A pressed "Cancel" only sets the run's flag. The button changes back when FinishHarmonize
    // has cleared the run and rebuilt the page.
    const bool searching = HarmonizeRunning();
    auto* run =
        new UIButton(searching ? "Cancel" : "Auto-Harmonize", FourCC(searching ? "HarC" : "Har!"), nullptr);
    run->SetSizeLimits(10, 300, -1, -1, NO_RESIZE, -1);
    run->SetHelpText(searching ? "Stop the harmonization: the chords stay as they are."
                               : "Generate chords on the master track for the selected phrases.");
    buttonRow->AddChildren(HarmonizeFiller(), run);
    page->AddChild(buttonRow);
    // The note breaks between its words where the page is narrower than its lines (a large UI font in a
    // small window), rather than making the page scroll sideways.
    auto* note = new UIWrappingLabel("['info'] [d1]The master track scale is used for harmonization.\n[t1]It "
                                     "is best to harmonize phrases containing 'absolute' notes!",
                                     kHarmonizeNoteToken);
    note->lineSpacing = false;
    page->AddChild(note);
}

// Stores the choice a control posted and returns true. Any other code gives false and changes
// nothing, which leaves "rule", "Har!" and "HarC" to HarmonizeCommand.
bool UIPhraseInspector::HarmonizeOptionCommand(uint32_t code, PMessage* message)
{
    static constexpr std::pair<uint32_t, const char*> kKeys[] = {
        {FourCC("InsC"), "chrdpos"},     {FourCC("expc"), "expectedness"}, {FourCC("Al67"), "allow6th7th"},
        {FourCC("A236"), "allow23and6"}, {FourCC("ADO7"), "allowdom7"},    {FourCC("StrW"), "startwith"},
        {FourCC("EndW"), "endwith"},     {FourCC("InvC"), "invertchrd"},
    };
    if (code == FourCC("HrmA"))
    {
        // A message without the value falls back to the current option, so the setting stays as it
        // was.
        SetStateInt32("algo", message->GetInt32("algo", HarmonizeOption("algo")));
        // Another algorithm shows other menus.
        UpdateHarmonizationView();
        return true;
    }
    if (code == FourCC("AddH"))
    {
        // Any state other than 0 is stored as 1.
        SetStateInt32("addharmony", message->GetInt32("state", HarmonizeOption("addharmony")) != 0 ? 1 : 0);
        return true;
    }
    for (const auto& [known, key] : kKeys)
        if (code == known)
        {
            // No rebuild here, unlike for the algorithm: none of these options decides which
            // controls the page has.
            SetStateInt32(key, message->GetInt32("opt", HarmonizeOption(key)));
            return true;
        }
    return false;
}
