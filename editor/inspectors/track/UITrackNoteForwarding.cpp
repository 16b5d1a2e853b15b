// The "Note Forwarding" page of the track inspector: the track's forwarding rules as rows with their
// settings, the add-rule menu, the list commands, muting all rules and the rule-list presets.
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/timeline/UILengthController.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "library/GenericPresetDB.h"
#include "model/song/ForwardingRuleList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/MIDINoteNames.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/widgets/GenericPresetPanel.h"
#include "ui/window/UIWindowBase.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr uint32_t kRoutingButtonToken = 0xa30000;
// Used as the end of the dirty range that starts at 0, because a changed rule can affect notes
// anywhere in the track.
constexpr int32_t kRoutingWholeTrack = 0x7FFFFF;
constexpr uint32_t kRoutingListBackground = 0xF60000;
// A track with this id is left out of the target menu, so it cannot be picked as a destination
// there.
constexpr int32_t kRoutingHiddenTrack = -100;

// The conditions the add menu offers, in its order (8 and 9 do not exist).
constexpr uint8_t kRoutingConditions[] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

// One toggle of a mask rule. The bits of the chosen toggles are added up into a single number,
// which the rule keeps in value1, so within one table each bit must be a distinct power of two.
struct routing_choice
{
    const char* label;
    int32_t bit;
};
// Counted by position in the chord: note number n has bit 1 << (n - 1), so #5 is 16.
constexpr routing_choice kOriginalChordNoteChoices[] = {
    {" #1 (Root)", 1}, {" #2", 2}, {" #3", 4}, {" #4", 8}, {" #5", 16}, {" #6", 32}, {" #7", 64}};
// Counted by scale degree: degree d has bit 1 << (d - 1), so the 9 is 256 and the 13 is 4096.
// Degrees 10 and 12 have no toggle, which is why 512 and 2048 are missing from the sequence. With
// everything selected the mask is 5631, which still fits the 16 bits the page reads back.
constexpr routing_choice kRenderedChordNoteChoices[] = {{"Root", 1},           {"b2, 2", 2},
                                                        {"b3, 3", 4},          {"4", 8},
                                                        {"b5, 5, #5", 16},     {"6", 32},
                                                        {"b7, 7", 64},         {"8", 128},
                                                        {"b9, 9, #9", 256},    {"b11, 11, #11", 1024},
                                                        {"b13, 13, #13", 4096}};
// Counted in semitones above C: semitone s has bit 1 << s, so G, seven semitones up, is 128. All
// twelve together make 4095.
constexpr routing_choice kPitchChoices[] = {{"C", 1},    {"C#", 2},  {"D", 4},     {"D#", 8},
                                            {"E", 16},   {"F", 32},  {"F#", 64},   {"G", 128},
                                            {"G#", 256}, {"A", 512}, {"A#", 1024}, {"B", 2048}};

// The side is three quarters of the line height, cut to a whole number, and the corner radius is
// half of that. A line height of 20 gives a 15 pixel button with radius 7. The setup call takes
// the opposite of toggle, hence the negation.
UIButton* RoutingIconButton(const char* name, uint32_t icon, float scale, const char* help, bool toggle)
{
    auto* button = new UIButton(name, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName(name);
    const int size = static_cast<int>(0.75f * PFontManager::Get()->GetLineHeight());
    button->SetupAsIconButton(icon, icon, !toggle, help, size, scale, kRoutingButtonToken,
                              kRoutingButtonToken);
    button->SetRounded(kRoutingButtonToken, size / 2, false);
    return button;
}

// Slightly larger than the toolbar buttons and not a toggle. The radius comes from the full line
// height and not from the reduced size: a line height of 20 gives a size of 19 and a radius of 10.
UIButton* RoutingListButton(const char* name, uint32_t icon, const char* help)
{
    auto* button = new UIButton(name, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName(name);
    const float line = PFontManager::Get()->GetLineHeight();
    button->SetupAsIconButton(icon, icon, true, help, static_cast<int>(line - 1), 1.0f, kRoutingButtonToken,
                              kRoutingButtonToken);
    button->SetRounded(kRoutingButtonToken, static_cast<int>(line / 2), false);
    return button;
}

// An invisible element that may grow from 1 to 64000 wide. Placed between two groups of controls
// it takes up the spare width and pushes the second group to the far end.
UIElement* RoutingFlexibleGap()
{
    auto* gap = new UIElement(HORIZONTAL, "gap", 1, 0);
    gap->SetSizeLimits(1, 64000, 1, 1, 1, 0);
    return gap;
}

// The list takes a plain function here, which cannot capture the inspector, so the inspector is
// found through the list's context. CreateTrackRoutingView must therefore have set that context;
// with another context or none the cast gives null and the buttons keep their state.
void RoutingListChanged(UIList* list, int, int)
{
    if (auto* inspector = list != nullptr ? dynamic_cast<UITrackInspector*>(list->GetContext()) : nullptr)
        inspector->UpdateRoutingListButtons();
}

// Folder, audio and the composition's own tracks take no rules.
bool RoutingEditable(const Track* track)
{
    // Types 3, 4 and 5 are refused, so 2 and 6 are the nearest types that pass. A null track is
    // refused too, which lets callers use this as their null check.
    return track != nullptr && (track->GetType() < 3 || track->GetType() > 5);
}

// A rule row's index, kept in the row's data.
int32_t RoutingRowIndex(const UIListItem* row)
{
    // The pointer holds the number itself and is not an address, so it must not be dereferenced or
    // freed. Only the rule rows are given an index; for a settings row, read the index from its
    // parent.
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(row->data));
}

// The counterpart of RoutingRowIndex. Index 0 becomes a null pointer, so null data means the first
// rule and cannot be used as a sign for "no rule".
void* RoutingIndexData(int32_t index)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(index));
}

