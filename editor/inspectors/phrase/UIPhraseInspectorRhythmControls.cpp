// The Rhythm page's controls of the edited phrase's rhythm generator, and the preview of the rhythm it made.
// The controls post their changes to the inspector, which writes the edited copy's rhythm generator and
// regenerates the copy.
#include "editor/inspectors/phrase/ManualRhythmEditor.h"
#include "editor/inspectors/phrase/RhythmTakeover.h"
#include "editor/inspectors/phrase/UIGeneratorPanel.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/inspectors/phrase/UIPhraseLengthSelector.h"

#include "editor/DragSources.h"
#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UISuperRhythm.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/RhythmLabModel.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/UISlider3Control.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/widgets/UIAccentController.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Bit of a parameter's flags that decides whether menus and choice rows can be used. Sliders,
// check boxes and track menus are built without looking at it.
constexpr uint32_t kRhythmParameterEnabled = 0x1;
// A press on the preview starts a drag of its pattern (EF_RHYTHM_DRAG_OUT): linked-lane presses
// (EF_LINKED_TRACK_COLOUR) would never reach it, so the preview takes that lane colour by hand.
constexpr EditingFlags2 kRhythmPreviewFlags =
    0xC01080C3ull | editing_flags::EF_RHYTHM_DRAG_OUT | editing_flags::EF_DROP_STRIP;
// The preview puts its hits on this one pitch, so they line up in a single row and show timing
// alone.
constexpr int32_t kRhythmPreviewPitch = 60;

float RhythmTextWidth(const char* text)
{
    int32_t w = 0, h = 0;
    PFontManager::Get()->StringWidth(text, &w, &h, nullptr);
    return static_cast<float>(w);
}

PString RhythmTitle(const PString& title)
{
    return PString::Format("%s:", title.String());
}
} // namespace

