/*
 * Builds the grid of buttons that edits the intervals of the selected chords, and the small
 * options menu that goes with it. A constant table gives each button a value and a mask; a click
 * passes both to ApplyChordOperation, which rewrites the selected slots and reports once through
 * ChordOperationsChanged. Building the grid also saves the slots and their chords, and Reset
 * writes those copies back. The options menu edits the editor preferences, which
 * ChordOperationsOptionsChanged reads to show or hide parts of the existing grid and to move the
 * open menu along with its button.
 */
#include "editor/TESKEditor.h"
#include "editor/songview/ChordOperationsMenuAnchor.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/ChordOperation.h"
#include "ui/controls/DescriptorEntryPoints.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// In plain entries the bits of value and mask count semitones above the root, bit 0 being the root
// itself: 145 is 128 + 16 + 1, so bits 0, 4 and 7, a major triad. The Auto entries set bit 30 as
// well, and their low bits follow the degree number instead: 0x20 is bit 5 for Auto 5th, 0x2000 is
// bit 13 for Auto 13th.
struct chord_operation_button
{
    // Doubles as the element name of the button. The "dim" and "aug" buttons are looked up by it,
    // so renaming them here means renaming them in ShowChosenOperationGroups too.
    const char* label;
    uint32_t value;
    // 448 covers bits 6 to 8, the three kinds of fifth, so choosing one replaces another. 62
    // covers bits 1 to 5 and leaves the root and the fifth alone. An entry with value 0 only
    // removes.
    uint32_t mask;
    const char* help;
};

using operation_row = std::vector<chord_operation_button>;

struct chord_operation_column
{
    // Both the heading and the element name of the column's group, by which the group is found
    // again, so titles have to be unique.
    const char* title;
    std::vector<operation_row> rows;
    // The lowest "Show extensions:" value that shows the column; 0: always shown.
    int shownFrom;
};

// A macro, because only adjacent string literals are joined: the icon markup and the text after it
// become one label.
#define VQ_CLEAR "[c:FF8080]['clea'][/c] "

// The grid, column by column and row by row: each button clears its mask's intervals and adds its value's.
const std::vector<chord_operation_column>& OperationColumns()
{
    // Built on the first call and kept until the program ends, so references to the table stay
    // valid. The triad entries use mask 511, bits 0 to 8: they replace root, third and fifth but
    // leave sevenths and higher extensions in the chord.
    static const std::vector<chord_operation_column> columns = {
        {"TRIAD",
         {{{"M", 145, 511, "Set major triad"},
           {"sus2", 133, 511, "Set sus2 triad"},
           {"dim", 73, 511, "Set diminished triad"}},
          {{"m", 137, 511, "Set minor triad"},
           {"sus4", 161, 511, "Set sus4 triad"},
           {"aug", 273, 511, "Set augmented triad"}},
          {{"Auto", 0x4000002A, 511, "Automatic major, minor, dimished or augmented based on scale"},
           {VQ_CLEAR "2,3,4", 0, 62, "Remove 2nd, 3rd and 4th from the chord"}}},
         0},
        {"5TH",
         {{{"5", 128, 448, "Use 5 in the chord"}, {VQ_CLEAR "5", 0, 448, "Remove 5th from the chord"}},
          {{"♭5", 64, 448, "Use ♭5 in the chord"}, {"♯5", 256, 448, "Use ♯5 in the chord"}},
          {{"Auto 5th", 0x40000020, 448, "Automatic 5th (♭5, 5, or ♯5) based on scale"}}},
         0},
        {"7TH",
         {{{"7", 2048, 3072, "Use 7 in the chord"}, {VQ_CLEAR "7", 0, 3072, "Remove 7th from the chord"}},
          {{"♭7", 1024, 3072, "Use ♭7 in the chord"}},
          {{"Auto 7th", 0x40000080, 3072, "Automatic 7th (♭7 or 7) based on scale"}}},
         7},
        {"9TH",
         {{{"9", 0x4000, 0xE000, "Use 9 in the chord"},
           {VQ_CLEAR "9", 0, 0xE000, "Remove 9th from the chord"}},
          {{"♭9", 0x2000, 0xE000, "Use ♭9 in the chord"}, {"♯9", 0x8000, 0xE000, "Use ♯9 in the chord"}},
          {{"Auto 9th", 0x40000200, 0xE000, "Automatic 9th (♭9, 9 or ♯9) based on scale"}}},
         9},
        {"11TH",
         {{{"11", 0x20000, 0x70000, "Use 11 in the chord"},
           {VQ_CLEAR "11", 0, 0x70000, "Remove 11th from the chord"}},
          {{"♭11", 0x10000, 0x70000, "Use ♭11 in the chord"},
           {"♯11", 0x40000, 0x70000, "Use ♯11 in the chord"}},
          {{"Auto 11th", 0x40000800, 0x70000, "Automatic 11th (♭11, 11 or ♯11) based on scale"}}},
         11},
        {"13TH",
         {{{"13", 0x200000, 0x700000, "Use 13 in the chord"},
           {VQ_CLEAR "13", 0, 0x700000, "Remove 13th from the chord"}},
          {{"♭13", 0x100000, 0x700000, "Use ♭13 in the chord"},
           {"♯13", 0x400000, 0x700000, "Use ♯13 in the chord"}},
          {{"Auto 13th", 0x40002000, 0x700000, "Automatic 13th (♭13, 13 or ♯13) based on scale"}}},
         13},
    };
    return columns;
}

