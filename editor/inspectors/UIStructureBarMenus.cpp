// The structure bar's pop-ups: the lists of parts, lines and chord slots below the bar's links and ">"
// buttons, and the "More properties" panel with what does not fit into the bar.
#include "editor/TESKEditor.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/inspectors/UIStructureInspector.h"
#include "editor/inspectors/UIStructureView.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "editor/timeline/UITimelineInspector.h"
#include "framework/FourCC.h"
#include "framework/LocaleFreeNumbers.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/BasicChord.h"
#include "theory/GuitarSetup.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
constexpr uint32_t kBarListLinkColour = 0xFF9BC0FF;
constexpr uint32_t kBarMenuButtonToken = 0xA30000;
constexpr uint32_t kBarWarningToken = 0xAE0000;
constexpr int32_t kBarTextFieldStyle = 227;

// The walk starts at the node itself, so a part asked for level 1 is its own answer. A chord slot
// at level 3 asked for level 2 yields the line it hangs under. A node above the wanted level has
// no such holder: asking the composition, level 0, for a part gives null, and callers must check
// for that.
SongFragment* BarHolder(SongFragment* fragment, int level)
{
    for (SongFragment* node = fragment; node != nullptr; node = node->parent)
        if (node->level == level) return node;
    return nullptr;
}

// Host signatures outside the bar's choices fall back to the common ones.
TimeSignature HostSignatureShown()
{
    const external_time::HostSignature host = external_time::Signature();
    // A numerator of zero or less counts as 4. Only the denominators 1, 2, 4, 8 and 16 pass: a
    // host at 6/8 is shown as 6/8, one at 7/32 as 7/4. The cap of 255 keeps the numerator within a
    // uint8_t, where 256 would wrap to 0.
    const int numerator = host.numerator > 0 ? host.numerator : 4;
    const int d = host.denominator;
    const int denominator = (d == 1 || d == 2 || d == 8 || d == 16) ? d : 4;
    return TimeSignature(static_cast<uint8_t>(std::min(numerator, 255)), static_cast<uint8_t>(denominator));
}

// The first own chord-rules name from the node up; empty when none.
PString RulesInForce(const SongFragment* fragment)
{
    // A node with its own name answers for itself. Otherwise the nearest ancestor that has one
    // decides, so an empty name on a node means that it inherits.
    for (const SongFragment* node = fragment; node != nullptr; node = node->parent)
        if (!node->ruleSetName.IsEmpty()) return node->ruleSetName;
    return PString();
}

void SetButtonState(UIButton* button, bool on)
{
    // Both sides are compared as on or off, so a button that already looks right is not set again.
    // Null is accepted because the rule controls exist only while the properties panel does.
    if (button != nullptr && (button->GetState() != 0) != on) button->SetState(on ? 1 : 0);
}

void SetElementEnabled(UIElement* element, bool enabled)
{
    // Null is accepted for controls that were not built. The repaint is asked for only when the
    // state really changed and the element sits in a window.
    if (element == nullptr || element->IsEnabled() == enabled) return;
    element->SetEnabled(enabled);
    if (element->Window() != nullptr) element->Invalidate();
}
} // namespace

// ---- helpers

SongFragment* UIStructureInspector::InspectedOrRoot()
{
    Song* song = CurrentSong();
    // The fallback is stored, not just returned: after the first call with a song, fInspected
    // itself is the root. The result is still null when nothing is inspected and there is no song.
    if (fInspected == nullptr && song != nullptr) fInspected = song->GetRootFragment();
    return fInspected;
}

PString UIStructureInspector::PrimaryPositionText(int32_t tick) const
{
    char text[kSongPositionTextSize];
    // Bars, beats and hundredths are only the default. If the editor has a timeline inspector, its
    // primary format wins, so that the positions in the chord list read like those on the
    // timeline.
    int32_t format = time_format::kBarsBeatsHundredths;
    if (fEditor != nullptr)
        if (UITimelineInspector* timeline = FindTimelineInspector(*fEditor))
            format = timeline->settings.primaryFormat;
    SongPositionContext context;
    context.song = CurrentSong();
    FormatSongPosition(text, tick, format, context);
    return PString(text);
}

