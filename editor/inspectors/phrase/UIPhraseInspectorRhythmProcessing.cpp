// "Apply rhythm processing...": a panel of its own beside the phrase inspector with the non-destructive
// rhythm options (the groove settings) of the edited copy. Each control writes the copy's groove settings
// and regenerates the copy; applying the copy carries them into the composition.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PRandom.h"
#include "model/phrase/GrooveOffsetDescriptors.h"
#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/NoteTransformDescriptors.h"
#include "ui/controls/OptionDescriptorSpec.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
// Builds a panel of controls over one phrase's groove settings and keeps it in step with that
// phrase. A command opens the panel, which is created once and reused, while its contents are
// rebuilt on each opening and after a reset. The controls are bound by reference to the settings
// of the edited copy, and their handlers regenerate that copy after a change. The two mode
// controls also adjust the ranges of the length and rest sliders, which the inspector remembers
// between calls. A reset travels as a message, replaces the settings with defaults, regenerates
// and then rebuilds the view.
constexpr uint32_t kProcessingReset = FourCC("RPrs");
constexpr int kProcessingShowFlags = 73;

// Searches depth first, testing the element itself before its children in order, and returns the
// first slider found. The result is null when the tree holds none, so callers must be ready for
// that.
UISliderControl2* ProcessingSliderIn(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* slider = dynamic_cast<UISliderControl2*>(element)) return slider;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UISliderControl2* found = ProcessingSliderIn(element->ChildAt(i))) return found;
    return nullptr;
}

// The row starts without a parent; the caller has to add it to the view once it is filled.
UIElement* ProcessingRow(const char* name)
{
    auto* row = new UIElement(HORIZONTAL, name, 0, 0);
    row->SetSpacing(PFontManager::ScaleSize(0.5f));
    return row;
}

// The 32-bit duration sets are edited as the int the bit rows bind.
int& ProcessingMask(uint32_t& mask)
{
    // No copy is made: the signed and unsigned forms of one integer type may refer to the same
    // storage, so a write through the result changes the mask itself, top bit included.
    return reinterpret_cast<int&>(mask);
}

// The length and rest value sliders for their modes: "Set" ranges, or signed changes of up to half a bar;
// a value outside the new range is clamped.
void ConfigureGrooveValueSliders(GrooveSettings& g, UISliderControl2* length, UISliderControl2* rest)
{
    // Mode 0 sets an absolute length, any other mode changes the existing one. The captions give
    // the scale: 32 is 1/32 and 1024 is 4/4, so 512 is half a bar.
    const bool setLength = g.length_mode == 0;
    // The stored value is clamped even when there is no slider. Going from "Set" to a change mode
    // turns 1024 into 512; going back with -100 gives 32, since a set length cannot be zero or
    // negative.
    g.length_value = setLength ? std::clamp(g.length_value, 32, 1024) : std::clamp(g.length_value, -512, 512);
    if (length != nullptr)
    {
        // The range is changed before the value is written, so the value passed below already lies
        // inside it.
        length->SetRange(setLength ? 32 : -512, setLength ? 1024 : 512);
        length->SetCaptions(setLength ? "1/32" : "-2/4", setLength ? "4/4" : "+2/4");
        length->SetHelpText(setLength ? "Set note lengths."
                                      : "Change the note lengths by the specified amount.");
        length->SetValue(static_cast<float>(g.length_value));
    }
    const bool setRest = g.rest_mode == 0;
    // Unlike a length, a set rest may be 0, meaning no gap. The upper limit is 512 in both modes,
    // so switching modes alters only negative values: -200 becomes 0 in "Set" mode.
    g.rest_value = setRest ? std::clamp(g.rest_value, 0, 512) : std::clamp(g.rest_value, -512, 512);
    if (rest != nullptr)
    {
        rest->SetRange(setRest ? 0 : -512, 512);
        rest->SetCaptions(setRest ? "0" : "-2/4", setRest ? "2/4" : "+2/4");
        rest->SetHelpText(setRest ? "Set rests between notes." : "Change the rests by the specified amount.");
        rest->SetValue(static_cast<float>(g.rest_value));
    }
}
} // namespace

