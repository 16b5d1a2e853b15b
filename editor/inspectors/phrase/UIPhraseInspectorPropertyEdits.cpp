// The edits of the General and Chord pages: every control's change applied to all selected phrases, and the
// pages' commands.
#include "editor/inspectors/phrase/PhraseVoicingLabel.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "editor/NameVariables.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/UILengthController.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/ArticulationDB.h"
#include "library/TextVariables.h"
#include "model/controller/MelodyRegeneratorHook.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/ChordVoicingDB.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/ElementWindowLock.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{
// A note generator that keeps its own length: changing the phrase's does not regenerate it.
constexpr uint32_t kKeepsGeneratorLength = 0x40000000;

// The magnet modes in the order of their menu.
constexpr int32_t kMagnetModes[5] = {
    PhraseInstance::kMagnetNearest, PhraseInstance::kMagnetAverage, PhraseInstance::kMagnetEnvelopeHighest,
    PhraseInstance::kMagnetEnvelopeAverage, PhraseInstance::kMagnetEnvelopeInKey};
} // namespace

// The chord editor names chords against the phrase's own scale when it has one on, else the composition's
// scale where the phrase starts.
void UIPhraseInspector::ScaleContextChanged()
{
    PhraseInstance* phrase = fCurrentPhrase;
    if (fChordEditor == nullptr || phrase == nullptr) return;
    if (phrase->use_own_scale != 0)
    {
        fChordEditor->SetScale(phrase->own_scale, false);
        return;
    }
    Song* song = CurrentSong();
    if (song == nullptr) return;
    // The fragment tree is brought up to date before it is searched, so the phrase's start is
    // looked up in the present structure. When no fragment is found there, or it has no scale, the
    // chord editor keeps the scale it had.
    song->UpdateStructure();
    if (const SongFragment* fragment =
            SongFragment::FindFragmentAt(phrase->start, song->GetRootFragment(), -1))
        if (const Scale* scale = fragment->GetScale()) fChordEditor->SetScale(*scale, false);
}

// Runs the edit on the editor's selection and marks each phrase straight after its own edit. It
// neither names the change for undo nor announces it: callers follow with Do and, where tracks
// must redraw, PostTrackContents or AnnounceContents. The edit runs before this returns, so
// lambdas may capture the caller's locals by reference.
void UIPhraseInspector::ForSelected(const std::function<void(PhraseInstance*)>& edit)
{
    for (PhraseInstance* phrase : EditorSelection())
    {
        edit(phrase);
        Mark(phrase);
    }
}

// Tells the tracks at once, and with toSelf also asks this panel to rebuild. The rebuild is posted
// to the window's looper as PRbd, so it runs after the message being handled rather than in the
// middle of it. Without a window there is no looper to post to, and the message is handled on the
// spot.
void UIPhraseInspector::AnnounceContents(bool toSelf)
{
    PostTrackContents(false);
    if (!toSelf) return;
    PMessage rebuild(FourCC("PRbd"));
    rebuild.target = this;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window != nullptr)
        window->PostToLooper(rebuild);
    else
        MessageReceived(&rebuild);
}

// The caller must have checked that note_generator is set, since it is dereferenced at once. The
// melody is drawn for def.length, so the new length has to be in the definition before this is
// called. A generator that keeps its own length skips the regeneration flag but still goes through
// the melody call.
void UIPhraseInspector::RequestGeneratorLength(PhraseDef& def)
{
    if ((def.note_generator->flags & kKeepsGeneratorLength) == 0) def.flags |= PhraseDef::kRegenerate;
    // A motive melody is drawn for a length: the old one would only be cut or repeated.
    RegenerateMotiveGeneratorMelody(def.note_generator.get(), def.length);
}

