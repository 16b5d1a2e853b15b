// The "Rhythm" page of the "MIDI Recaster": the recaster's groove block (offsets, lengths and rests, each
// with its own seed) and the rests of a dropped MIDI file. Every groove control applies the whole block
// again to the notes frozen when the groove became the current operation, so that all rows act together on
// the same input and a control moved back gives the former notes.
#include "editor/recaster/MIDIRecasterContext.h"
#include "fileio/MIDIDropContext.h"
#include "framework/FourCC.h"
#include "framework/OptionDescriptor.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PRandom.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/GrooveOffsetDescriptors.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/NoteTransformDescriptors.h"
#include "ui/controls/OptionDescriptorSpec.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <string>

namespace
{
// Builds the page of groove controls, bound straight to the engine's GrooveSettings, and takes in
// the dropped file whose rests can be put on the phrase. A changed groove control writes its
// setting and then runs the groove through ApplyGrooveFromPage; the two mode controls first go
// through UpdateGrooveValueRanges, so that value and slider fit the new mode. UpdateGrooveSliders
// works the other way and brings the amounts back to zero on the page. A drop is stored in the
// engine, changes no notes by itself and enables the two buttons that use it.
constexpr uint32_t kGroovePageFileDrop = FourCC("_DRP");

// Searches depth first, the element itself included, and returns the first slider found. A control
// built from a spec may wrap its slider in a caption or group, so the caller cannot simply cast
// it. Null means there is none, and the code that uses the stored pointers checks for that.
UISliderControl2* GroovePageSliderIn(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* slider = dynamic_cast<UISliderControl2*>(element)) return slider;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UISliderControl2* found = GroovePageSliderIn(element->ChildAt(i))) return found;
    return nullptr;
}

// A narrow page breaks a row into further lines, each label staying with its control.
UIFlowRow* GroovePageRow(const char* name)
{
    auto* row = new UIFlowRow(name, PFontManager::ScaleSize(0.5f), PFontManager::ScaleSize(0.2f));
    row->KeepLabelsWithNext();
    return row;
}

// The same search for the button group inside a captioned control.
UIUniversalControllerT<int>* GroovePageBitsIn(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* controller = dynamic_cast<UIUniversalControllerT<int>*>(element)) return controller;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIUniversalControllerT<int>* found = GroovePageBitsIn(element->ChildAt(i))) return found;
    return nullptr;
}

// A row of sixteen bit buttons with its caption: in a narrow page the caption goes above the buttons where
// the two do not fit side by side, and the buttons wrap into a second row where one row does not fit.
UIElement* GroovePageBits(UIFlowRow* row, UIElement* element)
{
    // Beside other controls of its line it keeps its whole width, as it did when it could give none.
    row->AddChild(element);
    row->ShrinkOnlyAlone(element);
    // Adds to the flags the group already has. A control that comes without a caption group skips
    // this and still gets its wrapping buttons below.
    if (auto* captioned = dynamic_cast<UILabelGroup*>(element))
        captioned->SetLabelFlags(captioned->LabelFlags() | UILabelGroup::kShrinkCaption |
                                 UILabelGroup::kCaptionAbove);
    if (UIUniversalControllerT<int>* buttons = GroovePageBitsIn(element))
    {
        buttons->AddStyle(UNICTRL_BUTTONS_WRAP_NARROW);
        // It gives way below its one row's width and never grows past it.
        buttons->SetSizeLimits(-1, -1, -1, -1, PROPORTIONAL_RESIZE, -1);
        buttons->AddLayoutRule(UI_SET_MAXW | UI_TO_PREFW, 0);
    }
    return element;
}

// Hands the element back so that it can be named inside the AddChild call.
UIElement* GroovePageNamed(const char* name, UIElement* element)
{
    element->SetName(name);
    return element;
}

// The 32-bit masks of the groove block are edited as the int the bit rows bind.
int& GroovePageMask(uint32_t& mask)
{
    // Gives access to the mask itself, not to a converted copy, so a pressed button changes the
    // groove block directly. C++ allows an unsigned value to be accessed through its signed
    // counterpart.
    return reinterpret_cast<int&>(mask);
}
} // namespace