void UIPhraseInspector::OpenRhythmProcessing()
{
    // The inspector and its view are made on the first opening only; later openings reuse them and
    // go straight to the rebuild.
    if (fRhythmInspector == nullptr)
    {
        // A child context: the phrase inspector's release of its children deletes it.
        fRhythmInspector = new UIInspector(this, "RhythmInspector", kind);
        fRhythmInspector->title = "Phrase ▶ Rhythm Processing";
        fRhythmProcessingView = new UIElement(VERTICAL, "rhythm_processing", 0, 0);
        fRhythmProcessingView->SetMargins(1, 1, 1, 1);
        fRhythmInspector->AddViewButton(nullptr, kPropertiesKind, 0, fRhythmProcessingView);
    }
    // Runs on every opening, because the edited phrase may be a different one from last time and
    // the old controls would still refer to the earlier settings.
    RebuildRhythmProcessingView();
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    // Without an editor window the panel stays built but is not shown.
    if (window == nullptr) return;
    PPoint at(1, 0);
    if (displayer.root != nullptr)
    {
        const PRect frame = displayer.root->GetFrame();
        // The top right corner of the phrase inspector's frame puts the panel beside it; the point
        // (1, 0) serves only when there is no root element to measure.
        at = PPoint(frame.right, frame.top);
    }
    fRhythmInspector->displayer.Go(window, at, kProcessingShowFlags);
}

// The inspector object remains after its panel is closed, so its existence alone does not answer
// the question.
bool UIPhraseInspector::RhythmProcessingOpen() const
{
    return fRhythmInspector != nullptr && fRhythmInspector->displayer.IsOpen();
}

