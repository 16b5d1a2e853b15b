// The Generator page's controls: one per parameter of the edited phrase's generator. Every control posts
// its change to the inspector, which writes the edited copy, regenerates it and records the undo step (the
// composition changes only when the copy is applied).
#include "editor/inspectors/phrase/GeneratorMarkovContour.h"
#include "editor/inspectors/phrase/UIGeneratorPanel.h"
#include "editor/inspectors/phrase/UIMIDIFileSelector.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/phrase/UIPhraseSelector.h"

#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/MarkovGenerators.h"
#include "generate/generators/MarkovState.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/UISlider3Control.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIspec.h"
#include "ui/controls/ViewOptionDescriptors.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIDropTarget.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/widgets/UIAllowedNotesController.h"

#include <array>
#include <cstring>
#include <memory>
#include <span>

namespace
{
// Only the menu and choice kinds read this bit: without it the control is shown but disabled. The
// slider, check box and text cases ignore it.
constexpr uint32_t kParameterEnabled = 0x1;
// Read in two places: SliderWidthFor takes the narrow width from it, and the placing step at the
// end of AddPhraseGeneratorControls indents any control that carries it outside a row, slider or
// not.
constexpr uint32_t kNarrowSliders = 0x1000;
constexpr uint32_t kWideSlider = 0x2000;
constexpr uint32_t kAlternativeOptions = 0x4000;
constexpr float kNarrowSliderWidth = 206;
constexpr float kIndent = 60;
constexpr uint32_t kWarningColour = 0xFFFF8080;
// A control described by one of the program's option descriptors, found by the parameter's key.
constexpr int32_t kDescriptorControlKind = 100;
// The kinds whose generator builds a panel of its own.
constexpr int32_t kPhraseListKind = 11;
// These numbers share one range with the parameter_kind values, since both are case labels of the
// same switch on the parameter's kind. A new kind needs a number that neither set uses, or the
// switch will not compile.
constexpr int32_t kPercussionPanelKind = 23;
constexpr int32_t kPianoPanelKind = 24;
constexpr int32_t kStrumPanelKind = parameter_kind::kStrumPattern;
constexpr int32_t kContourPictureKind = 20;
constexpr int32_t kRestoreButtonKind = 28;
constexpr int32_t kMelodyEditorKind = 30;
// Notes of the restored phrase starting this close together become one hit of its rhythm.
constexpr int kRestoredChordTolerance = 16;

// The arrangements of the phrase container for one, two, three and four phrases, as the previous
// parameter ("Number of phrases") counts them from 0; each item carries the value the generator reads.
struct container_arrangement
{
    const char* label;
    // Menu order and value are independent: among the three-phrase arrangements "Random" stands
    // last but carries 7, between the values of "ABC..." (6) and "AABACA..." (8). Items can be
    // reordered freely, but a changed value gives another meaning to the numbers already held by
    // parameters.
    int32_t value;
};
constexpr container_arrangement kOnePhrase[] = {{"AAAA...", 0}};
constexpr container_arrangement kTwoPhrases[] = {
    {"AB...", 0},   {"AAAB...", 1}, {"AABA...", 2}, {"AABB...", 3}, {"ABAA...", 4}, {"ABBA...", 5},
    {"ABBB...", 6}, {"AAB...", 7},  {"ABA...", 8},  {"ABB...", 9},  {"Random", 10},
};
constexpr container_arrangement kThreePhrases[] = {
    {"ABCA...", 0}, {"ABCB...", 1},   {"ABCC...", 2},   {"ABAC...", 3},    {"ABBC...", 4},    {"AABC...", 5},
    {"ABC...", 6},  {"AABACA...", 8}, {"ABACAB...", 9}, {"ABCCBA...", 10}, {"ABCBAB...", 11}, {"Random", 7},
};
// Four phrases offer 0 to 5 and 7 to 9. A parameter holding 6, or any other number missing from
// the list, opens its menu with no item marked.
constexpr container_arrangement kFourPhrases[] = {
    {"ABCD...", 0},    {"ABACAD...", 1},   {"ABABCD...", 2},    {"ABCDCB...", 7}, {"AABBCD...", 3},
    {"ABCDCBA...", 8}, {"AABBCCDD...", 4}, {"AABAACAAD...", 5}, {"Random", 9},
};

// Takes the stored number, one less than the count shown: 2 gives the three-phrase list. Anything
// outside 0 to 3 gives an empty span, and so a menu without items. The spans point at constant
// arrays, so they stay valid after the call.
std::span<const container_arrangement> ArrangementsFor(int32_t phrasesLess1)
{
    switch (phrasesLess1)
    {
    case 0:
        return kOnePhrase;
    case 1:
        return kTwoPhrases;
    case 2:
        return kThreePhrases;
    case 3:
        return kFourPhrases;
    default:
        return {};
    }
}

// The message travels through the looper of the window that holds the control, so the inspector
// handles it later and not inside the caller. A null control, or one that is not in a window,
// drops the message silently.
void PostToInspector(UIElement* from, Context* inspector, uint32_t code)
{
    PMessage message(code);
    message.target = inspector;
    if (UIElementWindow* window = from != nullptr ? from->Window() : nullptr) window->PostToLooper(message);
}

PString ControlsTitle(const PString& title)
{
    return PString::Format("%s:", title.String());
}

// Measured once for the font manager's sizes (kept with them, so measured again after they go back or for a
// later manager), not once for the process.
float WideSliderWidth()
{
    return static_cast<float>(
        PFontManager::Get()->KeptSampleSize("Note Repetition Probability 100XXXX").width);
}

// The wide flag is tested first and wins: a parameter with both bits (0x3000) gets the measured
// wide width, not 206. With neither bit the slider takes the common control width.
float SliderWidthFor(const PhraseParameter& parameter)
{
    if ((parameter.flags & kWideSlider) != 0) return WideSliderWidth();
    if ((parameter.flags & kNarrowSliders) != 0) return kNarrowSliderWidth;
    return GeneratorControlWidth();
}
} // namespace