UIURLString* UIStructureInspector::MakeListLink(const char* text, SongFragment* fragment)
{
    auto* link = new UIURLString(text, PFontManager::Get()->GetSystemBoldFont(), kBarListLinkColour, false);
    link->SetName(text);
    // The link keeps only the node's address, and an edit may remove that node while the list is
    // open. The click therefore looks the address up in the current song's tree before it shows
    // anything.
    link->onClick = [this, fragment](UIURLString* clicked)
    {
        // The list is rebuilt at each opening; a node removed meanwhile is not shown.
        Song* song = CurrentSong();
        SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
        // The window is fetched before ShowFragment runs, so the closing step does not have to go
        // back to the clicked link. The layer is closed even when the node is no longer in the
        // tree.
        UIWindowBase* window = dynamic_cast<UIWindowBase*>(clicked->Window());
        if (root != nullptr && root->FindInTree(fragment) != nullptr) ShowFragment(fragment);
        if (window != nullptr) window->CloseTransientLayer();
    };
    return link;
}

UIMenuField* UIStructureInspector::RulesMenu() const
{
    // The three rule controls come from the panel built last by PrepareOtherOptionsMenu and are
    // cleared when the panel's layer handler runs. Callers must expect null, and the box is null
    // for the composition as well, which has nothing to override.
    return fRules.menu;
}

UIButton* UIStructureInspector::RulesLock() const
{
    return fRules.lock;
}

UICheckBox* UIStructureInspector::RulesBox() const
{
    return fRules.box;
}

// ---- the lists

UIElement* UIStructureInspector::NamedChildLinks(SongFragment* parent, const char* listName)
{
    // The parent must not be null; the callers below test it first. A parent without children
    // gives an empty list, not null, so its pop-up still opens.
    auto* list = new UIElement(VERTICAL, listName, 0, 0);
    for (int i = 0; i < parent->CountChildren(); ++i)
    {
        SongFragment* child = parent->ChildAt(i);
        list->AddChild(MakeListLink(child->GetName().String(), child));
    }
    return list;
}

UIElement* UIStructureInspector::PreparePartMenu()
{
    SongFragment* inspected = InspectedOrRoot();
    Song* song = CurrentSong();
    SongFragment* root = song != nullptr ? song->GetRootFragment() : inspected;
    // Unlike the line and chord lists, this one never returns null: without any node it hands back
    // an empty list, and OpenBarPopUp still opens a layer for it.
    if (root == nullptr) return new UIElement(VERTICAL, "parts list", 0, 0);
    return NamedChildLinks(root, "parts list");
}

UIElement* UIStructureInspector::PrepareLineMenu()
{
    SongFragment* inspected = InspectedOrRoot();
    // With the composition itself inspected there is no part to list lines from. The null makes
    // OpenBarPopUp return false without opening a layer.
    SongFragment* part = BarHolder(inspected, 1);
    if (part == nullptr) return nullptr;
    return NamedChildLinks(part, "lines list");
}