void UIPhraseInspector::RebuildRhythmProcessingView()
{
    if (fRhythmProcessingView == nullptr) return;
    // The window is null while the view is not attached to one, as on the first opening; the
    // rebuild then goes on without a lock.
    UIWindowBase* window = dynamic_cast<UIWindowBase*>(fRhythmProcessingView->Window());
    // The result is kept because only a lock that was obtained may be released. Each return below
    // this point has to unlock first.
    const bool locked = window != nullptr && window->LockWindow();
    fRhythmProcessingView->RemoveAllChildren(false, true);
    // Both pointers refer to elements inside the children just removed. They are cleared before
    // the early return, so that a panel left empty keeps no pointer to an old slider.
    fProcessingLengthSlider = nullptr;
    fProcessingRestSlider = nullptr;
    // While the pages are being rebuilt the copy is not on a preview yet.
    PhraseInstance* edited = EditedPhrase() != nullptr ? EditedPhrase() : fRhythmWorkPhrase.get();
    if (edited == nullptr)
    {
        if (locked) window->UnlockWindow();
        return;
    }
    // The reference outlives this method inside the controls and handlers made below. They write
    // straight into this settings object, so the view must be rebuilt whenever another object
    // takes its place.
    GrooveSettings& g = edited->definition.groove.Edit();
    const auto apply = [this] { RegenerateEditedPhrase(fGeneratorEdit, false, false); };
    // Makes a button that draws a new seed and regenerates, leaving the amounts alone. The handler
    // captures the seed in the settings, not the parameter's name, so it still refers to the right
    // field after this lambda has returned.
    const auto dice = [this](RandomState& seed, const UIspec& spec)
    {
        return CreateUIElementFor(spec,
                                  [this, &seed](UIElement*)
                                  {
                                      RandomSeed(&seed);
                                      RegenerateEditedPhrase(fGeneratorEdit, false, false);
                                  });
    };
    // Used by the two mode controls in place of the plain handler. The sliders are read through
    // the inspector when the mode changes, not when the lambda is created, so it works although
    // they are assigned further down. Clamping comes first, so the regeneration uses values valid
    // for the new mode.
    const auto modes = [this, &g]
    {
        ConfigureGrooveValueSliders(g, fProcessingLengthSlider, fProcessingRestSlider);
        RegenerateEditedPhrase(fGeneratorEdit, false, false);
    };
    UIElement* view = fRhythmProcessingView;

    UIElement* offsets = ProcessingRow("processing_offsets");
    offsets->AddChild(CreateUIElementFor(g.offset_amount, offsetNotesSpec(), apply));
    offsets->AddChild(dice(g.offset_random, offsetNotesSeedSpec()));
    offsets->AddChild(CreateUIElementFor(g.offset_max, offsetAmountSpec(), apply));
    offsets->AddChild(CreateUIElementFor(g.offset_direction, offsetDirectionSpec(), apply));
    offsets->AddChild(CreateUIElementFor(g.offset_snap, offsetSnapSpec(), apply));
    view->AddChild(offsets);
    UIElement* options = ProcessingRow("processing_options");
    options->AddChild(CreateUIElementFor(g.shift_mode, noteStartModeLabelSpec(), apply));
    options->AddChild(CreateUIElementFor(g.keep_pre_rest, keepPreNoteRestSpec(), apply));
    options->AddChild(CreateUIElementFor(g.include_first, applyToFirstNoteSpec(), apply));
    view->AddChild(options);

    UIElement* picked = ProcessingRow("processing_durations");
    picked->AddChild(CreateUIElementFor(g.pick_offset_amount, durationOffsetSpec(), apply));
    picked->AddChild(dice(g.pick_offset_random, durationOffsetSeedSpec()));
    // The left and right duration sets are separate masks, each bound in place through the int
    // view.
    picked->AddChild(CreateUIElementFor(ProcessingMask(g.left_offsets), leftOffsetsSpec(), apply));
    picked->AddChild(CreateUIElementFor(ProcessingMask(g.right_offsets), rightOffsetsSpec(), apply));
    view->AddChild(picked);

    UIElement* lengths = ProcessingRow("processing_lengths");
    lengths->AddChild(CreateUIElementFor(g.length_amount, adjustLengthsSpec(), apply));
    lengths->AddChild(dice(g.length_random, adjustLengthsSeedSpec()));
    UIElement* lengthValue = CreateUIElementFor(g.length_value, lengthOffsetSpec(), apply);
    // The factory returns a general element that may wrap the slider, so it is searched for. The
    // pointer is borrowed: the row added to the view holds the element.
    fProcessingLengthSlider = ProcessingSliderIn(lengthValue);
    lengths->AddChild(lengthValue);
    lengths->AddChild(CreateUIElementFor(g.length_snap, lengthSnapSpec(), apply));
    UIElement* lengthMode = CreateUIElementFor(g.length_mode, lengthModeLabelSpec(), modes);
    lengthMode->SetName("processing_length_mode");
    lengths->AddChild(lengthMode);
    lengths->AddChild(CreateUIElementFor(g.keep_rests, keepRestsSpec(), apply));
    view->AddChild(lengths);

    UIElement* rests = ProcessingRow("processing_rests");
    rests->AddChild(CreateUIElementFor(g.rest_amount, adjustRestsSpec(), apply));
    rests->AddChild(dice(g.rest_random, adjustRestsSeedSpec()));
    UIElement* restValue = CreateUIElementFor(g.rest_value, restOffsetSpec(), apply);
    // Remembered for the same reason as the length slider: a later change of the rest mode has to
    // alter its range.
    fProcessingRestSlider = ProcessingSliderIn(restValue);
    rests->AddChild(restValue);
    rests->AddChild(CreateUIElementFor(g.rest_snap, restSnapSpec(), apply));
    UIElement* restMode = CreateUIElementFor(g.rest_mode, restModeLabelSpec(), modes);
    restMode->SetName("processing_rest_mode");
    rests->AddChild(restMode);
    rests->AddChild(CreateUIElementFor(g.adjust_following, adjustFollowingNotesSpec(), apply));
    view->AddChild(rests);

    UIElement* setRests = ProcessingRow("processing_set_rests");
    setRests->AddChild(CreateUIElementFor(g.pick_rest_amount, setRestsSpec(), apply));
    setRests->AddChild(dice(g.pick_rest_random, setRestsSeedSpec()));
    setRests->AddChild(CreateUIElementFor(ProcessingMask(g.rest_choices), possibleRestsSpec(), apply));
    view->AddChild(setRests);

    UIElement* splits = ProcessingRow("processing_splits");
    splits->AddChild(CreateUIElementFor(g.split_amount, breakNotesSpec(), apply));
    splits->AddChild(dice(g.split_random, breakNotesSeedSpec()));
    splits->AddChild(CreateUIElementFor(g.split_division, breakDivisionSpec(), apply));
    splits->AddChild(CreateUIElementFor(g.split_choice, breakOrderSpec(), apply));
    view->AddChild(splits);

    UIElement* joins = ProcessingRow("processing_joins");
    joins->AddChild(CreateUIElementFor(g.join_amount, joinNotesSpec(), apply));
    joins->AddChild(dice(g.join_random, joinNotesSeedSpec()));
    joins->AddChild(CreateUIElementFor(g.join_choice, joinOrderSpec(), apply));
    view->AddChild(joins);

    UIElement* accents = ProcessingRow("processing_accents");
    accents->AddChild(CreateUIElementFor(g.accent_quarter, accentQuarterSpec(), apply));
    accents->AddChild(CreateUIElementFor(g.accent_eighth, accentEighthSpec(), apply));
    accents->AddChild(CreateUIElementFor(g.accent_sixteenth, accentSixteenthSpec(), apply));
    accents->AddChild(CreateUIElementFor(g.accent_other, accentOtherSpec(), apply));
    view->AddChild(accents);

    UIElement* swing = ProcessingRow("processing_swing");
    swing->AddChild(CreateUIElementFor(g.swing, swingSpec(), apply));
    swing->AddChild(CreateUIElementFor(g.swing_division, swingDivisionSpec(), apply));
    view->AddChild(swing);

    UIElement* humanize = ProcessingRow("processing_humanize");
    humanize->AddChild(CreateUIElementFor(g.humanize_position, humanizePositionSpec(), apply));
    humanize->AddChild(CreateUIElementFor(g.humanize_length, humanizeLengthSpec(), apply));
    humanize->AddChild(CreateUIElementFor(g.humanize_velocity, humanizeVelocitySpec(), apply));
    // One seed serves position, length and velocity together, so this button rerolls all three.
    humanize->AddChild(dice(g.humanize_random, humanizeSeedSpec()));
    view->AddChild(humanize);

    auto* reset = new UIButton("Reset all settings",
                               [this](UIButton*)
                               {
                                   // The view is rebuilt after this button's handler has returned.
                                   PMessage message(kProcessingReset);
                                   message.target = this;
                                   UIWindowBase* shown = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
                                   if (shown != nullptr)
                                       shown->PostToLooper(message);
                                   else
                                       MessageReceived(&message);
                               });
    reset->SetName("processing_reset");
    reset->FixSizeToPreferred();
    view->AddChild(reset);
    // Has to come after both sliders are stored, since the rows were built without regard to the
    // current modes. It may clamp values in the settings, but does not regenerate the phrase.
    ConfigureGrooveValueSliders(g, fProcessingLengthSlider, fProcessingRestSlider);
    // A panel already on screen is shown again with its new contents; on a first opening this is
    // skipped and the caller shows it.
    if (window != nullptr && fRhythmInspector != nullptr && fRhythmInspector->displayer.IsOpen())
        fRhythmInspector->displayer.Go(window, PPoint(0, 0), 25);
    if (locked) window->UnlockWindow();
}

// Returns true when the code belongs to this panel, even if there was nothing to do, and false so
// that the caller can try other handlers.
bool UIPhraseInspector::RhythmProcessingCommand(uint32_t code, PMessage*)
{
    switch (code)
    {
    case FourCC("RPr!"):
        OpenRhythmProcessing();
        return true;
    case kProcessingReset:
    {
        // The message may arrive after the edited phrase is gone, so it is looked up again here;
        // the reset then counts as handled without any change.
        PhraseInstance* edited = EditedPhrase();
        if (edited == nullptr) return true;
        // Replaces the whole set, seeds and modes included, not just the amounts.
        edited->definition.groove = GrooveSettings();
        RegenerateEditedPhrase(fGeneratorEdit, false, false);
        // The controls still show the values from before the reset; rebuilding binds them to the
        // new settings and returns the slider ranges to the default modes.
        RebuildRhythmProcessingView();
        return true;
    }
    default:
        return false;
    }
}
