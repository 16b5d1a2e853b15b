// The dialog that feeds the chords of a progression into a rule set of the library.
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/rules/RuleSetSaving.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "library/DatabaseRecord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

namespace
{
constexpr int64_t kBubbleTime = 2000000;
// The menu items only carry the name: the choice callback reads it.
constexpr uint32_t kAddTargetCode = 0x40404040;

// The intervals are checked besides the name because a scale can be named and still hold no notes.
bool UsableScale(const Scale& scale)
{
    return !scale.name.IsEmpty() && scale.intervals.Count() > 0 && scale.valid != 0;
}
} // namespace

// One value for the whole process: the check box sets it, the next dialog starts from it, and
// AddProgressionToChosenSet reads it when the chords are added.
int32_t& ProgressionRulesEditorContext::AdjustWeights()
{
    static int32_t adjust = 0;
    return adjust;
}

// Prepares the dialog only; the rule set is changed later, in AddProgressionToChosenSet, from the
// progression, target and scale kept in the page's fields.
void ProgressionRulesEditorContext::AddChordProgressionToRule(const ChordProgression* progression,
                                                              UIWindowBase* window, PPoint where, int)
{
    if (progression == nullptr) return;
    if (progression->CountChords() < 2)
    {
        if (window != nullptr)
        {
            if (showError)
                showError("Less than 2 chords? Cannot add them to the rules.");
            else
                UIWindowBase::ShowErrorFeedback(window, "Less than 2 chords? Cannot add them to the rules.");
        }
        return;
    }
    // A copy, because the dialog is confirmed after this call has returned and the caller's
    // progression may have changed or gone by then.
    fAddProgression.CopyFrom(progression, false);
    // The first chord decides for the whole progression; it exists, as fewer than two chords were
    // turned away above. Chords in degree mode get no scale row.
    const bool degrees = fAddProgression.GetChord(0)->degreeMode != 0;
    Song* song = fEditor != nullptr ? fEditor->GetSong() : nullptr;
    const SongFragment* top = song != nullptr ? song->GetRootFragment() : nullptr;

    auto* group = new UIElement(VERTICAL, "addtorules", 0, 0);
    auto* menu = new UIMenuField("Rule set:", "Select", -1, new UIPopUp(),
                                 UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    menu->SetName("ruleset");
    menu->SetSizeLimits(10, 300, 10, 64000, -2, 0);
    menu->SetHelpText("Select the chord progression rules to add the chords to.");
    // An earlier choice wins. Otherwise the set shown in the editor is proposed, then the one
    // named by the song's root fragment, and without either the target stays empty.
    if (fAddTarget.IsEmpty())
        fAddTarget = fShownSet != nullptr ? fShownSet->name : top != nullptr ? top->ruleSetName : PString();
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    PMessage item(kAddTargetCode);
    const bool marked = PrepareRuleSetMenu(menu->GetPopUp(), library, item, fAddTarget.String(), true);
    // When the target is not in the menu, say because its set was renamed, the first entry is
    // marked and becomes the target too, so that the label and the set that gets the chords agree.
    if (UIMenuItem* first = menu->GetPopUp()->ItemAt(0); !marked && first != nullptr)
    {
        fAddTarget = PString(first->Message()->GetString("rulename"));
        first->SetMarked(true);
    }
    menu->SetChoiceCallback(
        [this](UIMenuField*, UIMenuItem* chosen)
        {
            const char* name = chosen != nullptr && chosen->Message() != nullptr
                                   ? chosen->Message()->GetString("rulename")
                                   : nullptr;
            // An entry without a name empties the target, and AddProgressionToChosenSet then adds
            // nothing.
            fAddTarget = PString(name != nullptr ? name : "");
        });
    menu->UpdateLabel();
    group->AddChild(menu);

    if (!degrees)
    {
        // A scale picked in an earlier dialog is kept; the song's scale steps in only while there
        // is no usable one.
        if (!UsableScale(fAddScale) && top != nullptr) fAddScale = top->scale;
        auto* scale = new UIScaleController2(0, 0);
        scale->SetName("scale");
        scale->SetScale(fAddScale);
        scale->SetHelpText("Current scale");
        scale->SetChangeHandler([this](UIScaleController2* changed) { fAddScale = changed->GetScale(); });
        group->AddChild(new UILabelGroup("Scale:", scale, -1));
    }

    auto* adjust =
        new UIButton("Adjust weights", [](UIButton* box) { AdjustWeights() = box->GetState() != 0 ? 1 : 0; });
    adjust->SetName("adjust");
    adjust->SetStyle(button_style::kCheckBox);
    adjust->SetBehaviour(adjust->Behaviour() | UIB_TOGGLE);
    adjust->SetSizeLimits(0, 64000, 0, 64000, -2, 0);
    adjust->AddFlags(UI_ADJUST_MAXIMUM_WIDTH | UI_ADJUST_MAXIMUM_HEIGHT);
    adjust->SetState(AdjustWeights());
    adjust->SetHelpText("You can increase the weights for the added chords (optional).");
    group->AddChild(adjust);

    // Without a window the content is thrown away, but the copied progression, the target and the
    // scale stay set, so AddProgressionToChosenSet can still be called directly.
    if (window == nullptr)
    {
        delete group;
        return;
    }
    fAddWindow = window;
    fAddLayer = window->OpenStandardModalLayer(PRect(where.x, where.y, where.x, where.y), 0, group,
                                               "Add chords to chord rules", 3, 0,
                                               [this, where] { AddProgressionToChosenSet(where); });
}

// fAddLayer keeps its number after the dialog closes, so the window is asked whether the layer
// still exists before its element is fetched.
UIElement* ProgressionRulesEditorContext::AddDialog() const
{
    if (fAddWindow == nullptr || fAddLayer == 0 || !fAddWindow->HasLayer(fAddLayer)) return nullptr;
    return fAddWindow->GetLayerElement(fAddLayer, nullptr, nullptr);
}

bool ProgressionRulesEditorContext::AddProgressionToChosenSet(PPoint where)
{
    UIWindowBase* window = Window();
    // showBubble, when set, replaces the window's bubble. With neither, the message is dropped and
    // only the return value tells the outcome.
    auto bubble = [&](const PString& text, int kind)
    {
        if (showBubble)
            showBubble(text.String(), kind);
        else if (window != nullptr)
            window->ShowFeedbackBubble(where, 0, text, kind, true, kBubbleTime);
    };
    if (fAddProgression.CountChords() == 0)
    {
        bubble(PString("No chords to add!"), 1);
        return false;
    }
    // The set is looked up by name now rather than remembered as a pointer, since it may have been
    // removed while the dialog was open. In that case false is returned without a bubble.
    ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
    DatabaseRecord* record =
        library != nullptr && !fAddTarget.IsEmpty() ? library->FindRecord(fAddTarget.String()) : nullptr;
    auto* set = record != nullptr ? static_cast<ChordProgressionRule*>(record->payload) : nullptr;
    if (set == nullptr) return false;
    set->AddProgression(fAddProgression, fAddScale, AdjustWeights() != 0);
    // Marked before the save is requested, because a save writes only the sets marked as changed.
    library->MarkRuleSetChanged(set);
    SaveRuleSetChangesSoon(window);
    // Shown again only if it is the set on display, so adding to another one does not switch the
    // editor away from the current set.
    if (set == fShownSet) ShowRuleSet(set);
    bubble(PString::Format("Chords added to %s", set->name.String()), 0);
    return true;
}