#undef VQ_CLEAR

// The theme colour lightened by 80/256 towards white, alpha kept.
uint32_t LightenedButtonColour()
{
    constexpr uint32_t base = 0xA30000;
    uint32_t out = base & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const uint32_t c = (base >> shift) & 0xFF;
        // The product comes before the division, since 80 / 256 alone is 0 in integers. The byte
        // 0xA3 gives 163 + 92 * 80 / 256 = 191 and the two zero bytes give 79, so the result is
        // 0xBF4F4F.
        out |= (c + (255 - c) * 80 / 256) << shift;
    }
    return out;
}

// The numbers are the shownFrom values of the table, so a column with a new threshold needs an
// entry here to be selectable.
constexpr const char* kExtensionsDescriptor = "Show extensions:<AUTO>[{7=7}][{9=9}][{11=11}][{13=13}]";
constexpr const char* kDimAugDescriptor = "Show dim & aug:<AUTO>[{No=0}][{Yes=1}]";

// An element without a name matches nothing; strcmp must not be given a null pointer.
bool NamedAs(const UIElement* element, const char* name)
{
    return element->GetName() != nullptr && std::strcmp(element->GetName(), name) == 0;
}

// Shows or hides one of the grid's groups; a hidden one takes no room.
void ShowOperationGroup(UIElement* element, bool shown)
{
    element->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    const bool hidden =
        element->Parent() != nullptr ? element->IsHiddenInParent(element->Parent()) : element->IsHidden();
    // Show and Hide are called only when the state has to change, so applying the same options
    // twice has no further effect.
    if (shown && hidden)
        element->Show();
    else if (!shown && !hidden)
        element->Hide();
}

// The columns and the "dim" and "aug" buttons that the options leave out are hidden; the view keeps them so
// that a change of the options needs no new grid.
void ShowChosenOperationGroups(UIElement* view, int extensions, int dimAug)
{
    // With extensions at 9, the 7TH and 9TH columns pass the test and 11TH and 13TH fail it. TRIAD
    // and 5TH have a threshold of 0 and pass for every choice the menu offers.
    for (const chord_operation_column& column : OperationColumns())
        if (UIElement* group = view->FindIf([&](UIElement* e) { return NamedAs(e, column.title); }))
            ShowOperationGroup(group, extensions >= column.shownFrom);
    for (const char* name : {"dim", "aug"})
        if (UIElement* button = view->FindIf([&](UIElement* e) { return NamedAs(e, name); }))
            ShowOperationGroup(button, dimAug != 0);
}

// A pressed button stays lit until another button of its column is pressed: the column shows which of its
// choices the chords were last given.
void LightOperationButton(UIElement* column, UIButton* pressed)
{
    // FindIf serves as a plain walk over the column here: the predicate returns false for each
    // element, so the search never stops early and its result is not needed. Buttons that are
    // already off are not redrawn.
    column->FindIf(
        [&](UIElement* e)
        {
            if (auto* button = dynamic_cast<UIButton*>(e); button != nullptr && button != pressed)
                if (button->GetState() != 0)
                {
                    button->SetState(0);
                    button->Invalidate(false);
                }
            return false;
        });
    pressed->SetState(1);
    pressed->Invalidate(false);
}

// A vertical engraved line between columns of the grid.
UIElement* OperationsDivider()
{
    auto* divider = new UIBorder(0, 0.0f);
    divider->SetName("divider");
    return divider;
}