// The settings background: the list's colour, each channel an eighth of the way to white.
uint32_t RoutingSettingsColour()
{
    UIColorManager* colours = UIColorManager::Get();
    // Without a colour manager a fixed dark grey stands in, so the panel still gets a usable
    // background.
    const uint32_t base = colours != nullptr ? colours->GetColor(kRoutingListBackground) : 0xFF202020;
    uint32_t out = base & 0xFF000000;
    if (out == 0) out = 0xFF000000; // an opaque colour, never read as a theme token
    for (int shift : {16, 8, 0})
    {
        const uint32_t c = (base >> shift) & 0xFF;
        // Worked on the fallback grey: c is 32, (255 - 32) / 8 is 27, and the result is 59, so
        // 0xFF202020 becomes 0xFF3B3B3B. The sum cannot pass 255, so no channel spills into its
        // neighbour.
        out |= (c + (255 - c) / 8) << shift;
    }
    return out;
}

// Builds a selector for the range 0 to 127, showing either note names or plain numbers. The caller
// attaches the name and the change callback afterwards, so putting the initial value in cannot
// write back into the rule.
UIValueSelector<int32_t>* RoutingNumberSelector(bool notes, int32_t value, const char* help)
{
    auto* selector = new UIValueSelector<int32_t>(VALUESEL_TEXT_LOOK);
    // Note names replace the number; velocities show it.
    selector->Setup(0, 127, 1, 1, notes ? nullptr : "%d", nullptr);
    if (notes)
        selector->SetTextConversion(
            [](int32_t note) { return FormatMIDINote(static_cast<int16_t>(note), true); },
            [](const PString& text) { return static_cast<int32_t>(ParseMIDINote(text)); });
    selector->SetValue(value & 0xFFFF);
    selector->SetHelpText(help);
    return selector;
}

// A horizontal line for a settings panel, with the caption as its first child. A null caption
// leaves the line empty.
UIElement* RoutingRow(const char* caption)
{
    auto* row = new UIElement(HORIZONTAL, "settingsrow", 0, 0.5f);
    row->SetSpacing(4);
    if (caption != nullptr) row->AddChild(new UIString(caption, false));
    return row;
}
} // namespace

