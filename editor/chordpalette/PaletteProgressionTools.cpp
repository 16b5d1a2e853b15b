// The progression editor's tools: generation from the chord rules and the assistant's progression.
#include "ai/AIChordRules.h"
#include "ai/AIOptionLists.h"
#include "editor/AIProgressionTarget.h"
#include "editor/EditorAIState.h"
#include "editor/GenreMenu.h"
#include "editor/TESKEditor.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteAIOptions.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "library/DatabaseRecord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
constexpr const char* kUnspecified = "Unspecified";

// Gives the message for a failed generation result, or null for a code without one. The error flag
// starts out true and is lowered for the two cases where the rules merely do not know a
// neighbouring chord, so those are shown as information.
const char* PaletteGenerationText(int code, bool* error)
{
    *error = true;
    switch (code)
    {
    case rule_result::kNoFollowerOfPrevious:
        *error = false;
        return "Could not continue progression from previous chord.\nChord not found in rule set.";
    case rule_result::kNoStartRule:
        return "Rule did not provide starting chord.\nSolution: fix the rule.";
    case rule_result::kNextChordUnreachable:
        *error = false;
        return "Could not connect progression to next chord.\nChord not found in rule set.";
    case rule_result::kUnassignedOrMissing:
        return "Rule includes invalid or unassigned ('?') chords.\nSolution: fix the rule.";
    default:
        return nullptr;
    }
}

// A menu of the assistant's list; Unspecified stands for the empty text.
UIMenuField* PaletteAIChoiceField(const TArray<const char*>& names, PString& value, bool byPrefix,
                                  uint32_t style, const char* help)
{
    auto* popUp = new UIPopUp();
    UIMenuItem* marked = nullptr;
    for (const char* name : names)
    {
        UIMenuItem* item = popUp->AddItem(new UIMenuItem(name, PValue::String(name)));
        // The first match stays marked; an empty value matches nothing and falls through to the
        // first item below.
        if (marked != nullptr || value.IsEmpty()) continue;
        const size_t length = std::strlen(value.String());
        // By prefix, only the length of the stored value is compared: a stored "Rich" would mark
        // "Rich (many extensions)".
        if (byPrefix ? std::strncmp(name, value.String(), length) == 0 : value == name) marked = item;
    }
    if (marked == nullptr) marked = popUp->ItemAt(0);
    UIMenuItem::SetMarked(marked, true);
    // The handler keeps a reference to value, so the string has to outlive the menu field.
    auto* field = new UIMenuField("", "", 0, popUp, style,
                                  [&value](UIMenuField*, UIMenuItem* item)
                                  {
                                      if (item == nullptr) return;
                                      PaletteAIStoreChoice(value, item->Label().String());
                                  });
    field->SetHelpText(help);
    field->UpdateLabel();
    return field;
}
} // namespace

void PaletteAIStoreChoice(PString& value, const char* label)
{
    value.SetTo(label == nullptr || std::strcmp(label, kUnspecified) == 0 ? "" : label);
}

// Builds the option form straight on the caller's variables: a mood, complexity or explanation
// choice is written the moment it is made, with no step that collects the values at the end. The
// handlers hold these three by reference, so they must live as long as the form.
UIElement* PrepareProgressionOptionsForAIRules(Scale&, PString& genre, PString& mood, PString& complexity,
                                               uint8_t& explain)
{
    auto* group = new UIElement(VERTICAL, "aioptions", 0, 0);
    UIElement* hiddenField = nullptr;
    group->AddChild(CreateGenreMenu(hiddenField, genre));
    if (hiddenField != nullptr) hiddenField->Hide();
    group->AddChild(new UILabelGroup(
        "Mood:", -1,
        PaletteAIChoiceField(
            GetAIMoods(), mood, false, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
            "Select mood (optional).\nThis will help with finding scales, chords and progressions.")));
    group->AddChild(new UILabelGroup(
        "Complexity:", -1,
        PaletteAIChoiceField(GetAIComplexities(), complexity, true,
                             UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED | UIMF_CUT_AT_PARENTHESIS,
                             "Select harmonic complexity (optional).\nThis will help with finding chords and "
                             "progressions.")));
    auto* check = new UICheckBox("Display explanation", uint32_t(0), nullptr, false);
    check->SetState(explain != 0 ? 1 : 0);
    check->SetClickHandler([&explain](UIButton* box) { explain = box->GetState() != 0 ? 1 : 0; });
    group->AddChild(check);
    return group;
}