// The controls keep references into the engine's groove block, so that block has to stay in place
// as long as the page exists. The slider and button pointers stored on the way are what the update
// methods below work with.
UIElement* MIDIRecasterContext::CreateRecasterNewRhythmOptions()
{
    GrooveSettings& g = fEngine.Groove();
    // The page can be built more than once, and pointers left from an earlier build must not be
    // used by UpdateGrooveSliders.
    fGrooveAmountSliders.clear();
    auto* page = new UIElement(VERTICAL, "newrhythmoptions", 0, 0);
    page->SetSpacing(PFontManager::ScaleSize(0.2f));
    const auto apply = [this] { ApplyGrooveFromPage(); };
    // Makes an amount control and remembers its slider, so that UpdateGrooveSliders can later show
    // a zeroed amount. Only rows made with this helper take part in that.
    const auto amount = [this, &apply](float& bound, const UIspec& spec, const char* name)
    {
        UIElement* control = CreateUIElementFor(bound, spec, apply);
        control->SetName(name);
        fGrooveAmountSliders.push_back(GroovePageSliderIn(control));
        return control;
    };
    // Capturing seed by reference binds the RandomState in the groove block, not this helper's
    // parameter, so a click long after the page was built still reaches the right seed.
    const auto dice = [this](RandomState& seed, const UIspec& spec, const char* name)
    {
        UIElement* button = CreateUIElementFor(spec,
                                               [this, &seed](UIElement*)
                                               {
                                                   // Draws this row's seed only; those of the other
                                                   // rows stay as they are. It has to come before the
                                                   // groove runs, or the click would show the former
                                                   // draw.
                                                   RandomSeed(&seed);
                                                   ApplyGrooveFromPage();
                                               });
        button->SetName(name);
        return button;
    };

    // ---- position offsets
    auto* offsets = GroovePageRow("grooveoffsetrow");
    offsets->AddChild(amount(g.offset_amount, offsetNotesSpec(), "grooveoffsetamount"));
    offsets->AddChild(dice(g.offset_random, offsetNotesSeedSpec(), "grooveoffsetseed"));
    offsets->AddChild(CreateUIElementFor(g.offset_max, offsetAmountSpec(), apply));
    offsets->AddChild(CreateUIElementFor(g.offset_direction, offsetDirectionSpec(), apply));
    offsets->AddChild(CreateUIElementFor(g.offset_snap, offsetSnapSpec(), apply));
    offsets->AddChild(CreateUIElementFor(g.shift_mode, noteStartModeLabelSpec(), apply));
    offsets->AddChild(CreateUIElementFor(g.keep_pre_rest, keepPreNoteRestSpec(), apply));
    offsets->AddChild(CreateUIElementFor(g.include_first, applyToFirstNoteSpec(), apply));
    page->AddChild(offsets);

    // ---- offsets by duration
    auto* picked = GroovePageRow("groovedurationrow");
    picked->AddChild(amount(g.pick_offset_amount, durationOffsetSpec(), "groovedurationamount"));
    picked->AddChild(dice(g.pick_offset_random, durationOffsetSeedSpec(), "groovedurationseed"));
    // The two masks are separate settings, one for offsets to the left and one for offsets to the
    // right, and share the amount and seed at the start of this row.
    GroovePageBits(picked, CreateUIElementFor(GroovePageMask(g.left_offsets), leftOffsetsSpec(), apply));
    GroovePageBits(picked, CreateUIElementFor(GroovePageMask(g.right_offsets), rightOffsetsSpec(), apply));
    page->AddChild(picked);

    // ---- note lengths
    auto* lengths = GroovePageRow("groovelengthrow");
    lengths->AddChild(amount(g.length_amount, adjustLengthsSpec(), "groovelengthamount"));
    lengths->AddChild(dice(g.length_random, adjustLengthsSeedSpec(), "groovelengthseed"));
    UIElement* lengthValue = CreateUIElementFor(g.length_value, lengthOffsetSpec(), apply);
    // Kept because the range and captions of this slider depend on the length mode.
    fGrooveLengthSlider = GroovePageSliderIn(lengthValue);
    lengths->AddChild(lengthValue);
    lengths->AddChild(CreateUIElementFor(g.length_snap, lengthSnapSpec(), apply));
    lengths->AddChild(
        GroovePageNamed("groovelengthmode", CreateUIElementFor(g.length_mode, lengthModeLabelSpec(),
                                                               [this]
                                                               {
                                                                   // The ranges come first because the value may not
                                                                   // fit the new mode. A length change of -100 becomes
                                                                   // 32 on switching to mode 0, and the groove has to
                                                                   // read the 32.
                                                                   UpdateGrooveValueRanges();
                                                                   ApplyGrooveFromPage();
                                                               })));
    lengths->AddChild(CreateUIElementFor(g.keep_rests, keepRestsSpec(), apply));
    page->AddChild(lengths);

    // ---- rests
    auto* rests = GroovePageRow("grooverestrow");
    rests->AddChild(amount(g.rest_amount, adjustRestsSpec(), "grooverestamount"));
    rests->AddChild(dice(g.rest_random, adjustRestsSeedSpec(), "grooverestseed"));
    UIElement* restValue = CreateUIElementFor(g.rest_value, restOffsetSpec(), apply);
    fGrooveRestSlider = GroovePageSliderIn(restValue);
    rests->AddChild(restValue);
    rests->AddChild(CreateUIElementFor(g.rest_snap, restSnapSpec(), apply));
    rests->AddChild(GroovePageNamed("grooverestmode", CreateUIElementFor(g.rest_mode, restModeLabelSpec(),
                                                                         [this]
                                                                         {
                                                                             // Same order as for the lengths: a rest change of
                                                                             // -200 is raised to 0 before the groove reads it as
                                                                             // a rest.
                                                                             UpdateGrooveValueRanges();
                                                                             ApplyGrooveFromPage();
                                                                         })));
    rests->AddChild(CreateUIElementFor(g.adjust_following, adjustFollowingNotesSpec(), apply));
    page->AddChild(rests);

    // ---- set rests
    auto* setRests = GroovePageRow("groovesetrestrow");
    setRests->AddChild(amount(g.pick_rest_amount, setRestsSpec(), "groovesetrestamount"));
    setRests->AddChild(dice(g.pick_rest_random, setRestsSeedSpec(), "groovesetrestseed"));
    GroovePageBits(setRests, CreateUIElementFor(GroovePageMask(g.rest_choices), possibleRestsSpec(), apply));
    page->AddChild(setRests);
    // Needs both value sliders, so it comes after their rows. It fits them to the modes the engine
    // holds now, without running the groove.
    UpdateGrooveValueRanges();

    // ---- rests from a dropped MIDI file
    // One line that takes the height the page gives it while it fits (the drop field shrinks first); in the
    // narrowest page the buttons go on lines of their own.
    auto* dropped =
        new UIFlowRow("midirestsrow", PFontManager::ScaleSize(0.5f), PFontManager::ScaleSize(0.2f));
    dropped->LayOutOneLineAsRow();
    dropped->FillHeightOnOneLine();
    // The label serves as the button's name too, so changing the text also changes the name by
    // which the button can be found.
    const auto restButton = [](const char* label, const char* help, std::function<void()> click)
    {
        auto* button = new UIButton(label, [click = std::move(click)](UIButton*) { click(); });
        button->SetHelpText(help);
        button->SetRounded(0xA30000, PFontManager::Get()->GetLineHeight() / 2, false);
        button->SetName(label);
        return button;
    };
    fUseRestsButton =
        restButton("Use rests from MIDI:",
                   "Extract the rests between notes from a MIDI file and apply them on the current phrase",
                   [this] { RunRecast([this] { fEngine.RestsFromDroppedMidi(); }); });
    dropped->AddChild(fUseRestsButton);
    fRestsDrop = new UIDropTarget("Drop MIDI", kGroovePageFileDrop);
    fRestsDrop->SetName("restsdrop");
    fRestsDrop->SetSizeLimits(64, 64000, 1, 64000, 1, 0.5f);
    fRestsDrop->AddFlags(UI_SHOW_HELP_TEXT);
    fRestsDrop->SetMessageDroppedHook([this](UIElement*, PMessage* message) { RestsFileDropped(message); });
    // The picture of the notes is built when help is asked for; the other calls pass false and
    // leave it out.
    fRestsDrop->SetHelpTextHook([this](UIElement*, PPoint) { UpdateRestsDropHelp(true); });
    dropped->AddChild(fRestsDrop);
    fRandomizeRestsButton =
        restButton("['flsh'] Randomize rests", "The rests in the dropped MIDI file is used in a random order",
                   [this]
                   {
                       // The new state has to be in the engine before the recast starts, since
                       // that run takes the order of the rests from it.
                       RandomState fresh{};
                       RandomSeed(&fresh);
                       fEngine.SetRandomState(fresh);
                       RunRecast([this] { fEngine.RestsFromDroppedMidi(); });
                   });
    dropped->AddChild(fRandomizeRestsButton);
    page->AddChild(dropped);
    // The engine may still hold rests from an earlier drop when the page is built again, so the
    // buttons take their state from it rather than starting disabled.
    UpdateRestsDropHelp(false);
    return page;
}