// The pointers are borrowed, not owned. A missing song or root fragment gives an empty list, which
// callers handle like an empty selection.
std::vector<SongFragment*> SelectedSlots(Song* song)
{
    std::vector<SongFragment*> out;
    if (song == nullptr || song->rootFragment == nullptr) return out;
    SongFragment::List selected;
    song->rootFragment->CollectSelected(selected, 3, 3);
    for (int i = 0; i < selected.CountItems(); ++i)
        out.push_back(selected.ItemAt(i));
    return out;
}
} // namespace

// To be called once, after the chords have been written: it refreshes the tracks over the whole
// song, notifies the chord context and gives the editor the text of the step. Each part is skipped
// when its object is missing.
void MasterTrackChordTools::ChordOperationsChanged(const char* status)
{
    if (fView.song != nullptr) fView.song->InvalidateTracks(0, SongView::kWholeSongEnd, true);
    if (fView.chord_context != nullptr)
        fView.chord_context->NotifyAsync("FragmentDataChanged", nullptr, true);
    // Going through %s keeps a percent sign in the text from being read as a format.
    if (fView.editor != nullptr) fView.editor->Do("%s", status);
}

// Each slot is worked out from its own chord, root and scale, so one press of an Auto button can
// give different intervals in different slots. With nothing selected it returns before reporting,
// and no step is made.
void MasterTrackChordTools::ApplyChordOperation(uint32_t value, uint32_t mask)
{
    const std::vector<SongFragment*> slots = SelectedSlots(fView.song);
    if (slots.empty()) return;
    for (SongFragment* slot : slots)
    {
        const Scale* inForce = slot->GetScale();
        // A slot without a scale gets a default-constructed one, so the calls below have an object
        // to point at in either case.
        const Scale scale = inForce != nullptr ? *inForce : Scale();
        BasicChord resolved(slot->chord);
        // A chord written as a scale degree is resolved first, because the intervals and the root
        // read below must be those of the resolved chord. This happens on a copy; the slot is
        // written only by AssignSlotIntervals.
        if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&scale);
        const std::vector<int> before(resolved.intervals.begin(), resolved.intervals.end());
        // The sum is passed on without being wrapped into an octave: root 0 with alteration -1
        // gives -1.
        const int root = resolved.root + resolved.rootAlteration;
        AssignSlotIntervals(slot, resolved, ApplyChordOperationToIntervals(before, root, &scale, value, mask),
                            scale);
    }
    // The whole press is one step, however many chords it rebuilt.
    ChordOperationsChanged("Chords changed");
}

// Works on the current selection, not on the slots saved when the grid was built, and returns how
// many chords differ afterwards. When none does, it shows a message and makes no step.
int MasterTrackChordTools::ReharmonizeSelectedChords()
{
    int changed = 0;
    for (SongFragment* slot : SelectedSlots(fView.song))
    {
        // Copied before AdaptChordToScale overwrites the slot, since both the check of the form
        // and the final comparison need the old chord.
        const BasicChord before(slot->chord);
        const Scale* scale = slot->GetScale();
        slot->AdaptChordToScale(scale);
        // The chord keeps the form it was written in: a degree stays a degree, a letter chord a letter chord.
        if (scale != nullptr && before.degreeMode != 0 && slot->chord.degreeMode == 0)
            slot->chord.ConvertToScaleDegree(scale);
        else if (scale != nullptr && before.degreeMode == 0 && slot->chord.degreeMode != 0)
            slot->chord.ResolveScaleDegree(scale);
        // Compared only now, when the chord has the form in which it stays in the slot.
        if (!BasicChord::IsSameChord(before, slot->chord, scale)) ++changed;
    }
    UIWindowBase* window = fView.ChordToolWindow();
    if (changed == 0)
    {
        if (window != nullptr) UIWindowBase::ShowInfoFeedback(window, PString("No chords changed"));
        return 0;
    }
    if (window != nullptr)
        UIWindowBase::ShowInfoFeedback(window, PString::Format("%d chord%s adjusted to the current scale",
                                                               changed, changed == 1 ? "" : "s"));
    ChordOperationsChanged("Chords adjusted to the scale");
    return changed;
}

// Writes to the slots that were selected when the grid was built, even if the selection has
// changed since. Only pointers to them were kept, so they must still exist. The restore is
// reported as a step of its own.
void MasterTrackChordTools::RestoreChordOperationsChords()
{
    const size_t count = std::min(chord_operations_slots.size(), chord_operations_saved.size());
    for (size_t i = 0; i < count; ++i)
        chord_operations_slots[i]->chord.Assign(chord_operations_saved[i], false);
    ChordOperationsChanged("Chords restored");
}