// Builds the fixed parts of the page once: toolbar, empty list and command row. The rule rows come
// later from UpdateTrackRoutingView, which also sets the button states for the current track. The
// controls are kept in members because the other methods enable, reset or refill them. The
// handlers capture this inspector, so it must outlive the controls.
UIElement* UITrackInspector::CreateTrackRoutingView()
{
    auto* page = new UIElement(VERTICAL, "Note Forwarding", 0, 0);
    page->SetMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    page->SetSpacing(4);
    auto* top = new UIElement(HORIZONTAL, "routingtoolbar", 0, 0.5f);
    top->SetSpacing(4);
    top->AddChild(new UIString("Note forwarding rules:", false));
    UIButton* collapse =
        RoutingIconButton("collapse_all_button_", FourCC("lsv^"), 0.8f, "Collapse All", false);
    // The list is created further down, so the handler reads the member when clicked instead of
    // capturing a pointer that is not set yet. The same goes for the expand button.
    collapse->SetClickHandler(
        [this](UIButton*)
        {
            if (routingList != nullptr) routingList->CollapseAll();
        });
    UIButton* expand = RoutingIconButton("expand_all_button_", FourCC("ls^v"), 0.8f, "Expand All", false);
    expand->SetClickHandler(
        [this](UIButton*)
        {
            if (routingList != nullptr) routingList->ExpandAll();
        });
    muteAllRulesButton = RoutingIconButton("mute_all_button_", FourCC("mute"), 1.0f,
                                           "Mute/Unmute all note forwarding rules", true);
    // A pressed button means muted. This is the reverse of the check boxes in the rows, where a
    // tick means that the rule is active.
    muteAllRulesButton->SetClickHandler([this](UIButton* button)
                                        { MuteAllForwardingRules(button->GetState() != 0); });
    UIButton* presets =
        RoutingIconButton("Presets", FourCC("hear"), 0.9f,
                          "Load and save note forwarding presets\n(track references are not saved).", true);
    presets->SetClickHandler([this](UIButton* button) { OpenTrackForwardingPresets(button); });
    for (UIElement* element : {static_cast<UIElement*>(collapse), static_cast<UIElement*>(expand),
                               static_cast<UIElement*>(muteAllRulesButton), RoutingFlexibleGap(),
                               static_cast<UIElement*>(presets)})
        top->AddChild(element);
    page->AddChild(top);

    // With single selection there is at most one selected row, which is what
    // SelectedForwardingRule relies on when it asks for item 0 alone.
    routingList = new UIList(UIL_SINGLE_SELECTION, &RoutingListChanged);
    routingList->SetName("routinglist");
    routingList->SetSizeLimits(260, 64000, 320, 64000, 1, 0);
    routingList->SetHelpText("Add note forwarding rules to the track.");
    routingList->SetContext(this);
    page->AddChild(new UIScrollGroup(0, "scroller", 0, 2, routingList));

    auto* bottom = new UIElement(HORIZONTAL, "routingbuttons", 0, 0.5f);
    bottom->SetSpacing(4);
    auto* menu = new UIPopUp;
    // Each item captures its condition by value, because the loop variable is gone by the time the
    // item is chosen.
    for (uint8_t condition : kRoutingConditions)
        menu->AddItem(new UIMenuItem(
            ForwardingRule::ConditionName(condition).String(),
            [this, condition](UIMenuItem*) { AddForwardingRule(condition); }, false));
    addRuleField = new UIMenuField("", "['add+']", 0, menu, 0, nullptr);
    addRuleField->SetName("Add...");
    addRuleField->SetSizeLimits(10, 300, 13, 50, NO_RESIZE, 0);
    addRuleField->SetHelpText("Select a rule to add to the track.");
    removeRuleButton = RoutingListButton("Remove", FourCC("dele"), "Remove selected note forwarding rule.");
    removeRuleButton->SetClickHandler([this](UIButton*) { RemoveSelectedForwardingRule(); });
    removeAllRulesButton = RoutingListButton("Remove All", FourCC("clea"), "Remove all note forwarding.");
    removeAllRulesButton->SetClickHandler([this](UIButton*) { RemoveAllForwardingRules(); });
    ruleUpButton = RoutingListButton("Up", FourCC("up!!"), "Move up selected note forwarding rule.");
    ruleUpButton->SetClickHandler([this](UIButton*) { MoveSelectedForwardingRule(true); });
    ruleDownButton = RoutingListButton("Down", FourCC("down"), "Move down selected note forwarding rule.");
    ruleDownButton->SetClickHandler([this](UIButton*) { MoveSelectedForwardingRule(false); });
    // Nothing is selected in a new list, so the commands that need a selected rule start disabled.
    // Remove All needs no selection and is set by track type in UpdateTrackRoutingView.
    removeRuleButton->SetEnabled(false);
    ruleUpButton->SetEnabled(false);
    ruleDownButton->SetEnabled(false);
    for (UIElement* element :
         {static_cast<UIElement*>(addRuleField), static_cast<UIElement*>(removeRuleButton),
          static_cast<UIElement*>(removeAllRulesButton), RoutingFlexibleGap(),
          static_cast<UIElement*>(ruleUpButton), static_cast<UIElement*>(ruleDownButton)})
        bottom->AddChild(element);
    page->AddChild(bottom);
    for (UIElement* part : {top, bottom})
        part->SetContext(this);
    return page;
}