// The common end of the groove controls: the changed setting is already in the engine's block, so
// nothing has to be passed on.
void MIDIRecasterContext::ApplyGrooveFromPage()
{
    RunRecast([this] { fEngine.ApplyGroove(); });
}

// Fits the length and rest values to their modes and then shows them. The captions give the scale:
// 1024 is 4/4, so 512 is 2/4 and 32 is 1/32. The values are clamped even when there are no
// sliders.
void MIDIRecasterContext::UpdateGrooveValueRanges()
{
    GrooveSettings& g = fEngine.Groove();
    // In mode 0 the value is the length itself, which cannot be zero or negative and starts at 32.
    // In the other modes it is a change and may have either sign.
    if (g.length_mode == 0)
    {
        g.length_value = std::clamp(g.length_value, 32, 1024);
        if (fGrooveLengthSlider != nullptr)
        {
            fGrooveLengthSlider->SetRange(32, 1024);
            fGrooveLengthSlider->SetCaptions("1/32", "4/4");
            fGrooveLengthSlider->SetHelpText("Set note lengths.");
        }
    }
    else
    {
        // A length within the range is kept and now read as a change: 256 becomes +256, while 1024
        // is cut to 512.
        g.length_value = std::clamp(g.length_value, -512, 512);
        if (fGrooveLengthSlider != nullptr)
        {
            fGrooveLengthSlider->SetRange(-512, 512);
            fGrooveLengthSlider->SetCaptions("-2/4", "+2/4");
            fGrooveLengthSlider->SetHelpText("Change the note lengths by the specified amount.");
        }
    }
    // Unlike a length, a rest of 0 is valid: the next note then follows directly.
    if (g.rest_mode == 0)
    {
        g.rest_value = std::clamp(g.rest_value, 0, 512);
        if (fGrooveRestSlider != nullptr)
        {
            fGrooveRestSlider->SetRange(0, 512);
            fGrooveRestSlider->SetCaptions("0", "2/4");
            fGrooveRestSlider->SetHelpText("Set rests between notes.");
        }
    }
    else
    {
        // A value coming from mode 0 already lies within 0 to 512, so switching to a change leaves
        // it untouched.
        g.rest_value = std::clamp(g.rest_value, -512, 512);
        if (fGrooveRestSlider != nullptr)
        {
            fGrooveRestSlider->SetRange(-512, 512);
            fGrooveRestSlider->SetCaptions("-2/4", "+2/4");
            fGrooveRestSlider->SetHelpText("Change the rests by the specified amount.");
        }
    }
    // Set after the ranges, so that the value is placed in the new range and not in the former
    // one. This also shows a value that was clamped above.
    if (fGrooveLengthSlider != nullptr) fGrooveLengthSlider->SetValue(static_cast<float>(g.length_value));
    if (fGrooveRestSlider != nullptr) fGrooveRestSlider->SetValue(static_cast<float>(g.rest_value));
}