// Returns the finished grid without attaching it to a parent. Each call replaces the saved chords,
// so Reset goes back to the state at the latest call. The click handlers keep this and pointers
// into the view, so the tools object must outlive the grid.
UIElement* MasterTrackChordTools::PrepareChordOperationsView()
{
    chord_operations_slots = SelectedSlots(fView.song);
    // Refilled in the order of the slots, one copy for each, because the restore pairs the two
    // lists by index.
    chord_operations_saved.clear();
    for (SongFragment* slot : chord_operations_slots)
        chord_operations_saved.push_back(slot->chord);

    const float side = PFontManager::ScaleSize(1.6f);
    auto* view = new UIElement(HORIZONTAL, "chordoperations", 0, 0);
    view->SetSpacing(2);
    for (const chord_operation_column& column : OperationColumns())
    {
        const bool triad = std::strcmp(column.title, "TRIAD") == 0;
        // The triad column sets the chord's body, the others its intervals: lines set it apart.
        if (triad) view->AddChild(OperationsDivider());
        auto* group = new UIElement(VERTICAL, column.title, 0, 0);
        group->SetSpacing(1);
        group->AddChild(new UIString(column.title, false));
        for (const operation_row& row : column.rows)
        {
            auto* line = new UIElement(HORIZONTAL, "row", 0, 0);
            line->SetSpacing(1);
            for (const chord_operation_button& entry : row)
            {
                const uint32_t value = entry.value;
                const uint32_t mask = entry.mask;
                // Value, mask and group are captured by value, as the loop variables are gone when
                // the click comes. Passing the group limits the relighting to one column, so a lit
                // fifth stays lit when a triad is pressed.
                auto* button = new UIButton(entry.label,
                                            [this, value, mask, group](UIButton* pressed)
                                            {
                                                ApplyChordOperation(value, mask);
                                                LightOperationButton(group, pressed);
                                            });
                button->SetName(entry.label);
                button->SetHelpText(entry.help);
                // Lit by the click, it stays so; a second click runs the operation again.
                button->SetBehaviour(UIB_STAYS_ON | UIB_FIRE_WHEN_ON);

                line->AddChild(button);
            }
            group->AddChild(line);
        }
        view->AddChild(group);
        if (triad) view->AddChild(OperationsDivider());
    }

    auto* actions = new UIElement(VERTICAL, "actions", 0, 0);
    actions->SetSpacing(2);
    const uint32_t colour = LightenedButtonColour();
    // Capturing by reference works because this helper runs only inside this function. The click
    // handlers handed to it outlive the function and therefore capture by value.
    auto action =
        [&](const char* label, const char* name, const char* help, std::function<void(UIButton*)> click)
    {
        auto* button = new UIButton(label, std::move(click));
        button->SetName(name);
        button->SetHelpText(help);
        button->SetRounded(colour, static_cast<int>(side / 2), false);
        actions->AddChild(button);
    };
    action("['menu']", "men", "Show options",
           [this, view](UIButton* button) { OpenChordOperationsMenu(view, button); });
    action("['hamm'] Reharmonize", "['hamm'] Reharmonize", "Reharmonize chords to scale",
           [this](UIButton*) { ReharmonizeSelectedChords(); });
    action("['clea'] Reset", "['clea'] Reset", "Restore chords",
           [this, view](UIButton*)
           {
               RestoreChordOperationsChords();
               // The chords are as they were opened: no operation is in force any more.
               view->FindIf(
                   [](UIElement* e)
                   {
                       // Returning false again carries the walk through the whole view, so the
                       // buttons of every column are turned off; the single Invalidate afterwards
                       // redraws them together.
                       if (auto* button = dynamic_cast<UIButton*>(e)) button->SetState(0);
                       return false;
                   });
               view->Invalidate(false);
           });
    actions->AddChild(new UIElement(VERTICAL, "spacer", 0, 1));
    view->AddChild(actions);
    // Without an editor the fallbacks 9 and 1 show everything except 11TH and 13TH.
    const EditorPreferences* preferences = fView.editor != nullptr ? &fView.editor->Preferences() : nullptr;
    ShowChosenOperationGroups(view, preferences != nullptr ? preferences->chord_operations_show_9_11_13 : 9,
                              preferences != nullptr ? preferences->chord_operations_show_dim_aug : 1);
    return view;
}