// ---- generation

int32_t ChordPaletteContext::GenerateProgression(bool primary)
{
    // A primary run with no rule set chosen yet borrows the name stored in the song's root
    // fragment, and keeps it in lastRuleSet for later runs.
    if (primary && lastRuleSet.IsEmpty() && fEditor != nullptr)
        if (Song* song = fEditor->GetSong(); song != nullptr && song->GetRootFragment() != nullptr)
            lastRuleSet = song->GetRootFragment()->ruleSetName;
    std::unique_ptr<ChordProgressionRule> rules;
    if (ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
        library != nullptr && !lastRuleSet.IsEmpty())
    {
        // The rule is copied while the library is locked, so the generation below works on its own
        // copy and needs neither the lock nor the record.
        PAutoLock lock(library->GetLock());
        if (DatabaseRecord* record = library->FindRecord(lastRuleSet.String(), "");
            record != nullptr && record->payload != nullptr)
            rules = std::make_unique<ChordProgressionRule>(
                *static_cast<const ChordProgressionRule*>(record->payload));
    }
    // Leaves before the chords are touched: the old progression stays and a running preview plays
    // on.
    if (!rules)
    {
        ShowProgressionMessage("Could not find rule set.", true);
        return kGenerateNoRuleSet;
    }
    StopProgressionPreview();
    ChordProgression generated;
    // At least one chord is asked for, and lastAllowReturn goes in inverted: 0 becomes 1.0, any
    // other value 0.0.
    const int result = rules->GenerateProgression(generated, std::max(lastChordCount, 1), true,
                                                  lastAllowReturn == 0 ? 1.0f : 0.0f, lastChordDiversity,
                                                  nullptr, nullptr, 0);
    bool error = false;
    // A negative result is reported but does not stop the run: whatever chords were generated are
    // still loaded, and the code goes back to the caller.
    if (result < 0)
        if (const char* text = PaletteGenerationText(result, &error)) ShowProgressionMessage(text, error);
    if (lastBorrowedChordCount > 0)
        generated.AddBorrowedChords(lastBorrowedChordCount, lastBorrowedChordDegrees, &currentScale);
    // The new chords keep the lengths of the ones they replace.
    ChordProgression replaced;
    // The order matters: replaced first takes over the current chords, so that the second copy
    // finds their lengths to keep.
    replaced.CopyFrom(&fProgression.Chords(), false);
    replaced.CopyFrom(&generated, true);
    if (namingScheme == PaletteProgressionEdit::kLetters) replaced.ResolveScaleDegrees(&currentScale);
    // Load also resets selection, insertion point and toggles, whose indices belonged to the old
    // chords.
    fProgression.Load(&replaced);
    SetChordTarget(kTargetProgression);
    return result;
}

// The text is remembered and handed to onStatus even without a window; only the visible feedback
// needs one.
void ChordPaletteContext::ShowProgressionMessage(const char* text, bool error)
{
    lastProgressionMessage.SetTo(text);
    if (onStatus) onStatus(text);
    if (fWindow == nullptr) return;
    if (error)
        UIWindowBase::ShowErrorFeedback(fWindow, text);
    else
        UIWindowBase::ShowInfoFeedback(fWindow, text, nullptr, true);
}

// ---- the assistant

void ChordPaletteContext::OpenAIProgressionOptions(UIButton* button)
{
    if (fWindow == nullptr) return;
    UIElement* content =
        PrepareProgressionOptionsForAIRules(currentScale, aiGenre, aiMood, aiComplexity, aiExplainRules);
    UIButton* anchor = button;
    fWindow->OpenStandardModalLayer2(content, "Create progression by AI", 3, 0,
                                     [this, anchor]
                                     {
                                         // After the layer's own click: the request rebuilds the panel.
                                         fWindow->PostLambda(
                                             [this, anchor](PMessage*, void*)
                                             {
                                                 RequestAIProgression(anchor);
                                                 return true;
                                             });
                                     });
}