// Finds the option descriptor by the parameter's key and lets it decide the control: the structure
// formula, a pair of shorts, a float or, for every other descriptor kind, an int. A missing
// parameter or a key without a descriptor is noted as unknown and gives null, which the caller
// skips. The callbacks hold the controller and parameter as plain pointers, so both must outlive
// the control.
UIElement* UIPhraseInspector::DescriptorControl(PhraseController* controller, int32_t index)
{
    PhraseParameter* parameter = controller->ParameterAt(index);
    const UIspec* spec = parameter != nullptr ? MarkovDescriptorForKey(parameter->key.View()) : nullptr;
    if (spec == nullptr)
    {
        NoteUnknownParameterKind(kDescriptorControlKind);
        return nullptr;
    }
    // The parameter keeps its value as a number; each control edits a copy of the type it was made for (a
    // bit menu toggles the bits of an integer) and writes it back before the generator hears of it.
    const auto changed = [this, controller, index]
    {
        // The model takes the new value before the phrase is regenerated; in the other order the
        // notes would be made from the previous setting. Controllers without a Markov state skip
        // this and rely on the parameter's value alone.
        if (ControllerMarkovState(*controller) != nullptr) ApplyMarkovParameter(*controller, index);
        RegenerateEditedPhrase(fGeneratorEdit, false, false);
    };
    // The descriptor is recognised by its address, not its contents, so the lookup must return the
    // very object structureSpec() refers to. This test comes before the kind tests because the
    // formula is edited in the Markov state and has no number in the parameter to copy back.
    if (spec == &structureSpec())
    {
        MarkovState* state = ControllerMarkovState(*controller);
        if (state == nullptr) return nullptr;
        // The formula lives in the generator's Markov model, which outlives the page.
        return CreateUIElementFor(state->structure, *spec,
                                  [this] { RegenerateEditedPhrase(fGeneratorEdit, false, false); });
    }
    if (spec->kind == SPEC_NOTE_RANGE)
    {
        // Both ends share one allocation, and the callback's copy of the pointer keeps it alive
        // after this method returns. The ends are narrowed to short on the way in, so they must
        // fit that range, and both are written back on a change to either.
        auto range = std::make_shared<std::array<short, 2>>(
            std::array<short, 2>{static_cast<short>(GeneratorIntValue(parameter->value)),
                                 static_cast<short>(GeneratorIntValue(parameter->value2))});
        return CreateUIElementFor((*range)[0], (*range)[1], *spec,
                                  [range, parameter, changed]
                                  {
                                      parameter->value = (*range)[0];
                                      parameter->value2 = (*range)[1];
                                      changed();
                                  });
    }
    if (spec->kind == SPEC_SLIDER)
    {
        auto number = std::make_shared<float>(GeneratorSliderValue(*parameter));
        return CreateUIElementFor(*number, *spec,
                                  [number, parameter, changed]
                                  {
                                      parameter->value = *number;
                                      changed();
                                  });
    }
    // A bit menu with bits 0 and 2 set edits the int 5 and stores 5.0. A float holds whole numbers
    // exactly up to 16777216, so masks made of bits 0 to 23 survive the trip unchanged.
    auto whole = std::make_shared<int>(GeneratorIntValue(parameter->value));
    return CreateUIElementFor(*whole, *spec,
                              [whole, parameter, changed]
                              {
                                  parameter->value = static_cast<float>(*whole);
                                  changed();
                              });
}