UIElement* UIStructureInspector::PrepareChordsMenu()
{
    SongFragment* inspected = InspectedOrRoot();
    SongFragment* line = BarHolder(inspected, 2);
    if (line == nullptr) return nullptr;
    auto* list = new UIElement(VERTICAL, "chords list", 0, 0);
    for (int i = 0; i < line->CountChildren(); ++i)
    {
        SongFragment* slot = line->ChildAt(i);
        // Each entry is the slot's start position followed by the chord's name in brackets. A slot
        // without a chord keeps its entry with empty brackets, so it can still be picked from the
        // list.
        std::string text = PrimaryPositionText(slot->start).String();
        text += " (";
        if (const BasicChord* chord = slot->GetChord())
        {
            // The name is worked out on copies of the chord and the scale, which leaves the song's
            // own objects untouched. A slot with no scale in force is named against the default
            // scale.
            BasicChord named = *chord;
            const Scale* inForce = slot->GetScale(0);
            Scale scale = inForce != nullptr ? *inForce : SongFragment::DefaultScale();
            const int32_t naming = slot->GetInheritedValue();
            text += named
                        .GetFullName(static_cast<uint32_t>(naming), &scale, true, false, nullptr, true, false,
                                     1.0f)
                        .String();
        }
        text += ")";
        list->AddChild(MakeListLink(text.c_str(), slot));
    }
    return list;
}

bool UIStructureInspector::OpenBarPopUp(UIElement* anchor, BarPopUp which)
{
    UIWindowBase* window = EditorWindow();
    if (window == nullptr || anchor == nullptr) return false;
    UIElement* content = nullptr;
    std::string title;
    switch (which)
    {
    case BarPopUp::parts:
        content = PreparePartMenu();
        break;
    case BarPopUp::lines:
        content = PrepareLineMenu();
        break;
    case BarPopUp::chords:
        content = PrepareChordsMenu();
        break;
    case BarPopUp::properties:
        content = PrepareOtherOptionsMenu();
        title = OtherOptionsTitle().String();
        break;
    }
    // Null content means that the inspected node has no part or line to list from. This is an
    // ordinary case and is reported by false, just like a missing window or anchor.
    if (content == nullptr) return false;
    const PRect frame = anchor->GetFrame();
    // The layer is anchored to a rectangle without size at the middle of the anchor's bottom edge.
    // Flooring keeps it on a whole coordinate: edges at 10 and 31 give 20.5 and then 20.
    const float centre = std::floor((frame.left + frame.right) / 2);
    const layer_id layer =
        window->OpenStandardModalLayer(PRect(centre, frame.bottom, centre, frame.bottom), 1, content,
                                       title.empty() ? nullptr : title.c_str(), ModalButtons{}, 0, nullptr);
    if (layer == 0) return false;
    if (which == BarPopUp::properties)
    {
        fPropertiesLayer = layer;
        // fRules holds plain pointers to controls inside this panel. They are dropped together
        // with the layer id, so that later calls to FillRulesMenu or SetButtonState find null and
        // do nothing instead of reaching into a closed panel.
        window->SetHandlerById(layer,
                               [this](uint32_t)
                               {
                                   fPropertiesLayer = 0;
                                   fRules = StructureRulesControls{};
                               });
    }
    return true;
}

// ---- "More properties"

PString UIStructureInspector::OtherOptionsTitle()
{
    SongFragment* fragment = InspectedOrRoot();
    std::string name;
    // Slots at level 3 or deeper are titled by the position text the bar shows at the moment.
    // Nodes above them, or a slot while there is no position label, go by their name.
    if (fragment != nullptr && fragment->level >= 3 && fPositionLabel != nullptr)
        name = fPositionLabel->GetText().String();
    else if (fragment != nullptr)
        name = fragment->GetName().String();
    char title[320];
    // The fixed text takes 22 characters, so a name of up to 297 bytes fits whole. A longer one is
    // cut by snprintf, and the closing quote goes with it.
    std::snprintf(title, sizeof title, "More properties for '%s'", name.c_str());
    return PString(title);
}