// Throws away the rows and builds them again from the track's rules: one check box row per rule,
// with a settings panel as its child. The handlers remember a rule by its index, so each change to
// the number or order of the rules must be followed by this call. Edits inside a rule keep the
// indexes valid and leave the rows in place. Without a track the list ends up empty.
void UITrackInspector::UpdateTrackRoutingView()
{
    if (routingList == nullptr) return;
    routingList->RemoveAllItems();
    Track* track = CurrentTrack();
    for (int32_t i = 0; track != nullptr && i < track->routes.CountItems(); ++i)
    {
        // This reference serves only the current pass. The handlers below capture the index
        // instead and look the rule up again, since the rule may have been replaced or removed by
        // the time they run.
        const ForwardingRule& rule = *track->routes.ItemAt(i);
        auto* box = new UICheckBox("", static_cast<const PMessage*>(nullptr), nullptr, false);
        box->SetName("mute");
        box->SetStyle(51);
        box->SetSizeLimits(10, 64000, 10, 232, NO_RESIZE, 0);
        box->SetHelpText("Click to mute/unmute note forwarding rule");
        // The box shows the opposite of the stored flag: a tick means that the rule is not muted.
        box->SetState(rule.muted != 0 ? 0 : 1);
        box->SetClickHandler([this, i](UIButton*) { ForwardingRuleMuteToggled(i); });
        auto* row = new UIStringCheckBoxItem(rule.Name().String(), box);
        row->data = RoutingIndexData(i);
        routingList->AddItem(row, nullptr);

        auto* panel = new UIBackground(RoutingSettingsColour(), 0);
        panel->SetName("routingsettings");
        panel->SetGroupKind(VERTICAL);
        panel->SetSizeLimits(260, 64000, 12, 480, 1, 0.5f);
        panel->SetMargins(4, 6, 0, 6);
        panel->SetSpacing(4);
        const int c = rule.condition;
        // Conditions by note pitch. 1 and 3 share the "below" caption and 2 and 4 the "above"
        // caption, the row title telling them apart. Condition 5 is a range and gets a second
        // selector.
        if (c >= 1 && c <= 5)
        {
            UIElement* line = RoutingRow(c == 1 || c == 3 ? "Below note:"
                                         : c == 5         ? "Between notes:"
                                                          : "Above note:");
            auto* first =
                RoutingNumberSelector(true, rule.value1,
                                      c == 5 ? "Lowest note in range (inclusive)"
                                             : "MIDI note (exclusive, only notes below/above are processed)");
            // ForwardingRuleValueChanged finds the other side of a range by the names "value1" and
            // "value2", so the velocity and length controls below must carry the same names.
            first->SetName("value1");
            line->AddChild(first);
            UIValueSelector<int32_t>* second = nullptr;
            if (c == 5)
            {
                line->AddChild(new UIString("to", false));
                second = RoutingNumberSelector(true, rule.value2, "Highest note in range (inclusive)");
                second->SetName("value2");
                line->AddChild(second);
            }
            first->SetChangeCallback([this, i](UIValueSelector<int32_t>* s)
                                     { ForwardingRuleValueChanged(i, false, s->GetValue()); });
            if (second != nullptr)
                second->SetChangeCallback([this, i](UIValueSelector<int32_t>* s)
                                          { ForwardingRuleValueChanged(i, true, s->GetValue()); });
            line->AddChild(RoutingFlexibleGap());
            panel->AddChild(line);
        }
        else if (c == 13 || c == 14 || c == 15)
        {
            UIElement* line = RoutingRow(c == 13   ? "Below velocity:"
                                         : c == 14 ? "Above velocity:"
                                                   : "Between velocities:");
            // Laid out like the note conditions, but with plain numbers; only condition 15 is a
            // range and shows a second selector.
            auto* first = RoutingNumberSelector(
                false, rule.value1,
                c == 15 ? "Lowest velocity in range (inclusive)"
                        : "MIDI note velocity (exclusive, only velocities below/above are processed)");
            first->SetName("value1");
            first->SetChangeCallback([this, i](UIValueSelector<int32_t>* s)
                                     { ForwardingRuleValueChanged(i, false, s->GetValue()); });
            line->AddChild(first);
            if (c == 15)
            {
                line->AddChild(new UIString("to", false));
                auto* second =
                    RoutingNumberSelector(false, rule.value2, "Highest velocity in range (inclusive)");
                second->SetName("value2");
                second->SetChangeCallback([this, i](UIValueSelector<int32_t>* s)
                                          { ForwardingRuleValueChanged(i, true, s->GetValue()); });
                line->AddChild(second);
            }
            line->AddChild(RoutingFlexibleGap());
            panel->AddChild(line);
        }
        else if (c == 10 || c == 11 || c == 12)
        {
            UIElement* line = RoutingRow(c == 10   ? "Below length:"
                                         : c == 11 ? "Above length:"
                                                   : "Between lengths:");
            // The helper may capture by reference because it is used only within this pass. The
            // onChange handler inside it lives as long as the control, so that one captures its
            // index and side by value.
            auto makeLength = [&](bool second, const char* help)
            {
                auto* length = new UILengthController(2);
                length->SetName(second ? "value2" : "value1");
                length->SetFinestUnit(32);
                length->SetLength((second ? rule.value2 : rule.value1) & 0xFFFF, false, 0);
                length->SetHelpText(help);
                length->onChange = [this, i, second](UILengthController* changed)
                { ForwardingRuleValueChanged(i, second, changed->Length()); };
                return length;
            };
            line->AddChild(makeLength(
                false, c == 12 ? "Note length (inclusive)"
                               : "Note length (exclusive, only notes shorter/longer are processed)"));
            if (c == 12)
            {
                line->AddChild(new UIString("to", false));
                line->AddChild(makeLength(true, "Note length (inclusive)"));
            }
            line->AddChild(RoutingFlexibleGap());
            panel->AddChild(line);
        }
        else if (c == 6 || c == 7 || c == 16)
        {
            // For these conditions value1 is a bit mask and not a limit, and value2 has no
            // control. With condition 16, selecting C, E and G gives 1 + 16 + 128 = 145.
            auto* toggles = new UIUniversalControllerT<int>(3, 0x1C04 | UNICTRL_BUTTONS_WRAP);
            toggles->SetName("mask");
            const routing_choice* choices = c == 6   ? kOriginalChordNoteChoices
                                            : c == 7 ? kRenderedChordNoteChoices
                                                     : kPitchChoices;
            // This choice must stay in step with the one for the table above. A count taken from a
            // longer table would make the loop read past the end of a shorter one.
            const size_t count = c == 6   ? std::size(kOriginalChordNoteChoices)
                                 : c == 7 ? std::size(kRenderedChordNoteChoices)
                                          : std::size(kPitchChoices);
            for (size_t k = 0; k < count; ++k)
                toggles->AddValue(choices[k].label, choices[k].bit);
            toggles->SetHelpText("Select notes to forward");
            toggles->SetValue(rule.value1 & 0xFFFF);
            toggles->fOnAction = [this, i](UIUniversalControllerT<int>* self, ui_action)
            { ForwardingRuleMaskChanged(i, self->GetValue()); };
            // The caption stands above the toggles, which take the row's whole width and wrap in it.
            panel->AddChild(RoutingRow(c == 6   ? "Original chord notes:"
                                       : c == 7 ? "Chord notes:"
                                                : "Pitches:"));
            panel->AddChild(toggles);
        }
        // Conditions 17 to 20 match none of the branches above, so their panel has no value
        // controls and at most this target menu. Rules that do not forward get no menu.
        if (rule.Forwards())
        {
            auto* target =
                new UIMenuField("Forward to:", "Select track", 0, new UIPopUp, UIMF_SHOW_MARKED, nullptr);
            target->SetName("target");
            // Filled now so that the field has a marked item to take its label from, and filled
            // again before each opening because tracks may have been added, renamed or removed in
            // between.
            FillForwardingTargetMenu(target->GetPopUp(), i);
            target->SetBeforeOpen([this, i](UIPopUp* menu) { FillForwardingTargetMenu(menu, i); });
            target->UpdateLabel();
            panel->AddChild(target);
        }
        panel->AddChild(RoutingFlexibleGap());
        // Adding the panel beneath the row makes the row its parent. Selection and the range
        // update use that link to get from a settings row to the rule's index.
        routingList->AddElement(panel, row);
    }
    routingList->autoLayout = true;
    for (int i = 0; i < routingList->CountItems(); ++i)
        routingList->UpdateSubtreeVisibility(routingList->ItemAt(i));
    // A list that is not in a window yet is not laid out here.
    if (routingList->Window() != nullptr) routingList->LayoutItems(true);
    const bool editable = RoutingEditable(track);
    for (UIElement* element :
         {static_cast<UIElement*>(addRuleField), static_cast<UIElement*>(removeRuleButton),
          static_cast<UIElement*>(removeAllRulesButton)})
        if (element != nullptr) element->SetEnabled(editable);
    // Must come after the loop above, which enables Remove by track type alone. This call disables
    // it again when no rule is selected, and sets Up and Down by position.
    UpdateRoutingListButtons();
}