// Serves two generators: the melody generator, recognised by its name, and any controller with a
// Markov state. Only a file parameter of the latter gets the MIDI file selector; every other
// combination gets the phrase selector. A controller that is neither has its kind noted and gets
// no control.
UIElement* UIPhraseInspector::LearnSelector(PhraseController* controller, int32_t index,
                                            PhraseInstance* phrase)
{
    PhraseParameter* parameter = controller->ParameterAt(index);
    if (parameter == nullptr) return nullptr;
    const bool markovMelody = std::strcmp(controller->name.String(), "Markov Melody Generator") == 0;
    const bool markovWalk = ControllerMarkovState(*controller) != nullptr;
    if (!markovMelody && !markovWalk)
    {
        NoteUnknownParameterKind(parameter->kind);
        return nullptr;
    }
    if (parameter->kind == parameter_kind::kLearnFile && !markovMelody)
    {
        // The walk's "MIDI file:" shows the file and tracks it learnt last, or the phrase's name.
        auto* selector = new UIMIDIFileSelector(true);
        if (!parameter->help.IsEmpty()) selector->DropTarget()->SetHelpText(parameter->help.String());
        if (const MarkovState* state = ControllerMarkovState(*controller); state != nullptr)
        {
            // A positive track selection means that the source was a file, which is shown again by
            // name and tracks. Otherwise the learnt material itself is rendered back into notes
            // for the preview.
            if (state->sourceTracks > 0)
                selector->SetSource(state->sourceName.String(), state->sourceTracks, nullptr);
            else
            {
                // A dropped phrase is kept only as what was learnt from it: those notes are its preview.
                PhraseNoteList learnt;
                state->RenderSourceToPhrase(learnt);
                selector->SetSource(state->sourceName.String(), MarkovState::kFromPhrase, &learnt);
            }
        }
        selector->changed = [this, controller, index](UIMIDIFileSelector* self)
        {
            // The state is looked up again at each change instead of being captured with the page,
            // so the callback never works on a pointer taken when the control was built. If the
            // controller has no state by then, nothing is learnt and nothing is posted.
            MarkovState* state = ControllerMarkovState(*controller);
            if (state == nullptr) return;
            // What the selector shows is what is learnt: the chosen tracks merged, or the dropped phrase.
            state->LearnFromNoteList(self->Content().notes, self->Source().String());
            // Written after learning, so that call cannot overwrite it. A negative selection
            // carries no choice of tracks and leaves the field as it stands.
            if (self->Selection() >= 0) state->sourceTracks = self->Selection();
            if (PhraseParameter* learned = controller->ParameterAt(index))
            {
                // The parameter's text_min remembers the source's name. The phrase selector's
                // callback uses the same field, and its scratch phrase takes its name from there
                // when the page is next built.
                learned->text_min = self->Source();
                learned->flags |= PhraseParameter::kChanged;
            }
            PostPanelRegeneration(false);
        };
        return new UILabelGroup(parameter->label.String(), -1, selector);
    }
    // The melody generator learns from its own phrase; the walk from a scratch phrase the selector keeps.
    auto learned =
        std::make_shared<PhraseDef*>(markovMelody ? MarkovMelodyLearnedPhrase(*controller) : nullptr);
    // The selector is given the address of the phrase pointer, not the phrase, so that pointer
    // needs a place of its own that outlives this method. The callback captures both shared
    // pointers: one keeps the pointer's storage, the other the scratch phrase it may point to.
    // Dropping either capture would leave the selector with a dangling address.
    auto scratch = std::make_shared<PhraseDef>();
    // Reached for the walk, and also for a melody generator that has no learned phrase to offer.
    // The scratch phrase then stands in, named after the remembered source, or "Empty" when there
    // is none.
    if (*learned == nullptr)
    {
        scratch->name = parameter->text_min.IsEmpty() ? PString("Empty") : parameter->text_min;
        *learned = scratch.get();
    }
    auto* selector = new UIPhraseSelector(learned.get(), true);
    if (!parameter->help.IsEmpty()) selector->SetDropHelp(parameter->help.String());
    selector->changed = [this, controller, index, phrase, learned, scratch, markovMelody](UIPhraseSelector*)
    {
        // Read through the shared pointer at the time of the change, so it is whichever phrase the
        // pointer names now, not the one it named when the page was built.
        PhraseDef& def = **learned;
        bool rhythmReplaced = false;
        if (markovMelody)
        {
            // Ctrl held while dropping: the phrase's rhythm becomes the rhythm too.
            rhythmReplaced = (GetModifiers() & key_modifier::kControl) != 0;
            LearnMarkovMelody(*controller, index, phrase->definition.rhythm_generator.get(), rhythmReplaced);
        }
        else if (MarkovState* state = ControllerMarkovState(*controller))
            state->LearnFromNoteList(def.notes, def.name.String());
        if (PhraseParameter* learnedParameter = controller->ParameterAt(index))
            learnedParameter->text_min = def.name;
        // The early return matters: the posted messages already bring this inspector its
        // regeneration, and falling through would ask for a second one. An inspector with another
        // name is not reached by the relay, so it carries on and regenerates through its own panel
        // message.
        if (markovMelody && std::strcmp(Name(), "Phrase") == 0)
        {
            // The window runs the generator again ('piRH' with the new rhythm, which builds the pages
            // again, then 'piRS' for the learned shape); its relay reaches the inspector named "Phrase".
            if (rhythmReplaced && phrase->definition.rhythm_generator != nullptr)
                PostToWindowHandler(PMessage(FourCC("piRH")));
            PostToWindowHandler(PMessage(FourCC("piRS")));
            return;
        }
        // A new rhythm shows on the Rhythm page too: the pages are built again.
        PostPanelRegeneration(rhythmReplaced);
    };
    return new UILabelGroup(parameter->label.String(), -1, selector);
}