UIElement* UIStructureInspector::PrepareOtherOptionsMenu()
{
    SongFragment* fragment = InspectedOrRoot();
    Song* song = CurrentSong();
    auto* panel = new UIElement(VERTICAL, "more properties", 0, 0);
    // The panel is returned empty, not null, so the pop-up still opens. fRules is left as it was,
    // because no rule controls have been built.
    if (fragment == nullptr || song == nullptr) return panel;
    const bool composition = fragment->level == 0;
    SongFragment* root = song->GetRootFragment();
    const float h = PFontManager::Get()->GetLineHeight();
    // This caption sets the column width for all the rows, plus 10 for spacing, so that the
    // controls line up below each other. A longer caption added later has to be measured here
    // instead.
    const float w = static_cast<float>(
                        PFontManager::Get()->StringWidth("Use Host Signature:", nullptr, nullptr, nullptr)) +
                    10;
    const auto noYes = [](unsigned char value)
    {
        auto* choice = new UIUniversalControllerT<unsigned char>(1, 4);
        choice->AddValue("No", 0)->AddValue("Yes", 1);
        // The value is set before the caller attaches fOnAction, so showing the current state
        // cannot run the handler and change the song.
        choice->SetValue(value);
        return choice;
    };

    if (composition)
    {
        auto* title = new UITextControl(200, "Title:", w, kBarTextFieldStyle);
        title->SetName("title");
        title->SetText(song->name.String(), "Title");
        title->SetSizeLimits(10, 64000, 10, 50, 0x3020, 0);
        title->SetHelpText("Title of the composition");
        title->onChange = [this](UITextControl* field) { TitleChanged(field->GetText()); };
        // Typing and Enter share one handler, so the title is stored at each change and not only
        // when the field is confirmed.
        title->onEnter = title->onChange;
        panel->AddChild(title);

        auto* composer = new UITextControl(200, "Composer:", w, kBarTextFieldStyle);
        composer->SetName("composer");
        composer->SetText(song->composer.String(), "Composer");
        composer->SetSizeLimits(10, 64000, 10, 50, 0x3020, 0);
        composer->SetHelpText("Name of composer");
        composer->onChange = [this](UITextControl* field) { ComposerChanged(field->GetText()); };
        composer->onEnter = composer->onChange;
        panel->AddChild(composer);

        auto* naming = new UIUniversalControllerT<int>(1, UNICTRL_MENU);
        naming->SetName("chord naming");
        // These values are stored as they are in the root's chordNaming by ChordNamingChosen,
        // which treats 0 as note names and 1 or more as degrees. New entries have to keep to that
        // split.
        naming->AddValue("Note Names (C, Dm, Em...) ", 0)
            ->AddValue("Universal Notation (I, IIm, IIIm...)", 1)
            ->AddValue("Traditional Notation (I, ii, iii...)", 2);
        // A composition that never chose a naming shows note names, which is what it draws.
        naming->SetValue(root != nullptr && root->chordNaming > 0 ? root->chordNaming : 0);
        naming->SetHelpText(
            "Select chord naming scheme from one of:\n- Note Names (C, Dm, Em...)\n- Universal "
            "Notation (I, II, III...)\n   Uppercase roman numerals indicating scale degrees.\n- "
            "Traditional Notation (I, ii, iii...)\n   This can be used with 7-degree scales only. "
            "\n   Uppercase means major or augmented triad,\n   lowercase means minor or "
            "diminished triads.\n");
        naming->fOnAction = [this](UIUniversalControllerT<int>* changed, ui_action)
        { ChordNamingChosen(changed->GetValue()); };
        panel->AddChild(new UILabelGroup("Chord naming:", w, naming));
    }

    // Chord rules: the menu of rule sets, the lock and, below the composition, the override box.
    const bool ownRules = !fragment->ruleSetName.IsEmpty();
    StructureRulesControls rules;
    rules.menu =
        new UIMenuField("", "Select", 0, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    rules.menu->SetName("chord rules menu");
    rules.menu->SetSizeLimits(10, 600, 10, 50, -2, 0);
    rules.menu->SetHelpText(
        "Select rules for chord suggestions and chord progressions.\nMake sure the rules match the scale.");
    rules.lock = new UIButton("Lock", static_cast<const PMessage*>(nullptr), nullptr);
    rules.lock->SetName("chord rules lock");
    // The icon is 0.8 of the line height, rounded by adding a half before the cast: a height of 19
    // gives 15.2 and so 15. The button is a square of the line height, and a corner radius of half
    // of that makes it round.
    rules.lock->SetupAsIconButton(
        FourCC("lock"), FourCC("lock"), false,
        "[b]Chord Rule Lock[/b]\nWhen unlocked, the chord rules will be automatically "
        "set based on the scale.\n(For major and minor scales only)",
        static_cast<int>(0.8f * h + 0.5f), 0.8f, 0xA00000, 0xA10000);
    rules.lock->SetSizeLimits(h, h, h, h, 0, 0.5f);
    rules.lock->SetRounded(kBarMenuButtonToken, static_cast<int>(h) / 2, false);
    rules.lock->SetState(fragment->ruleSetOverride ? 1 : 0);
    auto* rulesRow = new UIElement(HORIZONTAL, "chord rules", 0, 0);
    rulesRow->AddChild(rules.lock);
    rulesRow->AddChild(rules.menu);
    rules.caption = new UILabelGroup("Chord rules:", w, rulesRow);
    if (composition)
        panel->AddChild(rules.caption);
    else
    {
        rules.box = new UICheckBox("", static_cast<const PMessage*>(nullptr), nullptr, false);
        rules.box->SetName("chord rules override");
        rules.box->SetState(ownRules ? 1 : 0);
        auto* row = new UIElement(HORIZONTAL, "chord rules row", 0, 0);
        row->AddChild(rules.box);
        row->AddChild(rules.caption);
        panel->AddChild(row);
    }
    // The composition has no ancestor to inherit from, so its rule controls are always usable and
    // it gets no override box. Any other node must have its own rule-set name first.
    const bool rulesEnabled = ownRules || composition;
    rules.menu->SetEnabled(rulesEnabled);
    rules.lock->SetEnabled(rulesEnabled);
    rules.caption->SetEnabled(rulesEnabled);
    // The controls must be published before the next call, because FillRulesMenu works on
    // fRules.menu and not on the local copy. Only the node's own name is marked; an inherited one
    // appears once the override box is switched on.
    fRules = rules;
    FillRulesMenu(fragment->ruleSetName.String());
    // The chosen name travels in the item's message under "rulename". An item without a message
    // passes null, which ChordRuleSetChosen stores as an empty name. The click handlers follow
    // only after the initial states are set, so building the panel does not trigger them.
    rules.menu->SetChoiceCallback(
        [this](UIMenuField*, UIMenuItem* item)
        {
            const char* name = nullptr;
            if (item != nullptr && item->Message() != nullptr)
                name = item->Message()->GetString("rulename", 0);
            ChordRuleSetChosen(name);
        });
    rules.lock->SetClickHandler([this](UIButton* button) { ChordRuleLockChanged(button->GetState() != 0); });
    if (rules.box != nullptr)
        rules.box->SetClickHandler([this](UIButton* button) { ChordRulesOverride(button->GetState() != 0); });

    auto* guitar = new UIButton("['gear'] Edit...", static_cast<const PMessage*>(nullptr), nullptr);
    guitar->SetName("guitar setup");
    guitar->SetupAsSmallTextButton("");
    guitar->SetBehaviour(guitar->Behaviour() | UIB_TOGGLE);
    guitar->SetClickHandler([this](UIButton* button) { OpenBarGuitarSetup(button); });
    panel->AddChild(new UILabelGroup("Guitar setup:", w, guitar));

    if (composition)
    {
        // The exact comparison of floats is sound here, because -2 is a marker that
        // HostTempoChosen writes as the same literal, not a computed tempo. Only the composition
        // has this row, while the host signature below can be chosen for any node.
        auto* hostTempo = noYes(fragment->tempo == -2.0f ? 1 : 0);
        hostTempo->SetName("use host tempo");
        hostTempo->fOnAction = [this](UIUniversalControllerT<unsigned char>* changed, ui_action)
        { HostTempoChosen(changed->GetValue() != 0); };
        panel->AddChild(new UILabelGroup("Use Host Tempo:", w, hostTempo));
    }
    auto* hostSignature = noYes(fragment->signature.IsExternalMarker() ? 1 : 0);
    hostSignature->SetName("use host signature");
    hostSignature->fOnAction = [this](UIUniversalControllerT<unsigned char>* changed, ui_action)
    { HostSignatureChosen(changed->GetValue() != 0); };
    panel->AddChild(new UILabelGroup("Use Host Signature:", w, hostSignature));
    return panel;
}

void UIStructureInspector::FillRulesMenu(const char* marked)
{
    // The handlers call this without checking whether the panel is still there, so a missing menu
    // is simply skipped. The label is updated last because the field shows the marked item, which
    // the refill may have changed.
    if (fRules.menu == nullptr) return;
    PMessage item(FourCC("rul2"));
    PrepareRuleSetMenu(fRules.menu->GetPopUp(), GetChordProgressionRuleDB(), item,
                       marked != nullptr ? marked : "", true);
    fRules.menu->UpdateLabel();
}

void UIStructureInspector::OpenBarGuitarSetup(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    // The editor works on a copy that replaces the program-wide setup at each change, so the fingering
    // search running meanwhile never reads half a change.
    auto edited = std::make_shared<guitar_setup>(CopyGlobalGuitarSetup());
    // The editor gets a plain pointer to the copy, and the callback's shared pointer is what keeps
    // that copy alive after this method returns. Taking it out of the capture would leave the
    // editor with a dangling pointer.
    UIElement* editor = UIGuitarChordView::PrepareGuitarSetupEditor(
        edited.get(), true,
        [edited, window](bool tuningOrCapo)
        {
            SetGlobalGuitarSetup(*edited);
            // A new tuning or capo, or the setup's own updateAllChords flag, sends the change
            // through the updater for all chords. Without such a need, or with no updater
            // installed, repainting the window is enough.
            if ((tuningOrCapo || edited->updateAllChords) && UIGuitarChordView::AllChordsUpdater())
                UIGuitarChordView::AllChordsUpdater()();
            else
                window->RedrawAll();
        });
    const PRect frame = button->GetFrame();
    // The pop-up opens from a point at the middle of the button's right edge. Here halves are
    // rounded up: a top of 10 and a bottom of 31 give 20.5 and then 21.
    const float middle = std::round((frame.top + frame.bottom) / 2);
    const layer_id layer = window->OpenPopUpLayer(
        PRect(std::round(frame.right), middle, std::round(frame.right), middle), 0, editor, false);
    if (layer != 0) window->SetLayerOpener(layer, button);
}

// ---- the panel's handlers

void UIStructureInspector::TitleChanged(const char* text)
{
    Song* song = LockSong();
    if (song == nullptr) return;
    const char* title = text != nullptr ? text : "";
    song->SetName(title);
    // The title lives in two places: the panel's field reads the song's name, while the panel's
    // heading reads the root's. Both are written under one lock so that they cannot drift apart.
    if (SongFragment* root = song->GetRootFragment()) root->name.SetTo(title);
    UnlockSong(song);
    ShowFragment(nullptr);
}

void UIStructureInspector::ComposerChanged(const char* text)
{
    Song* song = LockSong();
    if (song == nullptr) return;
    song->composer.SetTo(text != nullptr ? text : "");
    // The copy is taken while the song is still locked, so the editor's options can be updated
    // after the unlock without reading the song again.
    const PString composer = song->composer;
    UnlockSong(song);
    if (fEditor != nullptr) fEditor->Options().lastComposer.SetTo(composer.String());
}

void UIStructureInspector::ChordNamingChosen(int32_t naming)
{
    Song* song = LockSong();
    if (song == nullptr) return;
    SongFragment* root = song->GetRootFragment();
    if (root == nullptr)
    {
        UnlockSong(song);
        return;
    }
    // A composition that never chose a naming names its chords by their notes.
    const int32_t before = root->chordNaming < 0 ? 0 : root->chordNaming;
    PString problem;
    if (before == 0 && naming >= 1)
    {
        // The chords are re-expressed as degrees under the new naming; those outside their scale are only
        // reported.
        root->chordNaming = naming;
        song->CheckChordsFitScale(root, problem);
    }
    else if (naming == 0 && before >= 1)
        song->RefreshChords(root);
    // In the refresh case the root still holds the old naming while RefreshChords runs, and the
    // new one is stored only here. Moving this line above the branches would change what that call
    // sees.
    root->chordNaming = naming;
    InvalidateAndSilence(song);
    UnlockSong(song);
    if (!problem.IsEmpty())
        if (UIWindowBase* window = EditorWindow())
            window->ShowFeedbackMessage(kBarWarningToken, 0, 0, problem.String(), 0, 0, nullptr, 0, 0, true);
    // This is written on every change, so an empty text replaces the previous message when all
    // went well.
    lastBarFeedback = problem.String();
    BroadcastStructure(fInspected, true);
}

void UIStructureInspector::ChordRulesOverride(bool on)
{
    SongFragment* fragment = InspectedOrRoot();
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    if (on)
    {
        // The node's own name is normally empty at this point, so the walk finds the nearest
        // ancestor's rules and the node starts out with a copy of them. When no ancestor names
        // any, the name stays empty.
        const PString inherited = RulesInForce(fragment);
        if (!inherited.IsEmpty()) fragment->ruleSetName = inherited;
        FillRulesMenu(inherited.String());
        SetButtonState(fRules.lock, fragment->ruleSetOverride);
    }
    else
    {
        // The empty name is itself the sign for inheriting: RulesInForce then passes over this
        // node, and the panel shows its box as off at the next opening.
        fragment->ruleSetName.SetTo("");
        // The lock only looks open: the node's flag is kept for when it overrides again.
        SetButtonState(fRules.lock, false);
    }
    SetElementEnabled(fRules.menu, on);
    SetElementEnabled(fRules.caption, on);
    SetElementEnabled(fRules.lock, on);
    song->InvalidateTracks(0, Song::kWholeSongEnd, true);
    UnlockSong(song);
    Record("Chord rules overridden");
    BroadcastData(fragment);
}

void UIStructureInspector::ChordRuleSetChosen(const char* name)
{
    SongFragment* fragment = InspectedOrRoot();
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    fragment->ruleSetName.SetTo(name != nullptr ? name : "");
    SongFragment* root = song->GetRootFragment();
    // The adaptation may replace the name just stored with one that suits the scale. The menu is
    // filled again only in that case, as otherwise it already shows what was picked.
    const bool adapted = root != nullptr && root->AdaptRuleSetToScale(fragment);
    UnlockSong(song);
    if (adapted) FillRulesMenu(fragment->ruleSetName.String());
    Broadcast("FragmentDataChanged", nullptr, fragment, 0, nullptr, true);
}

void UIStructureInspector::ChordRuleLockChanged(bool locked)
{
    SongFragment* fragment = InspectedOrRoot();
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    fragment->ruleSetOverride = locked;
    SongFragment* root = song->GetRootFragment();
    // Opening the lock can change the rule set at once, without waiting for the next change of
    // scale. The broadcast therefore carries whether that happened, where choosing a rule set
    // passes a fixed true.
    const bool adapted = root != nullptr && root->AdaptRuleSetToScale(fragment);
    UnlockSong(song);
    if (adapted) FillRulesMenu(fragment->ruleSetName.String());
    Broadcast("FragmentDataChanged", nullptr, fragment, 0, nullptr, adapted);
}

void UIStructureInspector::HostTempoChosen(bool on)
{
    Song* song = LockSong();
    if (song == nullptr) return;
    SongFragment* root = song->GetRootFragment();
    if (root == nullptr)
    {
        UnlockSong(song);
        return;
    }
    char text[64];
    if (on)
    {
        // Two negative values serve as markers: -2 means that the host leads, and -1 that a node
        // has no tempo of its own. The panel's "Use Host Tempo" row tests for the first.
        root->tempo = -2.0f;
        // The host's tempo rules everywhere: the parts' and lines' own tempi go, and do not come back.
        for (int i = 0; i < root->CountChildren(); ++i)
            root->ChildAt(i)->ForEach([](SongFragment* node) { node->tempo = -1.0f; });
        if (fTempoControl != nullptr)
        {
            fTempoControl->SetTempo(external_time::TempoOrDefault());
            SetElementEnabled(fTempoControl, false);
            fTempoControl->usesHostTempo = true;
        }
        std::snprintf(text, sizeof text, "Tempo set to HOST");
    }
    else
    {
        // What the host plays now becomes the composition's own tempo.
        root->tempo = -1.0f;
        const float tempo = StructureTempoInForce(root, nullptr);
        root->tempo = tempo;
        if (fTempoControl != nullptr)
        {
            fTempoControl->SetTempo(tempo);
            SetElementEnabled(fTempoControl, true);
            fTempoControl->usesHostTempo = false;
        }
        const locale_free::NumericScope numbers; // the history's label reads the same in every locale
        std::snprintf(text, sizeof text, "Tempo set to %.2f", tempo);
    }
    // The positions are marked before the tempo map is invalidated and the structure updated, all
    // under the same lock. The SeekToMark at the end is the other half of this step and runs only
    // after the unlock.
    MarkPositions(song);
    song->InvalidateTempoMap();
    song->UpdateStructure();
    UnlockSong(song);
    Record(text);
    BroadcastData(root);
    RTSongRendererHandler* hub = fEditor != nullptr ? fEditor->GetHub() : nullptr;
    if (RTSongRenderer* renderer = hub != nullptr ? hub->GetRenderer(0) : nullptr) renderer->SeekToMark();
}

void UIStructureInspector::HostSignatureChosen(bool on)
{
    SongFragment* fragment = InspectedOrRoot();
    if (fragment == nullptr) return;
    Song* song = LockSong();
    if (song == nullptr) return;
    char text[64];
    if (on)
    {
        fragment->signature = TimeSignature::ExternalMarker();
        if (fSignatureControl != nullptr)
        {
            // The control shows the limited form of the host's signature, while the node stores
            // only the marker. A host at 7/32 thus appears as 7/4 in the bar without that value
            // entering the song.
            fSignatureControl->SetSignature(HostSignatureShown(), false);
            SetElementEnabled(fSignatureControl, false);
            fSignatureControl->usesHostSignature = true;
        }
        std::snprintf(text, sizeof text, "Signature set to HOST");
    }
    else
    {
        // Following the host, the signature in force here is what the host reports now: it is kept.
        const TimeSignature kept = StructureSignatureInForce(fragment, nullptr);
        fragment->signature = kept;
        if (fSignatureControl != nullptr)
        {
            fSignatureControl->SetSignature(kept, false);
            SetElementEnabled(fSignatureControl, true);
            fSignatureControl->usesHostSignature = false;
        }
        if (kept.IsValid())
            std::snprintf(text, sizeof text, "Signature set to %d/%d", kept.numerator, kept.denominator);
        else
            std::snprintf(text, sizeof text, "Signature set to -/-");
    }
    song->InvalidateTempoMap();
    UnlockSong(song);
    Record(text);
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    (bus != nullptr ? bus : static_cast<Context*>(this))
        ->Broadcast("SongStructureChanged", nullptr, fragment, 0, nullptr, true);
}