// Each control is bound by reference to its preference, so a choice is stored there directly and
// the callbacks need no value. Without an editor the menu is returned empty rather than null, and
// a control that could not be created is left out.
UIElement* MasterTrackChordTools::PrepareChordOperationsMenu(std::function<void()> extensionsChanged,
                                                             std::function<void()> dimAugChanged)
{
    const float margin = PFontManager::ScaleSize(1.0f);
    auto* menu = new UIElement(VERTICAL, "chordoperationsmenu", 0, 0);
    menu->SetMargins(margin, margin, margin, margin);
    if (fView.editor == nullptr) return menu;
    EditorPreferences& preferences = fView.editor->Preferences();
    UIElement* extensions =
        CreateUIElementFor(reinterpret_cast<signed char&>(preferences.chord_operations_show_9_11_13),
                           kExtensionsDescriptor, [extensionsChanged](UIElement*) { extensionsChanged(); });
    if (extensions != nullptr)
    {
        extensions->SetName("Show extensions:");
        menu->AddChild(extensions);
    }
    UIElement* dimAug =
        CreateUIElementFor(reinterpret_cast<signed char&>(preferences.chord_operations_show_dim_aug),
                           kDimAugDescriptor, [dimAugChanged](UIElement*) { dimAugChanged(); });
    if (dimAug != nullptr)
    {
        dimAug->SetName("Show dim & aug:");
        menu->AddChild(dimAug);
    }
    return menu;
}

// Takes the new settings from the preferences, not from arguments, so one handler serves both
// options. Without a window the groups are still switched, but nothing is moved.
void MasterTrackChordTools::ChordOperationsOptionsChanged(UIElement* view,
                                                          chord_operations_menu_anchor* anchor)
{
    if (fView.editor == nullptr) return;
    UIWindowBase* window = fView.ChordToolWindow();
    // The grid's layer may have closed under the open options.
    if (window != nullptr && !window->ContainsElement(view)) return;
    const EditorPreferences& preferences = fView.editor->Preferences();
    ShowChosenOperationGroups(view, preferences.chord_operations_show_9_11_13,
                              preferences.chord_operations_show_dim_aug);
    // The layer takes the grid's new size.
    UIElement::RequestRelayout(view, 1, nullptr);
    if (window == nullptr) return;
    // The menu button moved with the grid's last column: the options follow it, so that they still point at
    // it.
    if (anchor != nullptr && anchor->button != nullptr && window->ContainsElement(anchor->button))
        if (UIWindowBase::layer_info* layer = window->FindLayer(anchor->layer);
            layer != nullptr && layer->element != nullptr)
        {
            // The layout must be brought up to date before the button's frame is read, or the
            // shift would be measured from the old position.
            window->RecalculateLayout2(true);
            const PRect frame = anchor->button->GetFrame();
            // If the button's middle was at 500 when the menu opened and is now at 420, the shift
            // is -80.
            const float shift = std::floor((frame.left + frame.right) / 2) - anchor->x;
            if (shift != 0)
            {
                // Kept inside the window: what the bubble cannot move, its tip does.
                const PRect bubble = layer->element->GetFrame();
                const float widest = std::max(0.0f, window->GetBounds().Width() - bubble.Width());
                // With a shift of -80 and the bubble at 30, left stops at 0: the bubble moves by
                // -30 and its pointer by the remaining -50. The lower bound of 0 on widest keeps
                // the limits in order, as std::clamp requires.
                const float left = std::clamp(bubble.left + shift, 0.0f, widest);
                window->MoveLayer(layer, PPoint(left, bubble.top));
                if (auto* body = dynamic_cast<UIBubbleLayer*>(layer->element))
                    body->MovePointerX(shift - (left - bubble.left));
                // The next change of the options is measured from this position, not from where
                // the menu first opened.
                anchor->x += shift;
            }
        }
    window->RedrawAll();
}

// The anchor is created before the menu because the callbacks capture it, and filled in afterwards
// because the layer's id exists only once the menu is open. The callbacks share ownership, so it
// lives as long as they do.
void MasterTrackChordTools::OpenChordOperationsMenu(UIElement* view, UIButton* button)
{
    UIWindowBase* window = fView.ChordToolWindow();
    if (window == nullptr || button == nullptr) return;
    auto anchor = std::make_shared<chord_operations_menu_anchor>();
    const auto changed = [this, view, anchor] { ChordOperationsOptionsChanged(view, anchor.get()); };
    UIElement* menu = PrepareChordOperationsMenu(changed, changed);
    const PRect frame = button->GetFrame();
    const float middle = std::floor((frame.left + frame.right) / 2);
    anchor->button = button;
    anchor->x = middle;
    // A rectangle without width or height: the menu is attached to one point, the middle of the
    // button's lower edge.
    anchor->layer = window->OpenPopUpLayer(PRect(middle, frame.bottom, middle, frame.bottom), 1, menu, false);
}