// Puts back the notes kept in rhythm_map. They are copied, not moved, so the button can be used
// again. The notes and lengths are set first, then the rhythm generator is rebuilt from the same
// material so that it agrees with them, and only then is the regeneration posted.
void UIPhraseInspector::RestoreOriginalPhrase(PhraseInstance& phrase)
{
    // Without a kept phrase there is nothing to restore: the notes stay rather than being emptied.
    if (phrase.rhythm_map.CountEvents() == 0) return;
    PhraseDef& def = phrase.definition;
    def.notes = phrase.rhythm_map;
    // The length is held by the definition and by the instance, and both must change together. A
    // kept phrase without a positive length restores its notes and leaves the present length
    // alone.
    if (phrase.rhythm_map.length > 0)
    {
        def.length = phrase.rhythm_map.length;
        phrase.SetLengthOnly(phrase.rhythm_map.length);
    }
    // The lines below dereference the rhythm generator, so a phrase without one gets an empty
    // controller first.
    if (def.rhythm_generator == nullptr) def.rhythm_generator = std::make_unique<PhraseController>();
    PhraseNoteList rhythm;
    // Notes that start together, or nearly so, are one hit: with the tolerance of 16, notes
    // starting at 0 and 10 give a single hit, and one at 40 gives a second. Without the merge each
    // note of a strummed chord would count as a hit of its own.
    CopyMergingChords(phrase.rhythm_map, rhythm, kRestoredChordTolerance, -1);
    InitManualEditing(*def.rhythm_generator, &rhythm);
    // Set after InitManualEditing, so that call cannot replace it, and taken from the merged list
    // so that the length belongs to the hits just installed.
    def.rhythm_generator->rhythm_length = rhythm.length;
    PostRegeneration();
}

void UIPhraseInspector::EditInMelodyEditor()
{
    PhraseInstance* phrase = TargetPhrase();
    if (phrase == nullptr) return;
    // The melody editor lives in a library of its own: it is reached by its context's name, and shows itself.
    if (ContextRef melody = Context::FindByName("melodyeditor"))
    {
        // Delivered by a direct call, not posted, so the editor has received the phrase before its
        // tab is brought forward, and the local message is still alive while it is read. The
        // phrase travels as a plain pointer and stays owned by its holder.
        PMessage open(FourCC("EdPI"));
        open.AddPointer("instance", phrase);
        melody->MessageReceived(&open);
    }
    // Runs even when no such context was found: the tab is still selected, but no phrase has been
    // handed over.
    if (fEditor != nullptr) fEditor->SelectMainTab("Melody Editor");
}