// Lists the tracks the rule may forward to and marks the current one. An index without a rule
// leaves the menu empty. "None" stands for the target id -1. The track itself and ghost tracks are
// listed but disabled, so the user can see them but not choose them.
void UITrackInspector::FillForwardingTargetMenu(UIPopUp* menu, int32_t index)
{
    if (menu == nullptr) return;
    menu->RemoveAllItems();
    Track* track = CurrentTrack();
    Song* song = CurrentSong();
    if (track == nullptr || index < 0 || index >= track->routes.CountItems()) return;
    const int32_t current = track->routes.ItemAt(index)->targetId;
    UIMenuItem* none = menu->AddItem(new UIMenuItem(
        "None", [this, index](UIMenuItem*) { ForwardingRuleTargetChosen(index, -1); }, false));
    none->SetMarked(current == -1);
    for (int32_t t = 0; song != nullptr && t < song->GetTrackCount(); ++t)
    {
        Track* other = song->GetTrack(t);
        if (other == nullptr || other->GetType() == 3 || other->GetType() == 4 ||
            other->id == kRoutingHiddenTrack)
            continue;
        std::string name = other->GetDisplayName().String();
        // Everything up to and including the ghost marker is cut off, and a readable suffix is
        // added below instead: "['ghst'] Bass" is shown as "Bass (ghost track)".
        if (const size_t ghost = name.find("['ghst'] "); ghost != std::string::npos)
            name = name.substr(ghost + std::strlen("['ghst'] "));
        const bool self = other == track;
        const bool ghost = other->GetSourceTrack() != nullptr;
        if (self)
            name += " (this track)";
        else if (ghost)
            name += " (ghost track)";
        // The handler keeps the id and not the track pointer, which is also how the rule names its
        // target.
        const int32_t id = other->id;
        UIMenuItem* item = menu->AddItem(new UIMenuItem(
            name.c_str(), [this, index, id](UIMenuItem*) { ForwardingRuleTargetChosen(index, id); }, false));
        // Marking does not depend on whether the item can be chosen: a rule that already points at
        // a ghost track shows it marked, though disabled.
        item->SetMarked(id == current);
        if (self || ghost) item->SetEnabled(false);
    }
}