// Gives the first selected phrase a new length in the current resize mode. The phrase argument is
// overwritten by that one, which is why the PLen command can pass nullptr. An empty selection
// leaves everything as it was.
void UIPhraseInspector::ChangeLength(PhraseInstance* phrase, int32_t length)
{
    const std::vector<PhraseInstance*> selection = EditorSelection();
    if (selection.empty()) return;
    phrase = selection.front();
    fLengthShown = phrase;
    // Repeating copies from the notes as they are when the mode is first chosen.
    if (fPreviousResizeMode != V5ResizeMode::kRepeatCrop && fResizeMode == V5ResizeMode::kRepeatCrop)
        for (PhraseInstance* each : selection)
            each->edit_notes = each->rendered_notes;
    // Remembering the mode keeps the copy above to the first change made in repeat mode. Going
    // from 1024 to 2048 and then to 3072 copies the notes once, at 1024; a copy at the second step
    // would take notes already repeated.
    fPreviousResizeMode = fResizeMode;
    const int mode = static_cast<int>(fResizeMode);
    // The panel's resize mode is handed over as a plain number and compared with a PhraseInstance
    // constant, so the values of the two enumerations have to stay in step.
    phrase->SetLength(length, mode, mode == PhraseInstance::kRepeatOrCrop);
    // The rendered list gets its length by hand because a generated phrase is not rendered in this
    // method; its notes stay the old ones until the generator runs.
    phrase->rendered_notes.length = length;
    PhraseDef& def = phrase->definition;
    if (def.IsGenerated() && def.note_generator != nullptr)
    {
        // In the other resize modes a generated phrase changes length without asking its generator
        // for new notes.
        if (fResizeMode == V5ResizeMode::kSetGeneratorLength) RequestGeneratorLength(def);
    }
    Mark(phrase);
    // A generator renders when it is next played: rendering now would consume the regeneration request.
    if (!def.IsGenerated())
        if (Song* song = CurrentSong()) song->RenderPhrases();
}

// Searches the idea lists of all tracks for the pointer. The phrase is not dereferenced here, so
// callers can ask about one that may have left the composition before they touch it.
bool UIPhraseInspector::IsIdeaPhrase(PhraseInstance* phrase) const
{
    Song* song = CurrentSong();
    if (song == nullptr || phrase == nullptr) return false;
    for (int32_t t = 0; t < song->GetTrackCount(); ++t)
        if (song->GetTrack(t)->ideaPhrases.HasItem(phrase)) return true;
    return false;
}

// Changes the length of a phrase kept in a track's idea list, which is not reached through the
// editor's selection. It returns false before touching anything when the length is not positive or
// the phrase is no idea of the current song, and the caller records an undo step on true alone.
bool UIPhraseInspector::ChangeIdeaLength(PhraseInstance* phrase, int32_t length)
{
    // An undo swaps the composition while the panel stays on the phrase it was opened on.
    if (length <= 0 || !IsIdeaPhrase(phrase)) return false;
    PhraseDef& def = phrase->definition;
    if (def.IsGenerated())
        def.flags |= PhraseDef::kRegenerate;
    else
    {
        // Nothing generates a plain phrase again: its notes stretch or shrink with it, so it keeps its shape.
        PhraseNoteList base = def.notes;
        // The copy carries the phrase's present length as the base of the scaling: from 1024 to
        // 1536 the factor is 1.5. It must be read before SetLengthOnly below, or old and new
        // length would be equal and the notes would not scale.
        base.length = phrase->GetLength();
        SetLengthScaled(def.notes, length, base);
    }
    // Set before RequestGeneratorLength, which draws the melody for def.length.
    def.length = length;
    // The regeneration flag is already set for a generated phrase at this point, so what this call
    // adds is the new motive melody.
    if (def.IsGenerated() && def.note_generator != nullptr &&
        fResizeMode == V5ResizeMode::kSetGeneratorLength)
        RequestGeneratorLength(def);
    phrase->SetLengthOnly(length);
    phrase->rendered_notes.length = length;
    Mark(phrase);
    return true;
}