// Walks the note generator's parameters in order. For each visible one the switch builds a
// control, or leaves it null, and the code after the switch attaches the help and places it: in
// the open row, in a new row, indented or directly in the parent. Without a parent, phrase or note
// generator nothing is added.
void UIPhraseInspector::AddPhraseGeneratorControls(UIElement* parent, PhraseInstance* phrase)
{
    if (parent == nullptr || phrase == nullptr) return;
    PhraseController* controller = phrase->definition.note_generator.get();
    if (controller == nullptr) return;
    // Carried from one parameter to the next: null means that controls go straight to the parent,
    // anything else is a row still collecting them.
    UIElement* row = nullptr;
    // The common part of the messages: the phrase and the parameter's index under "cont". The
    // handler has only that index to find the parameter by, so the order of parameters must not
    // change while the page is shown.
    const auto base = [this, phrase](uint32_t code, int32_t index)
    {
        PMessage message(code);
        message.AddPointer("phrase", phrase);
        message.AddInt32("cont", index);
        message.target = this;
        return message;
    };
    for (int32_t i = 0; i < controller->CountParameters(); ++i)
    {
        PhraseParameter* parameter = controller->ParameterAt(i);
        // Hidden parameters are skipped but still counted, so the index sent in messages remains
        // the one ParameterAt expects.
        if (parameter == nullptr || (parameter->flags & PhraseParameter::kHidden) != 0) continue;
        UIElement* control = nullptr;
        const int32_t kind = parameter->kind;
        switch (kind)
        {
        case parameter_kind::kSlider:
        case parameter_kind::kHighlightSlider:
        case parameter_kind::kLabelledSlider:
        case 8:
        {
            // A labelled slider uses the text fields differently: text_min is its caption and
            // text_mid the start of its value text, so neither may be passed on as an end label.
            // The other slider kinds take the caption from the label and the end texts from
            // text_min and text_max.
            const bool split = kind == parameter_kind::kLabelledSlider;
            const uint32_t code = kind == 8 ? FourCC("geR!") : split ? FourCC("ge2!") : FourCC("ge!!");
            const PMessage message = base(code, i);
            const PString& caption = split ? parameter->text_min : parameter->label;
            auto* slider = new UISliderControl(split ? GeneratorControlWidth() : SliderWidthFor(*parameter),
                                               caption.String(), parameter->format.String(), parameter->min,
                                               parameter->max, split ? nullptr : parameter->text_min.String(),
                                               split ? nullptr : parameter->text_max.String(), &message, 0);
            // Only the value's format changes; the label's is read from the slider and handed back
            // as it was. With text_mid "Up to" and the format "%d", the value text becomes "Up to
            // %d".
            if (split)
                slider->SetFormats(
                    slider->LabelFormat().String(),
                    PString::Format("%s %s", parameter->text_mid.String(), parameter->format.String())
                        .String());
            if (kind == parameter_kind::kHighlightSlider)
            {
                slider->fillColor = 0xE50000;
                slider->trackColor = 0xFF009050;
            }
            if (kind == 8)
            {
                // Kind 8 edits two values on one track, value and value2, kept at least value3
                // apart. The mode and the gap are set before the values, so the slider already
                // knows it has two ends when they arrive.
                slider->rangeMode = true;
                slider->minimumGap = parameter->value3;
                slider->SetStyle(slider_style::kRangeBevel, 0, 0);
                slider->SetValues(GeneratorSliderValue(*parameter), parameter->value2);
            }
            else
                slider->SetValue(GeneratorSliderValue(*parameter), 3);
            control = slider;
            break;
        }
        case parameter_kind::kCheckBox:
        {
            const PMessage message = base(FourCC("geC!"), i);
            auto* box = new UICheckBox(parameter->label.String(), &message, nullptr, false);
            box->SetSizeLimits(10, 3000, 10, 64000, box->Weight(), -1);
            box->SetState(parameter->value != 0 ? 1 : 0);
            control = box;
            break;
        }
        case parameter_kind::kMenu:
        case parameter_kind::kBitMenu:
        {
            const bool bits = kind == parameter_kind::kBitMenu;
            // One string holds both the title and the choices. The second argument tells the
            // parser whether the numbers are to be read for a bit mask or as plain values.
            const generator_label label = ParseGeneratorLabel(parameter->label, bits);
            auto* popUp = new UIPopUp();
            auto* field = new UIMenuField(ControlsTitle(label.title).String(), "Select", -1, popUp,
                                          UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
            const int32_t current = GeneratorIntValue(parameter->value);
            for (const generator_choice& choice : label.choices)
            {
                if (choice.leftOut) continue;
                if (choice.separator)
                {
                    popUp->AddSeparator();
                    continue;
                }
                // In a bit menu a choice's number is a bit position, not a value: number 3 sends
                // 8. With a current value of 10, the choices numbered 1 and 3 are marked. In a
                // plain menu the number is the value, and only the choice equal to the current one
                // is marked.
                const int32_t value = bits ? int32_t(1) << choice.number : choice.number;
                PMessage message = base(bits ? FourCC("geMM") : FourCC("geM!"), i);
                message.AddFloat("val", static_cast<float>(value));
                message.AddPointer("menu", field);
                auto* item = new UIMenuItem(choice.text.String(), &message, 0, 0);
                item->SetEnabled(!choice.disabled);
                item->SetMarked(bits ? (current & value) != 0 : current == value);
                popUp->AddItem(item);
            }
            field->SetSizeLimits(10, 1000, 10, 60, field->Weight(), -1);
            if (bits) field->AddLayoutRule(UI_SET_PREFW, 100);
            field->FixHeightToPreferred();
            // Comes after every item has been added and marked, since the field's text is drawn
            // from the marked items.
            field->UpdateLabel();
            field->SetEnabled((parameter->flags & kParameterEnabled) != 0);
            control = field;
            break;
        }
        case parameter_kind::kThreePartSlider:
        {
            const PMessage message = base(FourCC("ge3!"), i);
            auto* three =
                new UISlider3Control(GeneratorControlWidth(), parameter->text_5.String(),
                                     parameter->format.String(), parameter->min, parameter->max, &message);
            three->innerSlider->SetCaptions(parameter->text_4.String(), parameter->text_6.String());
            three->SetValue(GeneratorSliderValue(*parameter));
            three->innerSlider->SetSecondValue(parameter->value2);
            control = three;
            break;
        }
        case parameter_kind::kChoices:
        case parameter_kind::kWideChoices:
        case parameter_kind::kToggles:
        case parameter_kind::kWideToggles:
        {
            // Four kinds made of two separate questions: whether the choices combine as bits or
            // exclude one another, and whether the wide style is used. The mask answer also
            // selects the parser's mode, the button values and the message code.
            const bool mask = kind == parameter_kind::kToggles || kind == parameter_kind::kWideToggles;
            const bool wide = kind == parameter_kind::kWideChoices || kind == parameter_kind::kWideToggles;
            uint32_t style = wide ? 16 : 6;
            if (mask && (parameter->flags & kAlternativeOptions) != 0)
                style |= UIUniversalController::kWideButtons;
            auto* options = new UIUniversalController(mask ? 3 : 1, style);
            const generator_label label = ParseGeneratorLabel(parameter->label, mask);
            options->fLabel = ControlsTitle(label.title);
            for (const generator_choice& choice : label.choices)
                if (!choice.leftOut && !choice.separator)
                    options->AddValue(choice.text.String(),
                                      mask ? int32_t(1) << choice.number : choice.number);
            options->SetValue(GeneratorIntValue(parameter->value));
            options->SetSizeLimits(10, 64000, 10, -1, options->Weight(), -1);
            const PMessage message = base(mask ? FourCC("gUMM") : FourCC("gUM!"), i);
            // Delivered later on the window's looper, as every control's message is.
            options->fAction = [message](UIUniversalController* self, int32_t value)
            {
                // The captured message is a constant template, and each click adds its number to a
                // fresh copy, so values never pile up. The number goes as an integer named
                // "value", unlike the menus' float named "val"; the handlers of the two codes must
                // read them accordingly.
                PMessage copy(message);
                copy.AddInt32("value", value);
                if (UIElementWindow* window = self->Window()) window->PostToLooper(copy);
            };
            options->SetEnabled((parameter->flags & kParameterEnabled) != 0);
            control = options;
            break;
        }
        case parameter_kind::kLearnPhrase:
        case parameter_kind::kLearnFile:
            control = LearnSelector(controller, i, phrase);
            break;
        case kPhraseListKind:
            control = ContainerPhraseList(controller);
            break;
        case kPercussionPanelKind:
        case kPianoPanelKind:
        case kStrumPanelKind:
        {
            // The generator's own panel in a group of its own, placed like any other control.
            auto* host = new UIElement(VERTICAL, "generator_panel", 0, 0);
            if (kind == kPianoPanelKind)
                GeneratePianoChordPatternGeneratorUI(phrase, host);
            else if (kind == kStrumPanelKind)
                GenerateStrumPatternGeneratorUI(phrase, host);
            else
                GeneratePercussionGeneratorUI(phrase, host);
            control = host;
            break;
        }
        case 22:
        {
            // The Markov Melody Generator's "Randomize!" and "Reset" act on its model; any other button needs
            // its parameter's hook. A button without either would do nothing: it is not shown.
            void (*markovHook)(PhraseController&, int32_t) = nullptr;
            if (std::strcmp(controller->name.String(), "Markov Melody Generator") == 0)
                markovHook = parameter->key == "rndprst" ? &RandomizeMarkovMelody
                             : parameter->key == "reset" ? &ResetMarkovMelody
                                                         : nullptr;
            // Leaves the control null, so the parameter is passed over after the switch. For the
            // melody generator's two keys the Markov hook takes precedence even if the parameter
            // has an edit hook as well.
            if (!parameter->edit_hook && markovHook == nullptr) break;
            auto* button = new UIButton(parameter->label.String(),
                                        [this, parameter, controller, i, markovHook](UIButton*)
                                        {
                                            if (markovHook != nullptr)
                                                markovHook(*controller, i);
                                            else
                                                parameter->edit_hook(*parameter);
                                            RegenerateEditedPhrase(fGeneratorEdit, false, false);
                                        });
            if (parameter->key == "rndprst") button->SetName(kRandomizeParametersName);
            control = button;
            break;
        }
        case kContourPictureKind:
            // Only the Markov walk's categories name a contour.
            if (std::strncmp(parameter->label.String(), "Markov", 6) == 0)
                control = new UIMarkovContourPicture(parameter->label, PFontManager::Get()->GetLineHeight());
            break;
        case kRestoreButtonKind:
        {
            auto* button = new UIButton("Restore original phrase",
                                        [this, phrase](UIButton*) { RestoreOriginalPhrase(*phrase); });
            // Decided once, when the page is built, by the same test RestoreOriginalPhrase makes
            // for itself. The method's own test still counts if the kept phrase is emptied while
            // the page is open.
            button->SetEnabled(phrase->rhythm_map.CountEvents() > 0);
            button->FixSizeToPreferred();
            control = button;
            break;
        }
        case kMelodyEditorKind:
            control = new UIButton("Edit in 'Melody Editor'", [this](UIButton*) { EditInMelodyEditor(); });
            break;
        case parameter_kind::kPhraseCount:
        {
            // "1" to "4": the count of phrases changes the arrangements offered, so the page is built again
            // after the handler has returned (never under the button that is being clicked).
            auto* group = new UIElement(HORIZONTAL, "phrase_count", 0, 0);
            // The parameter holds the count less one, so button "3" stores 2 and is the one
            // pressed when the value is 2.
            const int32_t current = GeneratorIntValue(parameter->value);
            for (int32_t n = 1; n <= 4; ++n)
            {
                auto* button = new UIButton(PString::Format("%d", n).String(),
                                            [this, controller, i, n](UIButton* b)
                                            {
                                                controller->SetParamValue(i, static_cast<float>(n - 1));
                                                // The arrangement that follows goes back to 0
                                                // because its numbers mean something else for each
                                                // count: 9 is "ABB..." for two phrases, "ABACAB..."
                                                // for three and "Random" for four. Zero exists in
                                                // every list. This relies on the arrangement being
                                                // the very next parameter.
                                                if (i + 1 < controller->CountParameters())
                                                    controller->SetParamValue(i + 1, 0);
                                                PostToInspector(b, this, FourCC("ReGP"));
                                                PostToInspector(b, this, FourCC("rebu"));
                                            });
                button->SetState(current == n - 1 ? 1 : 0);
                group->AddChild(button);
            }
            control = group;
            break;
        }
        case parameter_kind::kArrangement:
        {
            const generator_label label = ParseGeneratorLabel(parameter->label, false);
            // The list depends on the parameter just before this one, so the two must stay
            // neighbours. An arrangement in first place has no count to read and is treated as
            // having one phrase.
            const int32_t phrases = i > 0 ? GeneratorIntValue(controller->GetParamValue(i - 1)) : 0;
            auto* popUp = new UIPopUp();
            const int32_t current = GeneratorIntValue(parameter->value);
            for (const container_arrangement& arrangement : ArrangementsFor(phrases))
            {
                // This message has no target and is never posted: it only carries the value to the
                // field's own callback, which reads it from the chosen item. That callback writes
                // the parameter directly, so no phrase or index is needed here.
                PMessage message(FourCC("geA!"));
                message.AddFloat("val", static_cast<float>(arrangement.value));
                auto* item = new UIMenuItem(arrangement.label, &message, 0, 0);
                item->SetMarked(arrangement.value == current);
                popUp->AddItem(item);
            }
            auto* field = new UIMenuField(ControlsTitle(label.title).String(), "Select", -1, popUp,
                                          UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                          [this, parameter](UIMenuField* self, UIMenuItem* item)
                                          {
                                              if (item == nullptr || item->Message() == nullptr) return;
                                              parameter->value = item->Message()->GetFloat("val", 0);
                                              self->UpdateLabel();
                                              PostToInspector(self, this, FourCC("ReGP"));
                                          });
            field->SetSizeLimits(10, 1000, 10, 60, field->Weight(), -1);
            field->FixHeightToPreferred();
            field->UpdateLabel();
            control = field;
            break;
        }
        case parameter_kind::kNoteSelection:
        {
            // The list lives in the parameter's text; the generator reads it afresh, so the copy is prepared
            // again for both its rhythm and its shape.
            auto* notes = new UIAllowedNotesController(parameter->format,
                                                       [this, parameter](UIAllowedNotesController* self)
                                                       {
                                                           // For this kind the format field holds the list of
                                                           // notes, not a number format as with the sliders. It
                                                           // must be written before the regeneration, which
                                                           // reads it.
                                                           parameter->format = self->GetText();
                                                           RegenerateEditedPhrase(fGeneratorEdit, true, true);
                                                       });
            control = new UILabelGroup(
                parameter->label.IsEmpty() ? "Notes to use:" : parameter->label.String(), -1, notes);
            break;
        }
        case parameter_kind::kNoteSelectionWide:
        {
            auto* text = new UITextControl(10 * PFontManager::ScaleSize(1.0f), 0);
            // Filled before the change callback is attached, so showing the stored text cannot
            // count as an edit and start a regeneration.
            text->SetText(parameter->format.String());
            text->onChange = [this, parameter](UITextControl* self)
            {
                const char* typed = self->GetText();
                // A null text is stored as an empty string, so the format always receives a valid
                // one.
                parameter->format.SetTo(typed != nullptr ? typed : "");
                RegenerateEditedPhrase(fGeneratorEdit, false, false);
                if (!fIdeaVariant) Do("*%s", "Phrase generator parameter changed");
            };
            control = new UILabelGroup(parameter->label.String(), -1, text);
            break;
        }
        case kDescriptorControlKind:
            control = DescriptorControl(controller, i);
            break;
        default:
            NoteUnknownParameterKind(kind);
            break;
        }
        // Covers every case that built nothing, from unknown kinds to buttons without a hook. The
        // skip comes before the row flags are read, so such a parameter neither opens nor closes a
        // row.
        if (control == nullptr) continue;
        if (!parameter->help.IsEmpty()) control->SetHelpText(parameter->help);
        // Points at the control itself, not at the row or the indenting wrapper it may be placed
        // in. For labelled kinds that is the whole label group.
        parameter->control = control;
        UIElement* warning = nullptr;
        if (std::strcmp(parameter->key.String(), "veloequal") == 0)
            warning = new UIString("['warn'] Note: this generator creates absolute notes.", kWarningColour, 0,
                                   0, 0);
        // An open row takes every control that follows, ignoring the narrow indent and any further
        // opening flag. If the first parameter opens and the third closes, all three stand side by
        // side, because the closing flag is tested after its own control has been added. Nothing
        // else reaches the parent in the meantime, so adding the row only when it closes keeps the
        // order of the page.
        if (row != nullptr)
        {
            row->AddChild(control);
            if (warning != nullptr) row->AddChild(warning);
            if ((parameter->flags & PhraseParameter::kClosesSliderRow) != 0)
            {
                parent->AddChild(row);
                row = nullptr;
            }
            continue;
        }
        if ((parameter->flags & PhraseParameter::kOpensSliderRow) != 0)
        {
            // The row is not yet in the parent; a later closing flag or the end of the loop puts
            // it there. A closing flag on the opening parameter itself is not looked at.
            row = new UIElement(HORIZONTAL, "generator_row", 0, 0);
            row->AddChild(control);
        }
        else if ((parameter->flags & kNarrowSliders) != 0)
        {
            // The indent is an empty element with a fixed width of 60 placed before the control,
            // so the pair needs a horizontal wrapper of its own.
            auto* indented = new UIElement(HORIZONTAL, nullptr, 0, 0);
            indented->AddChild(
                new UIElement(PRect(0, 0, kIndent, 1), nullptr, 0, kIndent, kIndent, 1, 1, NO_RESIZE, 0));
            indented->AddChild(control);
            parent->AddChild(indented);
        }
        else
            parent->AddChild(control);
        // The warning follows its control: into the row if this control has just opened one,
        // otherwise onto the page directly below it. Controls that joined a row already open had
        // theirs added before the loop continued.
        if (warning != nullptr) (row != nullptr ? row : parent)->AddChild(warning);
    }
    // A generator from a library file may leave its row open: its controls are shown rather than lost.
    if (row != nullptr) parent->AddChild(row);
}