// Builds the page by walking the rhythm generator's parameters in order and making one control for
// each visible one, then adds the hand-drawing editor where the generator is the manual one, and
// last the preview. Nothing is built unless the phrase has a rhythm generator and its rhythm is
// flagged as generated. The parameters keep pointers to their controls.
void UIPhraseInspector::AddRhythmGeneratorControls(UIElement* parent, PhraseInstance* phrase)
{
    if (parent == nullptr || phrase == nullptr) return;
    PhraseController* rhythm = phrase->definition.rhythm_generator.get();
    if (rhythm == nullptr || (phrase->definition.flags & PhraseDef::kRhythmGenerated) == 0) return;
    const float width = GeneratorControlWidth();
    // Common part of the control messages: the phrase, and the parameter's index as "cont", by
    // which the handler can tell which parameter is meant. The message code differs by kind of
    // control.
    const auto base = [this, phrase](uint32_t code, int32_t index)
    {
        PMessage message(code);
        message.AddPointer("phrase", phrase);
        message.AddInt32("cont", index);
        message.target = this;
        return message;
    };
    // Makes a slider for the parameter at this index and stores it there. It takes an index rather
    // than a parameter because the interleaved triples below reach ahead of the loop. The index is
    // not checked, so callers must keep it within the list.
    const auto slider = [&](int32_t index, const char* caption, float barWidth) -> UISliderControl*
    {
        PhraseParameter& parameter = rhythm->parameters[static_cast<size_t>(index)];
        const PMessage message = base(FourCC("Ge!!"), index);
        auto* bar =
            new UISliderControl(barWidth, caption, parameter.format.String(), parameter.min, parameter.max,
                                parameter.text_min.String(), parameter.text_max.String(), &message, 0);
        if (parameter.kind == parameter_kind::kHighlightSlider) bar->trackColor = 0xFF009050;
        bar->SetValue(GeneratorSliderValue(parameter), 3);
        if (!parameter.help.IsEmpty()) bar->SetHelpText(parameter.help);
        parameter.control = bar;
        return bar;
    };
    UIElement* row = nullptr;
    for (int32_t i = 0; i < rhythm->CountParameters(); ++i)
    {
        PhraseParameter* parameter = rhythm->ParameterAt(i);
        // Skipped before its row flags are read, so a hidden slider neither opens nor closes a
        // row.
        if (parameter == nullptr || (parameter->flags & PhraseParameter::kHidden) != 0) continue;
        const int32_t kind = parameter->kind;
        const bool isSlider = kind == parameter_kind::kSlider || kind == parameter_kind::kHighlightSlider;
        // Three pulses' durations and phases are stored interleaved; each triple is shown as one row.
        const bool durations = isSlider && (parameter->flags & PhraseParameter::kOpensSliderRow) != 0 &&
                               std::strcmp(parameter->key.String(), "duration1") == 0;
        const bool phases = isSlider && (parameter->flags & PhraseParameter::kClosesSliderRow) != 0 &&
                            std::strcmp(parameter->key.String(), "phase1") == 0;
        // The triple needs the parameters at i, i+2 and i+4, so a list ending too early falls
        // through to ordinary sliders. With duration1 at 10 the durations are 10, 12 and 14; the
        // next turn finds phase1 at 11 and takes 11, 13 and 15, then i moves to 15 and the loop
        // goes on at 16.
        if ((durations || phases) && i + 4 < rhythm->CountParameters())
        {
            const float tripleWidth = RhythmTextWidth("1  #3: 16  16");
            auto* triple = new UIElement(HORIZONTAL, durations ? "durations" : "phases", 0, 0);
            const char* helps[2] = {durations ? "Duration of second pulse in the interval specified "
                                                "below\n(quarter note, 8th note, 16th "
                                                "note, 32nd note or 64th note)."
                                              : "Starting phase of second pulse in 'pulse width' events.",
                                    durations ? "Duration of third pulse in the interval specified "
                                                "below\n(quarter note, 8th note, 16th "
                                                "note, 32nd note or 64th note)."
                                              : "Starting phase of third pulse in 'pulse width' events."};
            for (int32_t n = 0; n < 3; ++n)
            {
                UISliderControl* bar = slider(i + 2 * n, PString::Format("#%d", n + 1).String(), tripleWidth);
                // The first bar has its format replaced, to carry the #1 label, and keeps the help
                // of its parameter. The second and third get the fixed texts, which say which
                // pulse they belong to.
                if (n == 0) bar->SetFormats("#1: %.0f", "");
                if (n > 0) bar->SetHelpText(helps[n - 1]);
                triple->AddChild(bar);
            }
            parent->AddChild(new UILabelGroup(
                durations ? "Durations:" : "Phases:", RhythmTextWidth("Duration:___"), triple));
            // After the phases the list goes on past the six interleaved sliders.
            if (phases) i += 4;
            continue;
        }
        // Stays null when a kind is unknown or its model is absent; such a parameter is skipped
        // after the switch.
        UIElement* control = nullptr;
        switch (kind)
        {
        case parameter_kind::kSlider:
        case parameter_kind::kHighlightSlider:
            control = slider(i, RhythmTitle(parameter->label).String(), width);
            break;
        case parameter_kind::kLabelledSlider:
        {
            const PMessage message = base(FourCC("Ge2!"), i);
            auto* bar = new UISliderControl(width, parameter->text_min.String(), parameter->format.String(),
                                            parameter->min, parameter->max, nullptr, nullptr, &message, 0);
            bar->SetValue(GeneratorSliderValue(*parameter), 3);
            control = bar;
            break;
        }
        case parameter_kind::kThreePartSlider:
        {
            const PMessage message = base(FourCC("Ge3!"), i);
            auto* three = new UISlider3Control(width, parameter->text_5.String(), parameter->format.String(),
                                               parameter->min, parameter->max, &message);
            three->innerSlider->SetCaptions(parameter->text_4.String(), parameter->text_6.String());
            three->SetValue(GeneratorSliderValue(*parameter));
            // This control edits two numbers of one parameter: the outer value and value2, which
            // goes to the inner slider.
            three->innerSlider->SetSecondValue(parameter->value2);
            control = three;
            break;
        }
        case parameter_kind::kCheckBox:
        {
            const PMessage message = base(FourCC("GeC!"), i);
            auto* box = new UICheckBox(parameter->label.String(), &message, nullptr, false);
            box->SetSizeLimits(-1, -1, -1, 50, box->Weight(), -1);
            box->SetState(parameter->value != 0 ? 1 : 0);
            control = box;
            break;
        }
        case parameter_kind::kMenu:
        case parameter_kind::kBitMenu:
        {
            // A bit menu holds several choices at once in one number, a plain menu a single
            // choice. Choice 3 stands for the value 8 in a bit menu, so a parameter at 10, which
            // is 8 + 2, shows choices 3 and 1 as marked.
            const bool bits = kind == parameter_kind::kBitMenu;
            const generator_label label = ParseGeneratorLabel(parameter->label, bits);
            auto* popUp = new UIPopUp();
            auto* field = new UIMenuField(RhythmTitle(label.title).String(), "Select", -1, popUp,
                                          UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
            const int32_t current = GeneratorIntValue(parameter->value);
            for (const generator_choice& choice : label.choices)
            {
                // Choices carry their own numbers, so leaving one out does not shift the values of
                // those after it.
                if (choice.leftOut) continue;
                if (choice.separator)
                {
                    popUp->AddSeparator();
                    continue;
                }
                const int32_t value = bits ? int32_t(1) << choice.number : choice.number;
                PMessage message = base(bits ? FourCC("GeMM") : FourCC("GeM!"), i);
                // Sent as a float, the type parameter values are kept in. A single bit is a power
                // of two, so the conversion loses nothing.
                message.AddFloat("val", static_cast<float>(value));
                message.AddPointer("menu", field);
                // The rhythm menus show a leading "-" as it stands and keep the choice.
                const PString text =
                    choice.disabled ? PString::Format("-%s", choice.text.String()) : choice.text;
                auto* item = new UIMenuItem(text.String(), &message, 0, 0);
                item->SetMarked(bits ? (current & value) != 0 : current == value);
                popUp->AddItem(item);
            }
            // The field's label is refreshed after the items have been added and marked, since it
            // shows the marked choice.
            field->UpdateLabel();
            field->SetEnabled((parameter->flags & kRhythmParameterEnabled) != 0);
            control = field;
            break;
        }
        case parameter_kind::kTrackMenu:
        {
            auto* popUp = new UIPopUp();
            Song* song = CurrentSong();
            Track* own = fRhythmEditTarget != nullptr ? fRhythmEditTarget->track : nullptr;
            if (song != nullptr)
                for (int32_t t = 0; t < song->GetTrackCount(); ++t)
                {
                    Track* track = song->GetTrack(t);
                    // Audio tracks, folders and the track with ID -100 are left out, but t + 1
                    // still counts them. If the second track is a folder, the menu runs 1, 3, 4,
                    // and the numbers remain positions in the song.
                    if (track == nullptr || track->GetID() == -100 || track->GetType() == Track::kTypeAudio ||
                        track->GetType() == Track::kTypeFolder)
                        continue;
                    PMessage message(FourCC("GeT!"));
                    message.AddInt32("cont", i);
                    message.AddInt32("trackid", track->GetID());
                    message.target = this;
                    auto* item = new UIMenuItem(
                        PString::Format("%d: %s", t + 1, track->GetDisplayName().String()).String(), &message,
                        0, 0);
                    // The chosen track is kept by ID in int_value, not in the float value other
                    // menus use, and so is independent of the track's position.
                    item->SetMarked(track->GetID() == parameter->int_value);
                    // The track being edited is listed but cannot be chosen, so its rhythm cannot
                    // be pointed at itself from here. Without an edit target, own is null and the
                    // listed tracks are all enabled.
                    item->SetEnabled(track != own);
                    popUp->AddItem(item);
                }
            // An empty menu gets one disabled line without a message, so opening it shows why
            // there is nothing to choose.
            if (popUp->CountItems() == 0)
                popUp
                    ->AddItem(new UIMenuItem("No MIDI tracks too choose from",
                                             static_cast<const PMessage*>(nullptr), 0, 0))
                    ->SetEnabled(false);
            auto* field = new UIMenuField(RhythmTitle(parameter->label).String(), "Select", -1, popUp,
                                          UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
            field->SetSizeLimits(10, 300, 10, 50, field->Weight(), -1);
            field->UpdateLabel();
            control = field;
            break;
        }
        case parameter_kind::kChoices:
        case parameter_kind::kWideChoices:
        case parameter_kind::kToggles:
        case parameter_kind::kWideToggles:
        {
            // The toggle kinds keep a set of bits, the choice kinds one number. As in the menus,
            // toggle 2 is stored as 4, and toggles 0 and 2 together as 5.
            const bool mask = kind == parameter_kind::kToggles || kind == parameter_kind::kWideToggles;
            const bool wide = kind == parameter_kind::kWideChoices || kind == parameter_kind::kWideToggles;
            auto* options = new UIUniversalController(mask ? 3 : 1, wide ? 16 : 6);
            const generator_label label = ParseGeneratorLabel(parameter->label, mask);
            options->fLabel = RhythmTitle(label.title);
            for (const generator_choice& choice : label.choices)
                if (!choice.leftOut && !choice.separator)
                    options->AddValue(choice.text.String(),
                                      mask ? int32_t(1) << choice.number : choice.number);
            options->SetValue(GeneratorIntValue(parameter->value));
            const PMessage message = base(mask ? FourCC("GUMM") : FourCC("GUM!"), i);
            options->fAction = [message](UIUniversalController* self, int32_t value)
            {
                // The message is kept as a template and copied for each click. Adding the value to
                // the template itself would pile up one "value" entry per click. The copy goes
                // through the window's looper, so the change is handled after the control's own
                // callback has returned.
                PMessage copy(message);
                copy.AddInt32("value", value);
                if (UIElementWindow* window = self->Window()) window->PostToLooper(copy);
            };
            options->SetEnabled((parameter->flags & kRhythmParameterEnabled) != 0);
            control = options;
            break;
        }
        // The accent writes its parameter directly and regenerates at once instead of posting a
        // message. The callback keeps a pointer to the parameter, so the generator's parameter
        // list must outlive this control. An idea variant is regenerated as well, but no undo step
        // is recorded.
        case 31:
        {
            auto* accent =
                new UIAccentController(static_cast<signed char>(GeneratorIntValue(parameter->value)),
                                       [this, parameter](UIAccentController* self)
                                       {
                                           parameter->value = static_cast<float>(self->velocity);
                                           RegenerateEditedPhrase(fGeneratorEdit, false, false);
                                           if (!fIdeaVariant) Do("Rhythm generator accent changed");
                                       });
            control = new UILabelGroup(RhythmTitle(parameter->label).String(),
                                       RhythmTextWidth("Strong Accent:") + 8, accent);
            break;
        }
        case parameter_kind::kRhythmEditor:
        {
            auto* model = dynamic_cast<SuperRhythm*>(rhythm->accent_model.get());
            // An accent model of another type cannot be shown by this editor; leaving with no
            // control drops the parameter from the page.
            if (model == nullptr) break;
            control =
                new UISuperRhythm(model,
                                  [this](UISuperRhythm* self)
                                  {
                                      // The rhythm editor says whether a new seed was asked for,
                                      // and this is passed on to the regeneration. The accent
                                      // control above passes false.
                                      RegenerateEditedPhrase(fGeneratorEdit, self->NewSeedAsked(), false);
                                      if (!fIdeaVariant) Do("Rhythm Lab parameter changed");
                                  });
            break;
        }
        default:
            NoteUnknownParameterKind(kind);
            break;
        }
        if (control == nullptr) continue;
        if (!parameter->help.IsEmpty() && kind != parameter_kind::kRhythmEditor)
            control->SetHelpText(parameter->help);
        parameter->control = control;
        // Other controls go straight to the page. If a slider row is still open at that point,
        // they come out above it, because the row is added when it is closed.
        if (!isSlider)
        {
            parent->AddChild(control);
            continue;
        }
        // Sliders are gathered between the opening and the closing flag: open, plain, close gives
        // one row of three. A slider that comes while no row is open takes a line of its own.
        if (row == nullptr && (parameter->flags & PhraseParameter::kOpensSliderRow) != 0)
            row = new UIElement(HORIZONTAL, "rhythm_row", 0, 0);
        if (row == nullptr)
        {
            parent->AddChild(control);
            continue;
        }
        // Sharing a row needs fixed narrow limits in place of the full width these sliders were
        // made with.
        control->SetSizeLimits(80, 130, 20, 20, NO_RESIZE, -1);
        row->AddChild(control);
        if ((parameter->flags & PhraseParameter::kClosesSliderRow) != 0)
        {
            parent->AddChild(row);
            row = nullptr;
        }
    }
    // A row whose closing flag did not come, for example because that slider is hidden, is added
    // here; otherwise its sliders would not appear.
    if (row != nullptr) parent->AddChild(row);

    // Cleared first, so that a generator without hand drawing does not leave the pointer on an
    // editor from an earlier build of the page.
    fManualRhythm = nullptr;
    if (std::strcmp(rhythm->name.String(), kManualEditingName) == 0)
    {
        // The hand-drawn hits: every edit becomes the edited copy's rhythm at once.
        EditorOptionValues* options = fEditor != nullptr ? &fEditor->Options() : nullptr;
        fManualRhythm = new ManualRhythmEditor(
            *rhythm, phrase->GetLength(), options != nullptr ? &options->snap : nullptr,
            options != nullptr ? &options->grid : nullptr, this,
            [this](const PhraseController& drawn)
            {
                // The edited phrase is looked up anew at each edit rather than captured, as it may
                // have been replaced since the page was built. If it has no rhythm generator, the
                // drawing is dropped.
                PhraseInstance* edited = EditedPhrase();
                if (edited == nullptr || edited->definition.rhythm_generator == nullptr) return;
                // The drawn hits go into the generator before the regeneration, which has to work
                // from them.
                TakeDrawnRhythm(*edited->definition.rhythm_generator, drawn);
                RegenerateEditedPhrase(fGeneratorEdit, true, false);
                if (!fIdeaVariant) Do("*Phrase rhythm changed");
            });
        parent->AddChild(fManualRhythm);
    }

    // The rhythm the phrase plays, as plain hits. It is dragged out as a rhythm pattern, and a rhythm dropped
    // on it replaces the rhythm as one dropped on the drop target does.
    auto* preview = new PhraseEditorElement2(nullptr, kRhythmPreviewFlags, EM_EDIT_RHYTHM);
    preview->SetName("rhythm_preview_editor");
    preview->phraseColour = PhraseEditorElement2::kLinkedTrackColour;
    preview->SetHelpText("Rhythm preview (not editable).\nYou can drag this pattern, or drop other rhythm "
                         "patterns here to replace the rhythm.");
    // Phrase drops are accepted through the first free of the four drop slots, so drop types
    // already set on the element are kept.
    for (int slot = 0; slot < 4; ++slot)
        if (preview->DropType(slot) == 0)
        {
            preview->SetDropType(slot, drag_code::kPhrase);
            break;
        }
    preview->SetMessageDroppedHook([this](UIElement* element, PMessage* message)
                                   { HandleRhythmDrop(element, message); });
    fRhythmPreviewPhrase = std::make_unique<PhraseInstance>();
    preview->AddPhraseInstance(fRhythmPreviewPhrase.get());
    // The height is 1.3 times the scaled font unit, rounded down: a unit of 12 gives 15. Passing
    // it as both minimum and maximum fixes the height while the width can grow.
    const float height = std::floor(1.3f * PFontManager::ScaleSize(1.0f));
    preview->SetSizeLimits(64, 64000, height, height, 0, -1);
    fRhythmPreview = preview;
    // Fills the preview from the edited phrase; it needs both fRhythmPreview and
    // fRhythmPreviewPhrase set, hence its place after them.
    RefreshRhythmPreviews();
    parent->AddChild(preview);
}

// Brings the rhythm displays in line with the edited phrase, and has to be called again when its
// rhythm changes, as the preview shows copies. The percussion rows and the panel host are
// refreshed even when there is no preview; the rest needs the preview, its phrase and an edited
// phrase.
void UIPhraseInspector::RefreshRhythmPreviews()
{
    RefreshPercussionRowPreviews();
    if (fPanelHost != nullptr) fPanelHost->Invalidate();
    PhraseInstance* edited = EditedPhrase();
    if (fRhythmPreview == nullptr || fRhythmPreviewPhrase == nullptr || edited == nullptr) return;
    // The regeneration fitted the rhythm to the phrase as the composition plays it: a shorter pattern is
    // repeated (with the variations its length settings ask for) or scaled, a longer one cut.
    const int32_t length = std::max(1, edited->GetLength());
    // Works on a copy, so the removals and the changed pitches below do not reach the phrase's own
    // rhythm.
    PhraseNoteList hits = edited->definition.rhythm;
    // Runs from the end because removing an event moves the later ones down; going forward would
    // skip the one after each removal. A hit counts as outside from its start alone: at a length
    // of 1024, one starting at 1023 stays and one at 1024 goes.
    for (int32_t n = hits.CountEvents() - 1; n >= 0; --n)
        if (hits.EventAt(n).IsDeleted() || hits.EventAt(n).start >= length) hits.events.RemoveAt(n);
    for (int32_t n = 0; n < hits.CountEvents(); ++n)
        hits.EventAt(n).note_rendered = kRhythmPreviewPitch;
    hits.length = length;
    PhraseInstance& shown = *fRhythmPreviewPhrase;
    // The same hits go into the definition, the rendered notes and the edit notes, so the preview
    // phrase agrees with itself whichever list is read and needs no rendering of its own.
    shown.definition.notes = hits;
    shown.definition.length = length;
    shown.length = length;
    shown.rendered_notes = hits;
    shown.edit_notes = hits;
    // The range shown is the length rounded up to a multiple of 256 by integer division: 1000
    // gives 1255 / 256 = 4, so 1024, and 1024 itself stays 1024. As the length is at least 1, the
    // range is at least 256 and not empty.
    fRhythmPreview->SetTickRange(0, (length + 255) / 256 * 256);
    // The zoom follows the new tick range, and the note range follows the new hits, so both come
    // after the data is set; the redraw is asked for last.
    fRhythmPreview->ZoomToFitWidth(260);
    fRhythmPreview->ComputeNoteRange();
    fRhythmPreview->Invalidate();
}