// Returns the index of the selected rule, or -1 when nothing is selected, there is no track or the
// row's index no longer fits the track's rules. A result of 0 or more therefore guarantees a track
// and a valid index, and callers rely on that.
int32_t UITrackInspector::SelectedForwardingRule() const
{
    UIListItem* row = routingList != nullptr ? routingList->SelectedItem(0) : nullptr;
    if (row == nullptr) return -1;
    // A settings row stands for its rule.
    if (row->parent != nullptr) row = row->parent;
    Track* track = CurrentTrack();
    const int32_t index = RoutingRowIndex(row);
    if (track == nullptr || index < 0 || index >= track->routes.CountItems()) return -1;
    return index;
}

void UITrackInspector::UpdateRoutingListButtons()
{
    // The list exists before the buttons do, so a selection callback could arrive while they are
    // still null. Remove is tested on behalf of the three buttons used here.
    if (routingList == nullptr || removeRuleButton == nullptr) return;
    Track* track = CurrentTrack();
    const int32_t index = SelectedForwardingRule();
    const bool editable = RoutingEditable(track);
    if (index < 0)
    {
        removeRuleButton->SetEnabled(false);
        ruleUpButton->SetEnabled(false);
        ruleDownButton->SetEnabled(false);
        return;
    }
    // Up and Down depend on position only. With three rules, the first can only go down, the
    // middle one both ways and the last only up; a single rule has both disabled.
    ruleUpButton->SetEnabled(index > 0);
    ruleDownButton->SetEnabled(index < track->routes.CountItems() - 1);
    removeRuleButton->SetEnabled(editable);
}

// The common last step of a rule edit, called after the rules have changed and while the song is
// still locked. It marks the whole track dirty and clears the status, so nothing computed from the
// old rules is taken as current.
void UITrackInspector::ForwardingRuleChanged(Track* track)
{
    if (track == nullptr) return;
    track->MarkDirty(0, kRoutingWholeTrack, true);
    track->ClearStatus(); // the track's and the song's
}

// Clears what this track has forwarded into the target. It works from the target id, so it must
// run before a rule is removed or pointed elsewhere. A negative id, meaning no target, and an id
// without a track are ignored.
void UITrackInspector::EmptyForwardedPhrase(Track* track, int32_t targetId)
{
    Song* song = CurrentSong();
    if (track == nullptr || song == nullptr || targetId < 0) return;
    if (Track* target = song->GetTrackByID(targetId)) target->ClearForwardedPhrase(track);
}

// Shows the pattern the other edits follow: check, lock, change the rules, mark the track, unlock,
// then refresh the page and tell the rest of the program. If the lock fails, nothing has been
// changed. After a successful lock there must be no return before UnlockSong.
void UITrackInspector::AddForwardingRule(uint8_t condition)
{
    Track* track = CurrentTrack();
    if (!RoutingEditable(track)) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return;
    track->routes.Add(NewForwardingRule(condition));
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    UpdateTrackRoutingView();
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
    Record("Note forwarding rule added");
}

void UITrackInspector::RemoveSelectedForwardingRule()
{
    Track* track = CurrentTrack();
    const int32_t index = SelectedForwardingRule();
    if (!RoutingEditable(track) || index < 0) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return;
    const ForwardingRule& rule = *track->routes.ItemAt(index);
    // Done before RemoveAt, because the reference and its target id are gone after that.
    if (rule.Forwards()) EmptyForwardedPhrase(track, rule.targetId);
    track->routes.RemoveAt(index);
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    // The rules after the removed one move down by one: when rule 1 of 0 to 2 goes, the old rule 2
    // becomes 1, but its row's handlers would still say 2.
    UpdateTrackRoutingView();
    RefreshSongView(true);
    BroadcastTrack("SongStructureChanged", nullptr, track, true);
    Record("Note forwarding rule removed");
}

void UITrackInspector::RemoveAllForwardingRules()
{
    Track* track = CurrentTrack();
    if (!RoutingEditable(track)) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return;
    // The rows go first, so no handler holding an index is left while the rules are being removed.
    if (routingList != nullptr) routingList->RemoveAllItems();
    TList<Track*> targets;
    // The targets are gathered while the rules still exist; after MakeEmpty there would be nothing
    // to find them from.
    track->GetForwardingTargets(targets);
    // A target two rules name comes twice: emptying and sweeping it again finds nothing more.
    for (int i = 0; i < targets.CountItems(); ++i)
    {
        Track* target = targets.ItemAt(i);
        target->ClearForwardedPhrase(track);
        target->DeleteInvalidRoutingPhrases();
    }
    track->routes.MakeEmpty();
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    UpdateTrackRoutingView();
    RefreshSongView(true);
    BroadcastTrack("SongStructureChanged", nullptr, track, true);
    Record("Note forwarding rules removed");
}