// Handles a choice from the voicing menu. The words starting with CV that are tested here are
// commands; other text is taken as the voicing itself and stored. CVEdit opens an editor and
// returns early, leaving the undo step to the editor's callback, while the remaining choices share
// the label update and undo step at the end.
void UIPhraseInspector::ChooseVoicing(const char* command)
{
    PhraseInstance* current = fCurrentPhrase;
    if (command == nullptr || command[0] == '\0' || current == nullptr) return;
    const std::string chosen = command;
    if (chosen == "CVEdit")
    {
        // The phrase switches to its own custom voicing before the editor opens, so what it plays
        // during editing already follows the edited text. This is marked but not yet recorded as
        // an undo step.
        current->voicing_kind = 2;
        current->voicing_source = PhraseInstance::kVoicingOwn;
        Mark(current);
        const PString name = VoicingNamePart(current->voicing_name);
        if (fVoicingField != nullptr)
            fVoicingField->SetLabel(name.IsEmpty() ? "Custom Voicing" : name.String());
        UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
        if (window == nullptr || fVoicingField == nullptr) return;
        const PRect frame = fVoicingField->GetFrame();
        // The editor works on the phrase's own text; each change and its close reach only phrases still in
        // the composition.
        OpenChordVoicingEditorLayer(
            window, false, nullptr, nullptr, &fVoicingEditText,
            PPoint((frame.left + frame.right) / 2, frame.bottom), 1,
            [this, current]
            {
                Song* song = CurrentSong();
                // The callback holds a plain pointer and can run long after the menu choice.
                // Membership in the song is checked before the phrase is read or written, as an
                // undo or a deletion may have removed it meanwhile.
                if (song == nullptr || !song->ContainsPhrase(current)) return;
                // The current phrase gets the text first, because the loop below copies the
                // voicing from it to the rest of the selection.
                current->voicing_name = fVoicingEditText;
                ForSelected(
                    [current](PhraseInstance* each)
                    {
                        each->voicing_kind = 2;
                        each->voicing_source = PhraseInstance::kVoicingOwn;
                        if (each != current) each->voicing_name = current->voicing_name;
                    });
                // By now the panel may show another phrase, whose label must not be overwritten.
                if (fVoicingField != nullptr && fCurrentPhrase == current)
                    fVoicingField->SetLabel(PhraseVoicingLabel(*current).String());
                Do("Phrase voicing changed");
                PostTrackContents(false);
            },
            [this, current](const PString& text)
            {
                Song* song = CurrentSong();
                if (song == nullptr || !song->ContainsPhrase(current)) return;
                // Changes arriving with their text go to the one phrase being edited and are
                // announced without an undo step. The other callback spreads the voicing to the
                // selection and records the whole edit as one step.
                current->voicing_name = text;
                current->voicing_kind = 2;
                Mark(current);
                PostTrackContents(false);
            });
        return;
    }
    if (chosen == "CVUseTrack" || chosen == "CVUseMaster")
        ForSelected(
            [&](PhraseInstance* each)
            {
                each->voicing_source = chosen == "CVUseTrack" ? PhraseInstance::kVoicingTrack
                                                              : PhraseInstance::kVoicingMasterTrack;
            });
    else if (chosen == "CVOverride")
        ForSelected([](PhraseInstance* each) { each->voicing_source = PhraseInstance::kVoicingOwn; });
    else if (chosen == "CVApplyOnChord")
    {
        // The new value is worked out once from the current phrase and given to the whole
        // selection, so mixed phrases end up alike. With the current phrase at 1 and another at 0,
        // both become 0; flipping them separately would swap them instead.
        const int32_t flag = current->voicing_apply_on_chord != 0 ? 0 : 1;
        ForSelected([flag](PhraseInstance* each) { each->voicing_apply_on_chord = flag; });
    }
    else if (chosen == "CVNone" || chosen == "CVGuitar")
        ForSelected([&](PhraseInstance* each) { each->voicing_kind = chosen == "CVNone" ? 0 : 1; });
    else
        ForSelected(
            [&](PhraseInstance* each)
            {
                // Kind 2 means the voicing is read from voicing_name, while 0 is none and 1 is
                // guitar. The source is set too, since a phrase still following its track or the
                // master track would not use its own text.
                each->voicing_kind = 2;
                each->voicing_source = PhraseInstance::kVoicingOwn;
                each->voicing_name.SetTo(command);
            });
    if (fVoicingField != nullptr) fVoicingField->SetLabel(PhraseVoicingLabel(*current).String());
    Do("Phrase voicing changed");
    PostTrackContents(false);
}