bool ChordPaletteContext::RequestAIProgression(UIButton* button)
{
    // One request at a time: fAIRequest stays set until the answer is taken or the request is
    // cancelled.
    if (fEditor == nullptr || fAIRequest) return false;
    auto target = std::make_shared<AIProgressionTarget>();
    target->scale = currentScale;
    // Set before the request goes out, because TakeAIProgression accepts an answer only if its
    // target is the one held here.
    fAIRequest = target;
    if (button != nullptr) fEditor->AI().AIStartWaiting(button);
    fEditor->AI().AISuggestChords(target, aiGenre.String(), aiMood.String(), aiComplexity.String(),
                                  aiExplainRules != 0,
                                  // On the editor's window thread: the palette's pages are its own window's.
                                  [this, target, button] { PostAIResult(target, button); });
    return true;
}

// Moves the answer over to the palette window's thread. The lambda holds a shared pointer of its
// own, so the target stays alive until it runs, even if the request is cancelled in between.
// Without a running window the answer is taken directly on the calling thread.
void ChordPaletteContext::PostAIResult(std::shared_ptr<AIProgressionTarget> target, UIButton* button)
{
    if (fWindow != nullptr && fWindow->IsRunning())
    {
        fWindow->PostLambda(
            [this, target, button](PMessage*, void*)
            {
                TakeAIProgression(*target, button);
                return true;
            });
        return;
    }
    TakeAIProgression(*target, button);
}

void ChordPaletteContext::TakeAIProgression(AIProgressionTarget& target, UIButton* button)
{
    // A cancelled request (the window was hidden) has let go of its target.
    if (fAIRequest.get() != &target) return;
    // Released right after the check, so a new request is possible whatever the answer holds; the
    // caller's shared pointer keeps target valid for the rest.
    fAIRequest.reset();
    // The panel may have been rebuilt meanwhile: only the button it shows now is touched.
    if (button != fAIButton) button = nullptr;
    if (fEditor != nullptr && button != nullptr) fEditor->AI().AIStopWaiting(button);
    // Only chords the library can name, and no more than a row holds.
    ChordProgression taken;
    for (BasicChord* chord : target.progression.chords)
    {
        // Counts the chords taken, not those looked at, so a skipped chord does not use up a
        // place.
        if (taken.CountChords() >= kMaxAIProgressionChords) break;
        if (chord == nullptr || chord->intervals.Count() == 0 || chord->name.IsEmpty()) continue;
        taken.InsertChord(*chord, -1);
    }
    // An empty answer leaves the present progression and preview as they are, and its explanation
    // is not shown.
    if (taken.CountChords() == 0)
    {
        ShowProgressionMessage("The assistant did not suggest any chords.", true);
        return;
    }
    if (namingScheme == PaletteProgressionEdit::kLetters) taken.ResolveScaleDegrees(&currentScale);
    StopProgressionPreview();
    fProgression.Load(&taken);
    SetChordTarget(kTargetProgression);
    if (!target.explanation.IsEmpty())
    {
        lastAIExplanation = ExplanationBubbleMarkup(target.explanation);
        if (fWindow != nullptr && button != nullptr)
        {
            // The bubble points at the middle of the button's lower edge: left 100 and right 140
            // give x = 120.
            const PRect frame = button->GetFrame();
            fWindow->ShowFeedbackBubble(PPoint((frame.left + frame.right) / 2, frame.bottom), 1,
                                        lastAIExplanation, 3, true, 0);
        }
    }
}

void ChordPaletteContext::CancelAIProgression()
{
    if (!fAIRequest) return;
    // The target is dropped first, so an answer already on its way fails the identity check in
    // TakeAIProgression.
    fAIRequest.reset();
    if (fEditor != nullptr) fEditor->AI().CancelAIRequest();
}

// ---- shortcuts

void ChordPaletteContext::HandleShortcut(PMessage& message)
{
    switch (message.what)
    {
    case FourCC("PRge"):
        GenerateProgression(true);
        break;
    case FourCC("PRpr"):
        ToggleProgressionPreview();
        break;
    case FourCC("PRgp"):
        // GenerateProgression has stopped any preview, so the toggle starts one; the check keeps
        // it from stopping one instead. A rule that could not be followed to the end still leads
        // on to playback, while a missing rule set plays nothing.
        if (GenerateProgression(true) != kGenerateNoRuleSet && !IsProgressionPreviewPlaying())
            ToggleProgressionPreview();
        break;
    case FourCC("Clo!"):
    {
        PMessage close(FourCC("Clo!"));
        PostToWindow(&close);
        break;
    }
    default:
        break;
    }
}