// Swaps the rule with its neighbour, so moving rule 2 up exchanges rules 2 and 1. At either end of
// the list there is no neighbour and nothing happens.
void UITrackInspector::MoveSelectedForwardingRule(bool up)
{
    Track* track = CurrentTrack();
    const int32_t index = SelectedForwardingRule();
    if (track == nullptr || index < 0) return;
    const int32_t other = up ? index - 1 : index + 1;
    if (other < 0 || other >= track->routes.CountItems()) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return;
    // The rules are exchanged whole, so the mute flag, values and target travel with each rule.
    std::swap(*track->routes.ItemAt(index), *track->routes.ItemAt(other));
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    UpdateTrackRoutingView();
    // The moved rule stays selected.
    if (routingList != nullptr)
        for (int i = 0; i < routingList->CountItems(); ++i)
            if (UIListItem* row = routingList->ItemAt(i);
                row->parent == nullptr && RoutingRowIndex(row) == other)
                routingList->SelectItem(row, false, false, false);
    // The rebuild dropped the old selection and set the buttons for an empty one, so they are set
    // again for the rule's new position.
    UpdateRoutingListButtons();
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
    Record(up ? "Note forwarding rule moved up" : "Note forwarding rule moved down");
}

// Sets the same state on each rule instead of flipping it, so a mixed list becomes uniform. The
// indexes stay valid, so the rows are updated in place and not rebuilt.
void UITrackInspector::MuteAllForwardingRules(bool on)
{
    Track* track = CurrentTrack();
    if (track == nullptr) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr)
    {
        // Nothing changed: the toggle shows the rules as they are.
        if (muteAllRulesButton != nullptr) muteAllRulesButton->SetState(on ? 0 : 1);
        return;
    }
    TList<Track*> targets;
    track->GetForwardingTargets(targets);
    // Runs for muting and unmuting alike, so no phrase from the earlier state stays behind in a
    // target.
    for (int i = 0; i < targets.CountItems(); ++i)
        targets.ItemAt(i)->ClearForwardedPhrase(track);
    for (ForwardingRule& rule : track->routes)
        rule.muted = on ? 1 : 0;
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    if (routingList != nullptr)
        for (int i = 0; i < routingList->CountItems(); ++i)
            if (auto* row = dynamic_cast<UIStringCheckBoxItem*>(routingList->ItemAt(i)); row != nullptr)
            {
                // The cast above passes over rows of other kinds, such as the settings rows. The
                // box state is the reverse of the mute flag, as when the rows are built.
                if (auto* box = dynamic_cast<UIButton*>(row->checkElement)) box->SetState(on ? 0 : 1);
                row->Repaint();
            }
    BroadcastTrack("TrackContentsChanged", nullptr, track, false);
    Record("Note forwarding rules muted");
}

// Flips the stored flag and does not read the check box, so the box must have started out matching
// the rule.
void UITrackInspector::ForwardingRuleMuteToggled(int32_t index)
{
    Track* track = CurrentTrack();
    if (track == nullptr || index < 0 || index >= track->routes.CountItems()) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return;
    ForwardingRule& rule = *track->routes.ItemAt(index);
    // Tested before the flag flips: an active rule is about to be muted, so what it forwarded is
    // cleared. Unmuting clears nothing here.
    if (rule.muted == 0 && rule.Forwards()) EmptyForwardedPhrase(track, rule.targetId);
    rule.muted = rule.muted != 0 ? 0 : 1;
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    Record("Note forwarding rule muted/unmuted");
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}

// Stores one limit of a rule. For the range conditions 5, 12 and 15 it keeps value1 <= value2 by
// pushing the side that was not edited. With a range of 40 to 60, setting the first to 70 gives 70
// to 70, while setting the second to 30 gives 30 to 30. Equal limits are allowed. For other
// conditions the value is stored without this check.
void UITrackInspector::ForwardingRuleValueChanged(int32_t index, bool second, int32_t value)
{
    Track* track = CurrentTrack();
    if (track == nullptr || index < 0 || index >= track->routes.CountItems()) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return;
    ForwardingRule& rule = *track->routes.ItemAt(index);
    const int c = rule.condition;
    const bool pair = c == 5 || c == 12 || c == 15;
    bool pushed = false;
    if (second)
    {
        rule.value2 = value;
        if (pair && rule.value2 < rule.value1)
        {
            rule.value1 = rule.value2;
            pushed = true;
        }
    }
    else
    {
        rule.value1 = value;
        if (pair && rule.value2 < rule.value1)
        {
            rule.value2 = rule.value1;
            pushed = true;
        }
    }
    // Copied while the song is locked, so the rule itself is not touched after unlocking.
    const int32_t shown = second ? rule.value1 : rule.value2;
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    // The other side of the pair shows the value it was pushed to.
    if (pushed && routingList != nullptr)
        for (int i = 0; i < routingList->CountItems(); ++i)
        {
            UIListItem* row = routingList->ItemAt(i);
            if (row->parent == nullptr || RoutingRowIndex(row->parent) != index || row->content == nullptr)
                continue;
            // Only a settings row whose parent carries this index gets here. The side to refresh
            // is the one that was not edited, found by its name.
            UIElement* other = row->content->FindChild(second ? "value1" : "value2");
            // Conditions 5 and 15 use number selectors and condition 12 length controls, so one of
            // the two casts fits. The value shown is already the stored one, so a change reported
            // from here would not push the range again.
            if (auto* selector = dynamic_cast<UIValueSelector<int32_t>*>(other))
                selector->SetValue(shown & 0xFFFF);
            else if (auto* length = dynamic_cast<UILengthController*>(other))
                length->SetLength(shown & 0xFFFF, false, 0);
        }
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}