// Carries out the pages' messages by their code. True means the code belongs here, even when the
// message was ignored for a bad value or an absent control; false leaves it to the caller. Most
// cases run in the same order: read the values, edit the selection, name the undo step, announce
// the change.
bool UIPhraseInspector::PropertiesCommand(uint32_t code, PMessage* message)
{
    const int32_t state = message->GetInt32("state", 0);
    switch (code)
    {
    case FourCC("PRbd"):
        PostTrackContents(true);
        return true;
    case FourCC("PVoi"):
    {
        const char* command = nullptr;
        message->FindString("command", &command);
        ChooseVoicing(command);
        return true;
    }
    case FourCC("PLen"):
    {
        const int32_t length = message->GetInt32("length", 0);
        if (length <= 0) return true;
        if (fIdeaVariant)
        {
            // An idea is changed through the panel's own phrase, and the undo step is named only
            // if the change took place.
            if (ChangeIdeaLength(fCurrentPhrase, length)) Do("Phrase length changed");
            return true;
        }
        // ChangeLength reports nothing back, so the empty selection is caught here to avoid an
        // undo step without a change.
        if (EditorSelection().empty()) return true;
        ChangeLength(nullptr, length);
        Do("Phrase length changed");
        AnnounceContents(true);
        return true;
    }
    case FourCC("PRna"):
    {
        // Typing without Enter is accepted and ignored, so half-typed names do not reach the
        // phrases.
        if (!message->GetBool("enterpressed") || fNameField == nullptr) return true;
        const std::string typed = fNameField->GetText() != nullptr ? fNameField->GetText() : "";
        ForSelected(
            [&](PhraseInstance* each)
            {
                // The variables are loaded for this phrase just before its name is expanded;
                // moving these calls out of the loop would give the selection one phrase's values.
                // The expanded text is what is stored, so the variables are not looked up again
                // later.
                UpdateNameVariables();
                each->SetNameVariables();
                each->definition.name = ExpandVariables(typed.c_str());
            });
        Do("Phrases renamed");
        Context::Broadcast("PhrasePropertiesChanged", nullptr, fCurrentPhrase, 0, nullptr, false);
        if (UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr) window->RedrawAll();
        return true;
    }
    case FourCC("PMut"):
        ForSelected([state](PhraseInstance* each) { each->SetMuted(state != 0); });
        fStateChoice = state != 0 ? 1 : 0;
        Do(state != 0 ? "Phrases muted" : "Phrases unmuted");
        PostTrackContents(false);
        return true;
    case FourCC("PInh"):
        if (fCurrentPhrase == nullptr) return true;
        fCurrentPhrase->inhibit_copying_variations = state != 0 ? 1 : 0;
        Mark(fCurrentPhrase);
        Do("Phrase variations inhibited");
        AnnounceContents(true);
        return true;
    case FourCC("PUch"):
    case FourCC("PChd"):
    {
        if (fChordEditor == nullptr) return true;
        const BasicChord* chosen = fChordEditor->GetChordWithOctave();
        if (chosen == nullptr) return true;
        // Copied before the edit, so the loop does not depend on the editor's own chord object
        // staying unchanged.
        const BasicChord chord = *chosen;
        ForSelected(
            [&](PhraseInstance* each)
            {
                // PUch also switches the own chord on or off; PChd replaces the chord and leaves
                // the switch as it stands.
                if (code == FourCC("PUch")) each->use_own_chord = state != 0 ? 1 : 0;
                each->own_chord = chord;
            });
        Do("Phrase chord changed");
        PostTrackContents(false);
        return true;
    }
    case FourCC("PUsc"):
    case FourCC("PAsc"):
    {
        // The two boxes exclude each other: the other one goes off first, on every selected phrase.
        const bool own = code == FourCC("PUsc");
        UIButton* other = own ? fAutoScaleBox : fUseScaleBox;
        const Scale scale = fScaleEditor != nullptr ? fScaleEditor->GetScale() : Scale();
        if (state != 0 && other != nullptr && other->GetState() != 0)
        {
            other->SetState(0);
            other->Invalidate();
        }
        ForSelected(
            [&](PhraseInstance* each)
            {
                if (own)
                {
                    each->own_scale = scale;
                    each->use_own_scale = state != 0 ? 1 : 0;
                    if (state != 0) each->definition.flags &= ~PhraseDef::kAutoScale;
                }
                else
                {
                    if (state != 0)
                    {
                        each->definition.flags |= PhraseDef::kAutoScale;
                        each->use_own_scale = 0;
                    }
                    else
                        each->definition.flags &= ~PhraseDef::kAutoScale;
                }
            });
        // Runs after the phrases are changed because it reads use_own_scale to decide which scale
        // the chord editor names chords by.
        ScaleContextChanged();
        Do("Phrase scale changed");
        PostTrackContents(false);
        return true;
    }
    case FourCC("PScl"):
    {
        if (fScaleEditor == nullptr) return true;
        const Scale scale = fScaleEditor->GetScale();
        ForSelected([&](PhraseInstance* each) { each->own_scale = scale; });
        ScaleContextChanged();
        Do("Phrase scale changed");
        PostTrackContents(false);
        return true;
    }
    case FourCC("PMgO"):
    case FourCC("PLkO"):
    {
        const bool magnet = code == FourCC("PMgO");
        UIMenuField* menu = magnet ? fMagnetMenu : fLockMenu;
        if (menu != nullptr)
        {
            // Switching on always starts with the first algorithm.
            for (int i = 0; i < menu->GetPopUp()->CountItems(); ++i)
                menu->GetPopUp()->ItemAt(i)->SetMarked(i == 0);
            menu->UpdateLabel();
            if (state != 0 && menu->IsHidden()) menu->Show();
            if (state == 0 && !menu->IsHidden()) menu->Hide();
        }
        if (magnet)
        {
            fMagnetChoice = state != 0 ? 1 : 0;
            ForSelected([state](PhraseInstance* each)
                        { each->SetMagnetMode(state != 0 ? PhraseInstance::kMagnetNearest : 0); });
            // While the magnet is on, the transpose controls are disabled; switching it off gives
            // them back.
            if (fTransposeSlider != nullptr) fTransposeSlider->SetEnabled(state == 0);
            if (fTransposeModeControl != nullptr) fTransposeModeControl->SetEnabled(state == 0);
            Do(state != 0 ? "Phrase magnet on" : "Phrase magnet off");
        }
        else
        {
            fLockChoice = state != 0 ? 1 : 0;
            ForSelected([state](PhraseInstance* each) { each->SetLockToScale(state != 0 ? 1 : 0); });
            Do(state != 0 ? "Phrase locked to scale" : "Phrase unlocked from scale");
        }
        PostTrackContents(false);
        return true;
    }
    case FourCC("PMgA"):
    {
        const int32_t item = message->GetInt32("item", -1);
        // A missing item reads as -1 and is dropped here, so the index stays inside the five
        // entries of kMagnetModes. Item 2, for example, gives kMagnetEnvelopeHighest.
        if (item < 0 || item > 4) return true;
        ForSelected([item](PhraseInstance* each) { each->SetMagnetMode(kMagnetModes[item]); });
        Do("Phrase magnet changed");
        AnnounceContents(true);
        return true;
    }
    case FourCC("PLkA"):
    {
        const int32_t item = message->GetInt32("item", -1);
        if (item < 0 || item > 2) return true;
        // The stored lock value is one above the menu item, because 0 means unlocked: items 0 to 2
        // become 1 to 3.
        ForSelected([item](PhraseInstance* each) { each->SetLockToScale(item + 1); });
        Do("Phrase lock to scale changed");
        AnnounceContents(true);
        return true;
    }
    case FourCC("PTrM"):
        // Here state carries the mode number itself, so 0 is a valid choice and negative values
        // are ignored.
        if (state < 0) return true;
        ForSelected([state](PhraseInstance* each) { each->SetTransposeAndInversion(128, state, false); });
        Do("Phrase transpose mode changed");
        PostTrackContents(false);
        return true;
    case FourCC("TArt"):
    {
        // The four values describe one articulation and are written together, so no phrase keeps
        // part of an earlier choice. A message without them gives -1, kNoArticulation, 0 and 0.
        const int32_t hash = message->GetInt32("artihash", -1);
        const int32_t articulation = message->GetInt32("articulation", PhraseInstance::kNoArticulation);
        const int32_t controllerSet = message->GetInt32("controllerset", 0);
        const int32_t articulationSet = message->GetInt32("articulationset", 0);
        ForSelected(
            [&](PhraseInstance* each)
            {
                each->articulation_hash = hash;
                each->phrase_articulation = articulation;
                each->controller_set = controllerSet;
                each->articulation_set = articulationSet;
            });
        Do("Phrase articulation changed");
        return true;
    }
    default:
        return false;
    }
}