// While the groove is the current operation its amounts are in effect and the sliders are left
// alone.
void MIDIRecasterContext::UpdateGrooveSliders()
{
    // Another operation zeroed the amounts: the sliders show it.
    if (fEngine.GetAlgorithm() == recast_algorithm::kGroove) return;
    // Sliders already at zero are not set again, and entries for which no slider was found are
    // skipped.
    for (UISliderControl2* slider : fGrooveAmountSliders)
        if (slider != nullptr && slider->GetValue() != 0.0f) slider->SetValue(0.0f);
}

// Takes in the file as a source of rests. The phrase stays as it is until one of the two buttons
// is pressed.
bool MIDIRecasterContext::RestsFileDropped(PMessage* message)
{
    PhraseNoteList merged(PhraseNoteList::kEmpty);
    std::string file;
    // The code has to be the one the drop field was made with. When reading fails, the rests, the
    // random state and the field's text stay as they were.
    if (!ReadDroppedNotes(message, kGroovePageFileDrop, merged, file)) return false;
    fEngine.SetDroppedRests(merged);
    // "Use rests from MIDI:" orders the new rests by the zero state until "Randomize rests" draws one.
    fEngine.SetRandomState(RandomState{0, 0});
    if (fRestsDrop != nullptr)
    {
        // The file's label may be wider or narrower than the text before it, so the row has to be
        // laid out again.
        fRestsDrop->SetText(DroppedFileLabel(file.c_str()).c_str());
        fRestsDrop->RequestRelayout();
    }
    // Reads the rests back from the engine, so it has to follow SetDroppedRests.
    UpdateRestsDropHelp(false);
    return true;
}

// Brings the two buttons and the field's help in line with the rests the engine holds. The picture
// is added only on request.
void MIDIRecasterContext::UpdateRestsDropHelp(bool picture)
{
    const PhraseNoteList& rests = fEngine.GetDroppedRests();
    // Takes both a length and at least one event. An empty list disables the buttons, so they
    // cannot start a recast without rests.
    const bool usable = rests.length >= 1 && rests.CountEvents() > 0;
    if (fUseRestsButton != nullptr) fUseRestsButton->SetEnabled(usable);
    if (fRandomizeRestsButton != nullptr) fRandomizeRestsButton->SetEnabled(usable);
    if (fRestsDrop == nullptr) return;
    if (!usable)
    {
        fRestsDrop->SetHelpText(
            "Drop a MIDI file here!\nRests are extracted from the first track that contains "
            "notes.");
        return;
    }
    // Removes the invitation to drop a file, which no longer applies once there are rests.
    fRestsDrop->SetHelpText("");
    // The picture is sized by the width of the window, so without a window there is none.
    if (!picture || fRestsDrop->Window() == nullptr) return;
    fRestsDrop->SetHelpElement(BuildDroppedNotesPicture(rests, fRestsDrop->Window()->GetBounds().Width()));
}