// Replaces the whole mask, and a mask of 0 is stored like any other. The condition is not checked
// here: the handler is attached only for conditions that keep a mask in value1.
void UITrackInspector::ForwardingRuleMaskChanged(int32_t index, int32_t mask)
{
    Track* track = CurrentTrack();
    if (track == nullptr || index < 0 || index >= track->routes.CountItems()) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return;
    track->routes.ItemAt(index)->value1 = mask;
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}

void UITrackInspector::ForwardingRuleTargetChosen(int32_t index, int32_t targetId)
{
    Track* track = CurrentTrack();
    if (track == nullptr || index < 0 || index >= track->routes.CountItems()) return;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return;
    ForwardingRule& rule = *track->routes.ItemAt(index);
    // The old target is cleared before its id is overwritten. Choosing the same target again skips
    // this and leaves its phrase alone.
    if (targetId != rule.targetId) EmptyForwardedPhrase(track, rule.targetId);
    rule.targetId = targetId;
    // The pointer belongs to the previous id, so it is dropped together with it; keeping it would
    // leave the rule naming one track and pointing at another.
    rule.target = nullptr;
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
}

// Returns the inspector's own database if one is set, otherwise a single one shared by all
// inspectors. The shared one is created on first use and lives until the program ends, so callers
// must not delete the result. Its folder is settled at that moment, and is an empty path if there
// is no application or data folder yet.
GenericPresetDB* UITrackInspector::TrackForwardingPresets()
{
    if (forwardingPresets != nullptr) return forwardingPresets;
    static std::unique_ptr<GenericPresetDB> store;
    if (store == nullptr)
    {
        std::string folder;
        if (PApplication* application = PApplication::Current(); application != nullptr)
        {
            const PString data = application->GetDataFolder();
            if (!data.IsEmpty()) folder = std::string(data.String()) + "/NoteForwardingPresets";
        }
        store = std::make_unique<GenericPresetDB>(folder.c_str(), "vqFORW");
    }
    return store.get();
}

// Opens the preset panel as a modal layer placed by the button's frame. A button that is not in a
// UIWindowBase has nowhere to open it, so nothing happens.
void UITrackInspector::OpenTrackForwardingPresets(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    UIElement* panel = BuildPresetMenu(
        *TrackForwardingPresets(), "", "Note Forwarding Presets",
        [this](const char* group, const char* name) { return SelectTrackForwardingPreset(group, name); },
        [this](const char*, PBuffer* data) { SaveTrackForwardingPreset(data); });
    const layer_id id = window->OpenStandardModalLayer(button->GetFrame(), 1, panel, nullptr, 0, 0, {});
    window->SetLayerOpener(id, button);
}

// Writes the current rules into the buffer handed over by the preset panel; the preset's name is
// not needed here.
void UITrackInspector::SaveTrackForwardingPreset(PBuffer* data)
{
    if (data == nullptr) return;
    // Without a track the preset is an empty list.
    static const TArray<ForwardingRule> kNoRules;
    Track* track = CurrentTrack();
    WriteForwardingRuleList(data, track != nullptr ? track->routes : kNoRules);
}

// Replaces the track's rules with those of a preset. The result is false on each path, also after
// a successful load, so it does not tell whether the rules changed.
bool UITrackInspector::SelectTrackForwardingPreset(const char* group, const char* name)
{
    GenericPreset* preset = TrackForwardingPresets()->FindPreset(group, name);
    if (preset == nullptr) return false;
    PBuffer reading = preset->data.ReadingView();
    TArray<ForwardingRule> loaded;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    // A result other than 0 means failure. Reading goes into a local list, so a damaged preset is
    // reported and the track keeps its rules.
    if (ReadForwardingRuleList(&reading, &loaded) != 0)
    {
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(window,
                                            "Preset error. Note forwarding preset could not be loaded.");
        return false;
    }
    Track* track = CurrentTrack();
    if (track == nullptr) return false;
    Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr;
    if (song == nullptr) return false;
    // The rows point at rules by index: they go with the old list.
    if (routingList != nullptr) routingList->RemoveAllItems();
    // The loaded list takes the place of the old one and is not appended to it, so an empty preset
    // leaves the track without rules.
    track->routes = loaded;
    ForwardingRuleChanged(track);
    TESKEditor::UnlockSong(song);
    UpdateTrackRoutingView();
    Record("Note forwarding preset selected");
    BroadcastTrack("TrackPropertiesChanged", nullptr, track, true);
    return false;
}
