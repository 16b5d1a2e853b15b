// The popups of the master track's scale, tempo and signature captions, and the inheritance popups of a chord
// slot. Every choice is applied to the song at once and recorded as one undo step; the popups stay open for
// further choices until the window closes them like any transient layer.
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "library/DatabaseRecord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "theory/PitchClass.h"
#include "theory/ScaleDB.h"
#include "theory/ScaleLibrary.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIBubbleLayer.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace
{
// Beats per minute, one button each in OpenTempoPopup. A preset is lit by exact comparison with
// the fragment's own tempo, and 0 must not appear here because the popup's choose handler takes 0
// to mean "Other:".
constexpr std::array<int, 11> kTempoPresets = {80, 90, 100, 110, 115, 120, 125, 130, 135, 140, 160};
// A transient, non-modal layer that the window closes on an outside click.
constexpr uint32_t kMarkerPopupLayerFlags = 0x584;
// These values up to kPopupEdgeWidth are tokens, not colours or lengths: some are resolved here
// through ThemeValue, the others are handed to the toolkit elements as they are.
constexpr uint32_t kWindowBackground = 0xF00000;
constexpr uint32_t kNormalText = 0xF30000;
constexpr uint32_t kLabelColour = 0xFF0000;
constexpr uint32_t kListSelectionActive = 0xF70000;
constexpr uint32_t kButtonHover = 0xA30000;
// Looked up like a colour, but MarkerBubble takes just the low byte of the result as a length; the
// same goes for kPopupEdgeWidth.
constexpr uint32_t kPopupCornerRounding = 0x3D0000;
constexpr uint32_t kPopupEdgeColour = 0x3B0000;
constexpr uint32_t kPopupEdgeWidth = 0x3C0000;
constexpr int kPresetStyle = 33;
// Pitch classes counted in semitones from C = 0, so 1 is C sharp/D flat and 10 is A sharp/B flat.
// Their names depend on the key, which is why the scale popup relabels exactly these after a root
// change.
constexpr std::array<int, 5> kBlackKeys = {1, 3, 6, 8, 10};

// One row of three scale buttons. A scale and its help text share an index, so both arrays must be
// kept in the same order.
struct scale_group
{
    // Used as the element name of the row, not shown as a caption.
    const char* name;
    // Each string serves as button label, as the "scale" entry of the button's message and as the
    // name looked up in the scale library, so changing the wording here also changes which scale
    // is found.
    std::array<const char*, 3> scales;
    std::array<const char*, 3> help;
};
constexpr std::array<scale_group, 2> kUpperScaleGroups = {{
    {"scalegrp1",
     {"Major", "Harmonic Major", "Melodic Major"},
     {"Set scale to Natural Major", "Set scale to Harmonic Major", "Set scale to Melodic Major"}},
    {"scalegrp2",
     {"Minor", "Harmonic Minor", "Melodic Minor"},
     {"Set scale to Natural Minor", "Set scale to Harmonic Minor", "Set scale to Melodic Minor"}},
}};
// Kept apart from the upper groups because the row of church modes is placed between them and this
// one.
constexpr scale_group kSetsGroup = {
    "scalegrp3",
    {"Major Set", "Minor Set", "Major+Minor Set"},
    {"Set scale to Major Set", "Set scale to Minor Set", "Set scale to Major+Minor Set"}};
// These have no help texts of their own; OpenScalePopup builds them by putting "Set scale to "
// before the name.
constexpr std::array<const char*, 7> kChurchModeNames = {"Ionian",     "Dorian",  "Phrygian", "Lydian",
                                                         "Mixolydian", "Aeolian", "Locrian"};

// The fallback is used just when there is no colour manager at all; once there is one, its answer
// is returned as it comes.
uint32_t ThemeValue(uint32_t token, uint32_t fallback)
{
    UIColorManager* colours = UIColorManager::Get();
    return colours != nullptr ? colours->GetColor(token) : fallback;
}

// The signature in force at a fragment: the value a level shows while it does not override.
TimeSignature InheritedSignature(SongFragment* fragment)
{
    // The signature popup asks for this when the fragment's own signature is not valid, so what
    // comes back is then a value from further up.
    return fragment->GetTimeSignature();
}

// The signature a fragment falls back to when its own is removed.
TimeSignature InheritedAbove(SongFragment* fragment)
{
    // Asks the parent, not the fragment: while a signature is being removed the fragment still
    // carries it, and its own GetTimeSignature would return the value about to go. A fragment
    // without a parent has nothing above it and falls back to 4/4.
    return fragment->parent != nullptr ? fragment->parent->GetTimeSignature() : TimeSignature::FourFour();
}

// The test by which a run of slots is recognised for scales; callers compare with a copy of the
// old scale, taken before the fragment's own is overwritten.
bool SameScale(const Scale& a, const Scale& b)
{
    return a.IsSameAs(&b);
}

// Each chord slot after the fragment in its line that carried the fragment's old value takes the new one, up
// to the first that differs: a value set on a slot holds until the next slot that sets another.
template <typename Same, typename Give> void ApplyLocalRun(SongFragment* fragment, Same same, Give give)
{
    // Levels other than 3, the chord slots, have no run, so callers can call this for any fragment
    // and nothing happens for a composition, part or line.
    if (fragment == nullptr || fragment->level != 3 || fragment->parent == nullptr) return;
    SongFragment* line = fragment->parent;
    // Starts behind the fragment and stops at the end of its line. The fragment itself is not
    // written here; each caller does that itself. With tempos 120, 120, 120, 90, 120 and the first
    // slot set to 100, the second and third become 100, while 90 and the last 120 stay.
    for (int i = line->IndexOfChild(fragment) + 1; i < line->CountChildren(); ++i)
    {
        SongFragment* next = line->ChildAt(i);
        // Ends the run for good instead of skipping the slot: an equal value further on was set
        // anew after a different one and belongs to another run.
        if (!same(next)) break;
        give(next);
    }
}

// A preset button of the popups: style 33, lit in the list selection colour.
UIButton* PresetButton(const char* label, const char* help, std::function<void(UIButton*)> click)
{
    // The click handler may be null: the scale popup builds its buttons first and attaches the
    // handlers once the elements they refer to exist.
    auto* button = new UIButton(label, std::move(click));
    button->SetStyle(kPresetStyle);
    // The popups set the state of a whole group themselves when a choice is made, so that the
    // chosen button is lit and the others go dark.
    button->SetBehaviour(UIB_TOGGLE | UIB_STAYS_ON);
    button->SetOnFillToken(kListSelectionActive);
    button->SetHelpText(help);
    return button;
}

// A preset button with rounded ends, used for the scale names and their "Other:" button; the root
// notes keep the plain form.
UIButton* RoundedScaleButton(const char* label, const char* help, std::function<void(UIButton*)> click)
{
    UIButton* button = PresetButton(label, help, std::move(click));
    // Half the text's line height.
    button->SetRounded(kButtonHover, static_cast<int>(PFontManager::ScaleSize(0.5f)), true);
    return button;
}

UICheckBox* CheckBox(const char* label, bool checked, const char* help, std::function<void(UIButton*)> click)
{
    auto* box = new UICheckBox(label, 0u, nullptr, false);
    // The state is set before the click handler is attached, so filling in the box cannot be taken
    // for a click. The handlers read the new state back with GetState.
    box->SetState(checked ? 1 : 0);
    box->SetHelpText(help);
    box->SetClickHandler(std::move(click));
    return box;
}

// The bubble every marker popup is built on: the title and where the value is defined, then the content.
UIBubbleLayer* MarkerBubble(const char* title, SongFragment* fragment, uint32_t originToken)
{
    // The bubble is returned without belonging to a window: the caller adds its content and then
    // hands it to AddMarkerBubble, which measures it, so everything must be added before that.
    auto* bubble = new UIBubbleLayer(kWindowBackground);
    bubble->SetGroupKind(VERTICAL);
    bubble->pointerSide = UIBubbleLayer::kTop;
    bubble->pointerPosition = 0;
    bubble->pointerLength = 12;
    const auto baseSize = static_cast<float>(PFontManager::Get()->BaseSize());
    // The theme's rounding is meant for a base font size of 14 and grows with the font: the
    // fallback of 8 stays 8 at size 14 and becomes 8 * 21 / 14 = 12 at size 21. Fractions are cut
    // off.
    bubble->cornerRadius =
        static_cast<int32_t>(static_cast<float>(ThemeValue(kPopupCornerRounding, 8) & 0xFF) * baseSize / 14);
    bubble->edgeStyle = 1;
    // Unlike the two lengths, the colour is taken whole, without masking.
    bubble->edgeColor = ThemeValue(kPopupEdgeColour, 0xFF089EFD);
    // Low byte of the theme value again, but not scaled with the font.
    bubble->edgeWidth = static_cast<int32_t>(ThemeValue(kPopupEdgeWidth, 2) & 0xFF);
    bubble->SetMargins(10, 2, 10, 10);
    bubble->AddChild(new UIElement(PRect(0, 0, 1, 2), "gap", 0, 1, 1, 2, 2, 0, 0));
    auto* header = new UIElement(HORIZONTAL, "header", 0, 0.5f);
    PFont* alternate = PFontManager::Get()->GetAlternateFont();
    header->AddChild(new UIString(title, alternate, kNormalText, false));
    // Gives back the reference obtained from GetAlternateFont once the title has been built with
    // it; without an alternate font there is nothing to release.
    if (alternate != nullptr) alternate->Release();
    PString origin(" (as defined in ");
    origin += fragment->GetDisplayPath();
    origin += ")";
    header->AddChild(new UIString(origin.String(), nullptr, originToken, false));
    bubble->AddChild(header);
    return bubble;
}

// Visits the direct children alone, not deeper levels. Subclasses of UIButton are visited too, so
// a caller that wants plain buttons has to sort out the rest itself, as the scale popup does with
// its menu field.
void ForEachButton(UIElement* group, const std::function<void(UIButton*)>& visit)
{
    if (group == nullptr) return;
    for (int i = 0; i < group->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIButton*>(group->ChildAt(i))) visit(button);
}

// Whether fragment is node or below it; pointers are only compared, so a fragment deleted meanwhile is
// simply not found.
bool HoldsFragment(const SongFragment* node, const SongFragment* fragment)
{
    if (node == nullptr) return false;
    // The address is compared before the children are searched, so the node itself counts as
    // holding the fragment. Just the nodes of the tree are dereferenced, not the fragment looked
    // for.
    if (node == fragment) return true;
    for (int i = 0; i < node->CountChildren(); ++i)
        if (HoldsFragment(node->ChildAt(i), fragment)) return true;
    return false;
}

} // namespace

// ---- placing and closing

namespace
{
// Hangs the bubble below the point with its tip on it, pushed left when it would leave the window on the
// right and up when it would leave it at the bottom; the tip keeps pointing at the point.
uint32_t AddMarkerBubble(UIWindowBase* window, UIBubbleLayer* bubble, PPoint point,
                         std::function<void()> closed)
{
    // A caption partly scrolled out above the window would otherwise put the bubble's tip above
    // its top edge.
    if (point.y < 0) point.y = 0;
    // Measured under the window's lock, waited for as the layer's own addition below waits for it: a bubble
    // opened while another thread held the window for a moment would otherwise hang unmeasured, past the
    // window's edge. It is refused only to a window that is going away.
    bool locked = false;
    if (window->LockWindow())
    {
        locked = true;
        // The minimum sizes read below come from this pass over the bubble's content, so it has to
        // run first.
        bubble->CalculateGroupLimits();
        const PRect bounds =
            window->GetRootElement() != nullptr ? window->GetRootElement()->GetFrame() : PRect();
        const float width = bubble->MinWidth();
        const float height = bubble->MinHeight();
        // A point left of the window gives a negative shift, which moves the pointer the other way
        // than the overflow on the right does.
        float shift = point.x < 0 ? point.x : 0;
        const PPoint tip = bubble->GetPointerTip();
        // With the point at 380, the tip at 20, a width of 200 and a window 500 wide, the right
        // edge would be at 560, so the shift is 60. Once the pointer has moved by 60 the tip is at
        // 80, the bubble starts at 300 and ends at 500. The std::min term adds something just for
        // a negative x.
        if (point.x - tip.x + width > bounds.Width())
            shift = (point.x - tip.x + width - bounds.Width()) + std::min(point.x, 0.0f);
        // Vertically the point itself is replaced instead of moving the pointer: at 560 with a
        // height of 100 in a window 600 high, it becomes 500.
        if (point.y + height > bounds.Height()) point.y = bounds.Height() - height;
        // The bubble takes its minimum size before the children are laid out in it, and the
        // pointer is moved last, on a bubble that has its final width.
        bubble->SetFrame(PRect(0, 0, width, height));
        bubble->LayoutChildren(width, height);
        bubble->MovePointerX(shift);
    }
    // Released before AddLayer, which waits for the window's lock itself, and just when it was
    // obtained above.
    if (locked) window->UnlockWindow();
    // Asked for again because MovePointerX may have changed it; the tip read during measuring
    // would put the layer in its unshifted place.
    const PPoint tip = bubble->GetPointerTip();
    PPoint at{point.x - tip.x, point.y - tip.y};
    const uint32_t id = window->AddLayer(bubble, at, 1, kMarkerPopupLayerFlags, 0, true);
    // The handler is registered by the layer's id, so it can be set no earlier than this. It keeps
    // its own copy of the callback, because the parameter is gone by the time the popup closes.
    if (closed) window->SetHandlerById(id, [closed](uint32_t) { closed(); });
    return id;
}
} // namespace

namespace
{
// Marks the fragment's value as being edited; the popup's close callback takes the mark off again when the
// fragment is still in the song the view shows (a popup may outlive a composition replaced under it).
std::function<void()> MarkBeingEdited(SongView* view, SongFragment* fragment,
                                      uint8_t SongFragment::*beingEdited)
{
    // The mark is set at the call itself, not when the returned callback runs. The pointer to
    // member lets the one function serve the tempo, signature and scale marks.
    fragment->*beingEdited = 1;
    // Kept to tell later whether the view still shows the same song; until that is known, the
    // closing callback merely compares it.
    const Song* edited = view->song;
    return [view, fragment, beingEdited, edited]
    {
        // The order of the tests matters: the remembered song is dereferenced after it has proved
        // to be the one the view shows, and the fragment is written after it has been found in
        // that song's tree.
        if (view->song == edited && edited != nullptr && HoldsFragment(edited->rootFragment, fragment))
            fragment->*beingEdited = 0;
    };
}
} // namespace

// ---- applying a change

void MarkerValuePopups::ApplyFragmentTempo(SongFragment* fragment, float tempo)
{
    // Besides a tempo in beats per minute this accepts -1, which the inheritance popup passes to
    // make a fragment inherit again.
    if (fragment == nullptr || fView.song == nullptr) return;
    // The stored value, not the one in force, and taken before anything is written. Inheriting
    // slots therefore form a run as well: with -1, -1, 120 and the first set to 140, the result is
    // 140, 140, 120.
    const float old = fragment->tempo;
    ApplyLocalRun(
        fragment, [old](SongFragment* next) { return next->tempo == old; },
        [tempo](SongFragment* next) { next->tempo = tempo; });
    // Playback carries on from the same bar and beat under the new tempo.
    RTSongRendererHandler* hub = fView.editor != nullptr ? fView.editor->GetHub() : nullptr;
    // Each link from editor to renderer may be absent; the change is then made without touching
    // playback.
    RTSongRenderer* renderer = hub != nullptr ? hub->GetRenderer(0) : nullptr;
    const bool playing = renderer != nullptr && renderer->IsPlaying();
    // MarkPosition and SeekToMark enclose the write of the fragment's tempo and the structure
    // flag. Both depend on the one value of playing read before, so a seek is not made without a
    // mark having been set.
    if (playing) renderer->MarkPosition();
    fragment->tempo = tempo;
    fView.song->SetStructureChanged(true);
    if (playing) renderer->SeekToMark();
    // Comes after the tempo is stored and the structure flagged, so that the audio phrases are
    // worked out from the new state.
    fView.song->UpdateAudioPhrases();
    fView.BroadcastChange("FragmentDataChanged", fragment);
    // Recorded after the song has been changed, so the step covers the finished change, including
    // the slots of the run.
    fView.RecordUndo("Tempo changed to %.2f", static_cast<double>(tempo));
    // The view may be without a window; the song is changed all the same and just the redraw is
    // left out.
    if (fView.Window() != nullptr) fView.Invalidate();
}

void MarkerValuePopups::ApplyFragmentSignature(SongFragment* fragment, TimeSignature signature)
{
    if (fragment == nullptr || fView.song == nullptr) return;
    // When the edit is refused nothing has been touched yet, so leaving here needs no clean-up and
    // records no undo step. Past this line EndStructureEdit must be reached, so no early return
    // may be added in between.
    if (!fView.BeginStructureEdit()) return;
    const TimeSignature old = fragment->signature;
    // Has to run before the new signature is stored: GetTimeSignature must still return the old
    // one in force as the starting point. An invalid new signature means the fragment will
    // inherit, so the chords are fitted to what lies above it.
    if (marker_settings.resizeChordsOnSignatureChange != 0)
    {
        // The bars the chords fill now are those of the signature in force: a fragment without its own
        // would otherwise be rescaled from the 256 ticks an unset value counts as.
        fragment->RescaleToSignature(fragment->GetTimeSignature(),
                                     signature.IsValid() ? signature : InheritedAbove(fragment),
                                     marker_settings.keepLineLengths != 0);
        // Keeping the line lengths can remove chords at the ends of lines, which affects the
        // tracks' content, so they are invalidated over the whole song.
        if (marker_settings.keepLineLengths != 0)
            fView.song->InvalidateTracks(0, SongView::kWholeSongEnd, true);
    }
    ApplyLocalRun(
        fragment, [old](SongFragment* next) { return next->signature == old; },
        [signature](SongFragment* next) { next->signature = signature; });
    // Stored after the run, and after the rescaling above, both of which work from the previous
    // state.
    fragment->signature = signature;
    // The current fragment is dropped together with flagging the structure; the insert menu does
    // the same pair of steps for a new tempo or signature.
    fView.song->currentFragment = nullptr;
    fView.song->SetStructureChanged(true);
    fView.EndStructureEdit();
    // The layout is rebuilt once the edit has ended, from the finished structure, and before
    // listeners are told and the view is redrawn.
    fView.RebuildLayout();
    fView.BroadcastChange("SongStructureChanged", fragment);
    fView.RecordUndo("Time Signature changed");
    if (fView.Window() != nullptr) fView.Invalidate();
}

void SongView::ForgetHover()
{
    // The popups call this right after opening and before the view is invalidated, so the next
    // drawing does not show something as hovered that now lies behind a popup.
    hovered_segment = nullptr;
    // Iterates by reference to pointer, since the entries of the array themselves must be cleared
    // and not copies of them.
    for (void*& reference : hover)
        reference = nullptr;
}

// The common last part of every scale change in the popups: the caller has already written the
// fragment's scale, and its run where there is one. From here on the chords are adapted if wanted,
// the tracks invalidated and sounding notes stopped, then the change is announced and recorded.
void MarkerValuePopups::ApplyFragmentScaleChange(SongFragment* fragment, bool quotedName)
{
    if (fragment == nullptr || fView.song == nullptr) return;
    if (marker_settings.chordsFollowScaleChanges != 0)
    {
        // A fragment whose own scale has just been switched off is adapted to the scale it now
        // inherits, not to the inactive one it still stores.
        const Scale* scale =
            SongFragment::IsScaleSet(fragment->scale) ? &fragment->scale : fragment->GetScale(0);
        fragment->AdaptChordToScale(scale);
        fragment->RefreshChords();
    }
    // Invalidated whether or not the chords were adapted, since the tracks can depend on the scale
    // as well as on the chords.
    fView.song->InvalidateTracks(0, SongView::kWholeSongEnd, true);
    fView.song->SetStructureChanged(true);
    // Notes started under the old scale would otherwise go on sounding, as their ends may no
    // longer match the notes of the new one.
    if (fView.editor != nullptr && fView.editor->GetAudioRenderer() != nullptr)
        for (Track* track : fView.song->tracks)
            fView.editor->GetAudioRenderer()->TrackAllNotesOff(track);
    fView.BroadcastChange("FragmentDataChanged", fragment);
    // The inheritance popup names the scale without quotes, the scale popup within them.
    fView.RecordUndo(quotedName ? "Scale changed to '%s'" : "Scale changed to %s",
                     fragment->scale.GetName().String());
    if (fView.Window() != nullptr) fView.Invalidate();
}

void MarkerValuePopups::ApplyFragmentScaleRoot(SongFragment* fragment, int root)
{
    if (fragment == nullptr) return;
    // A copy, not a reference: the run is recognised by the scale as it was before the fragment's
    // own is changed.
    const Scale old = fragment->scale;
    // The second remainder is needed because % keeps the sign in C++: -1 gives -1, then 11. Values
    // above the octave wrap too, so 14 becomes 2.
    const auto pitchClass = static_cast<int16_t>(((root % 12) + 12) % 12);
    ApplyLocalRun(
        fragment, [&old](SongFragment* next) { return SameScale(next->scale, old); },
        [pitchClass](SongFragment* next)
        {
            // Just the root is changed, so each slot keeps its intervals and name. The degree
            // table depends on the root and has to be rebuilt after each such write.
            next->scale.root = pitchClass;
            next->scale.UpdateDegreeTable();
        });
    // A fragment that carried no scale of its own takes the one in force, on the new root.
    if (!SongFragment::IsScaleSet(fragment->scale)) fragment->scale = *fragment->GetScale(0);
    // The fragment is written after its run, and by now it has a scale to put the root on, either
    // its own or the copy of the one in force.
    fragment->scale.root = pitchClass;
    fragment->scale.UpdateDegreeTable();
    ApplyFragmentScaleChange(fragment);
}

void MarkerValuePopups::ApplyFragmentScaleName(SongFragment* fragment, const char* name)
{
    if (fragment == nullptr || name == nullptr) return;
    // "Other" is the name of the last button, not of a scale; it stands for the scale last picked
    // from the menu, which the menu's callback stores before calling this.
    const PString chosen = PString(name) == "Other" ? other_scale_name : PString(name);
    // The stored scale identifies the run, even when it is not set; inForce below is a separate
    // copy because an inheriting fragment differs in the two.
    const Scale old = fragment->scale;
    const Scale inForce =
        SongFragment::IsScaleSet(fragment->scale) ? fragment->scale : *fragment->GetScale(0);
    // The key is kept when the kind of scale changes: choosing "Minor" while D Major is in force
    // gives D Minor, whatever root the library entry has.
    const int16_t root = static_cast<int16_t>(((inForce.root % 12) + 12) % 12);
    Scale library;
    ScaleLibrary* scales = GetScaleLibrary();
    // The lookup is skipped without a name or without a library. The search fills library, whose
    // content is used just when found is true.
    const bool found = !chosen.IsEmpty() && scales != nullptr && scales->FindScale(chosen.String(), &library);
    // A name the library does not know keeps the intervals and name; the root is set all the same.
    auto give = [&](SongFragment* target, const Scale& base)
    {
        target->scale = found ? library : base;
        // Overwrites the library's root, and the valid mark makes the scale count as the target's
        // own. The degree table comes last because it is built from the new intervals and root.
        target->scale.root = root;
        target->scale.valid = 1;
        target->scale.UpdateDegreeTable();
    };
    // A slot of the run falls back on its own scale when the name is not found, the fragment below
    // on the one in force.
    ApplyLocalRun(
        fragment, [&old](SongFragment* next) { return SameScale(next->scale, old); },
        [&](SongFragment* next) { give(next, next->scale); });
    // With the scale in force as base, a fragment that inherited until now ends up with usable
    // intervals also when the library does not know the name.
    give(fragment, inForce);
    ApplyFragmentScaleChange(fragment);
}

// ---- the tempo popup

uint32_t MarkerValuePopups::OpenTempoPopup(SongFragment* fragment, PPoint at)
{
    // Set before the checks, so it also names a popup that was asked for but not opened;
    // last_popup_layer keeps its earlier value in that case.
    last_popup = "tempo";
    UIWindowBase* window = fView.ChordToolWindow();
    if (fragment == nullptr || window == nullptr) return 0;
    UIBubbleLayer* bubble = MarkerBubble("Tempo", fragment, kNormalText);
    auto* presets = new UIElement(HORIZONTAL, "buttongrp", 0, 0.5f);
    presets->SetSpacing(6);
    auto* other = new UIElement(HORIZONTAL, "buttongrp2", 0, 0.5f);
    auto* controller = new UITempoController2(nullptr);
    controller->SetName("tempo");
    // The range is set before the tempo is filled in, so that the controller already has its
    // limits when it receives a value.
    controller->minimum = 10;
    controller->maximum = 360;
    // The tempo in force, so an inheriting fragment shows a real number. onChange is attached
    // further down, so filling in the value does not change the song.
    controller->SetTempo(fragment->GetTempo());
    // Becomes true when a preset equals the fragment's own tempo. A fragment that inherits 120
    // matches none: "Other:" is lit and the controller shows 120.
    bool matched = false;
    // A preset applies its tempo; "Other:" (0) applies what the controller shows.
    auto choose = [this, fragment, presets, other, controller](int tempo)
    {
        // The choice is compared with the tempo in each button's message, not with its label. For
        // "Other:" the value is 0, which no preset carries, so all of them go dark.
        ForEachButton(
            presets,
            [tempo](UIButton* button)
            {
                button->SetState(
                    button->Message() != nullptr && button->Message()->GetInt32("tempo", 0) == tempo ? 1 : 0);
            });
        ForEachButton(other, [tempo](UIButton* button) { button->SetState(tempo == 0 ? 1 : 0); });
        // The controller can be used just while "Other:" is chosen; with a preset lit it is greyed
        // out.
        controller->SetEnabled(tempo == 0);
        ApplyFragmentTempo(fragment, tempo == 0 ? controller->Tempo() : static_cast<float>(tempo));
    };
    for (const int tempo : kTempoPresets)
    {
        // The handler holds its own copy of choose, since the local one ends with this function
        // while the button lives on. The elements choose points to sit in the same bubble as the
        // buttons.
        UIButton* button = PresetButton(PString::Format("%d", tempo).String(), "Set tempo (beats per minute)",
                                        [choose, tempo](UIButton*) { choose(tempo); });
        PMessage message(FourCC("temp"));
        message.AddInt32("tempo", tempo);
        button->SetMessage(&message);
        button->SetName(PString::Format("%d", tempo).String());
        // Compares the own tempo and not GetTempo, so a preset is lit for a value set on this
        // fragment.
        if (fragment->tempo == static_cast<float>(tempo))
        {
            button->SetState(1);
            matched = true;
        }
        presets->AddChild(button);
    }
    UIButton* otherButton = PresetButton("Other:", "Set other tempo", [choose](UIButton*) { choose(0); });
    otherButton->SetName("Other:");
    // Together with the matching above this leaves one button lit on opening: a preset, or this
    // one.
    otherButton->SetState(matched ? 0 : 1);
    other->AddChild(otherButton);
    controller->SetEnabled(!matched);
    controller->onChange = [this, fragment](UITempoController2* changed)
    { ApplyFragmentTempo(fragment, changed->Tempo()); };
    other->AddChild(controller);
    bubble->AddChild(presets);
    bubble->AddChild(other);
    // The mark is set while the arguments are evaluated, so the fragment already counts as being
    // edited when the bubble appears.
    last_popup_layer = AddMarkerBubble(window, bubble, at,
                                       MarkBeingEdited(&fView, fragment, &SongFragment::tempoBeingEdited));
    fView.ForgetHover();
    fView.Invalidate();
    return last_popup_layer;
}

// ---- the signature popup

uint32_t MarkerValuePopups::OpenSignaturePopup(SongFragment* fragment, PPoint at)
{
    last_popup = "signature";
    UIWindowBase* window = fView.ChordToolWindow();
    if (fragment == nullptr || window == nullptr) return 0;
    UIBubbleLayer* bubble = MarkerBubble("Time Signature", fragment, kNormalText);
    auto* controller = new UISignatureController();
    controller->SetName("signature");
    // Shows the fragment's own signature, even when it has none, in contrast to the tempo popup.
    // It is filled in before onChange is attached, so that opening the popup changes nothing.
    controller->SetSignature(fragment->signature, false);
    controller->SetHelpText("Set the time signature.");
    controller->onChange = [this, fragment](UISignatureController* changed)
    { ApplyFragmentSignature(fragment, changed->Signature()); };
    bubble->AddChild(controller);
    auto* options = new UIElement(HORIZONTAL, "options", 0, 0.5f);
    // Created before the resize box because that box's handler needs it, though it is added after
    // it. The setting is kept in marker_settings, applies from the next signature change on and
    // still holds when the popup is opened again.
    UICheckBox* keep =
        CheckBox("Keep line lengths", marker_settings.keepLineLengths != 0,
                 "When increasing bar length, chords will be removed at the end of lines!",
                 [this](UIButton* box) { marker_settings.keepLineLengths = box->GetState() != 0 ? 1 : 0; });
    keep->SetName("keep");
    // ApplyFragmentSignature looks at this setting inside the resizing branch alone, so without
    // resizing the box would have no effect and is disabled.
    keep->SetEnabled(marker_settings.resizeChordsOnSignatureChange != 0);
    UICheckBox* resize = CheckBox(
        "Resize chords for the new time signature", marker_settings.resizeChordsOnSignatureChange != 0,
        "Chords are scaled to the new time signature.\nA one-bar chord will remain one bar after the time "
        "signature change.\nThe line size will change, unless you enable 'Keep line lengths'",
        [this, keep](UIButton* box)
        {
            // Changes the setting without rescaling anything at once; the chords are resized with
            // the next choice of a signature.
            marker_settings.resizeChordsOnSignatureChange = box->GetState() != 0 ? 1 : 0;
            keep->SetEnabled(box->GetState() != 0);
        });
    resize->SetName("resize");
    options->AddChild(resize);
    options->AddChild(keep);
    bubble->AddChild(options);
    last_popup_layer = AddMarkerBubble(
        window, bubble, at, MarkBeingEdited(&fView, fragment, &SongFragment::signatureBeingEdited));
    fView.ForgetHover();
    fView.Invalidate();
    return last_popup_layer;
}

// ---- the scale popup

uint32_t MarkerValuePopups::OpenScalePopup(SongFragment* fragment, PPoint at)
{
    last_popup = "scale";
    UIWindowBase* window = fView.ChordToolWindow();
    if (fragment == nullptr || window == nullptr) return 0;
    // What the popup shows on opening: the fragment's own scale if it is set, otherwise a copy of
    // the one it inherits. Later choices do not update this copy.
    const Scale shown = SongFragment::IsScaleSet(fragment->scale) ? fragment->scale : *fragment->GetScale(0);
    UIBubbleLayer* bubble = MarkerBubble("Scale", fragment, kLabelColour);

    auto* roots = new UIElement(HORIZONTAL, "notegrp1", 0, 0.5f);
    // One width for all twelve roots, following the font, so the row does not jump when the names
    // change between one and two signs.
    const auto width = static_cast<float>(2 * PFontManager::Get()->BaseSize());
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
    {
        UIButton* button = PresetButton(GetNoteName(pitchClass, false, &shown, true).String(),
                                        "Set scale root note", nullptr);
        PMessage message(FourCC("note"));
        // The pitch class in the message identifies the button later, as the label can be
        // respelled.
        message.AddInt32("base", pitchClass);
        button->SetMessage(&message);
        button->SetName(PString::Format("root%d", pitchClass).String());
        button->SetPreferredSize(width, 24);
        // Brings the root into 0 to 11 as ApplyFragmentScaleRoot does, so that a stored root
        // outside the octave still lights its button.
        button->SetState(pitchClass == ((shown.root % 12) + 12) % 12 ? 1 : 0);
        button->SetClickHandler(
            [this, fragment, roots, pitchClass](UIButton*)
            {
                ForEachButton(roots,
                              [pitchClass](UIButton* each) {
                                  // Every button of this row was given a message in the loop, so
                                  // it is used unchecked; the default of -1 equals no pitch class.
                                  each->SetState(each->Message()->GetInt32("base", -1) == pitchClass ? 1 : 0);
                              });
                // Has to come before the relabelling, which reads fragment->scale and finds the
                // new root there once this has run.
                ApplyFragmentScaleRoot(fragment, pitchClass);
                // The black keys are spelled for the new key, in plain signs.
                for (const int key : kBlackKeys)
                    ForEachButton(roots,
                                  [&](UIButton* each)
                                  {
                                      if (each->Message()->GetInt32("base", -1) == key)
                                          each->SetLabel(GetNoteName(key, false, &fragment->scale, false));
                                  });
            });
        roots->AddChild(button);
    }
    bubble->AddChild(roots);
    bubble->AddChild(new UIElement(PRect(0, 0, 1, 1), "gap2", 0, 1, 1, 1, 1, 0, 0));

    bool matched = false;
    // The rows in the order they are shown. The roots are left out, because choosing a scale must
    // neither change their state nor replace their handlers.
    std::vector<UIElement*> nameGroups;
    auto* otherGroup = new UIElement(HORIZONTAL, "scalegrp4", 0, 0.5f);
    UIMenuField* menu = nullptr;
    // Captures by reference, which works because it runs just during this function. It attaches no
    // click handler; that waits until all rows and the menu exist.
    auto addScaleButton = [&](UIElement* group, const char* name, const char* help)
    {
        UIButton* button = RoundedScaleButton(name, help, nullptr);
        PMessage message(FourCC("note"));
        // The root at the time of opening. Clicks read the name alone and ApplyFragmentScaleName
        // takes the root in force then, so a root chosen in the meantime is kept.
        message.AddInt32("base", shown.root);
        message.AddString("scale", name);
        button->SetMessage(&message);
        button->SetName(name);
        // An exact comparison with the label; a scale under any other name leaves matched false
        // and is shown through "Other:".
        if (shown.name == name)
        {
            button->SetState(1);
            matched = true;
        }
        group->AddChild(button);
    };
    for (const scale_group& group : kUpperScaleGroups)
    {
        auto* row = new UIElement(HORIZONTAL, group.name, 0, 0.5f);
        for (size_t i = 0; i < group.scales.size(); ++i)
            addScaleButton(row, group.scales[i], group.help[i]);
        nameGroups.push_back(row);
    }
    auto* modes = new UIElement(HORIZONTAL, "scalegrp5", 0, 0.5f);
    modes->SetSpacing(0);
    // The joined help text is a temporary that lasts until addScaleButton returns, so its
    // characters are valid for the whole call.
    for (const char* mode : kChurchModeNames)
        addScaleButton(modes, mode, (PString("Set scale to ") + mode).String());
    nameGroups.push_back(modes);
    auto* sets = new UIElement(HORIZONTAL, kSetsGroup.name, 0, 0.5f);
    for (size_t i = 0; i < kSetsGroup.scales.size(); ++i)
        addScaleButton(sets, kSetsGroup.scales[i], kSetsGroup.help[i]);
    nameGroups.push_back(sets);

    UIButton* otherButton = RoundedScaleButton("Other:", "Select scale from the menu", nullptr);
    {
        PMessage message(FourCC("note"));
        message.AddInt32("base", shown.root);
        message.AddString("scale", "Other");
        otherButton->SetMessage(&message);
    }
    otherButton->SetName("Other:");
    // Lit when the shown scale is none of the named buttons; the menu next to it is enabled under
    // the same condition.
    otherButton->SetState(matched ? 0 : 1);
    otherGroup->AddChild(otherButton);
    if (other_scale_name.IsEmpty())
        other_scale_name = "Chromatic";
    else if (!matched)
        other_scale_name = shown.name;
    // The library's scales with its folders as sub-menus, the other scale marked.
    auto* popUp = new UIPopUp();
    BuildScaleMenu(popUp, other_scale_name.String(), GetScaleDB());
    menu = new UIMenuField(popUp, 0);
    menu->SetName("othermenu");
    menu->SetHelpText("Select a scale from the menu");
    menu->SetLabel("Select");
    menu->SetEnabled(!matched);
    // The menu field shares the row with "Other:", so the loops over nameGroups below meet it and
    // have to pass over it.
    otherGroup->AddChild(menu);
    nameGroups.push_back(otherGroup);

    // A scale button: the groups show the choice, the fragment (and the run it starts) takes the scale.
    auto applyName = [this, fragment, nameGroups, otherButton, menu](const PString& name)
    {
        for (UIElement* group : nameGroups)
            ForEachButton(group,
                          [&name](UIButton* each)
                          {
                              const char* own = each->Message() != nullptr
                                                    ? each->Message()->GetString("scale", 0)
                                                    : nullptr;
                              // An element without a "scale" entry, such as the menu field, is
                              // left as it is.
                              if (own != nullptr) each->SetState(name == own ? 1 : 0);
                          });
        otherButton->SetState(name == "Other" ? 1 : 0);
        // The menu can be opened while "Other:" is the choice and is disabled as soon as a named
        // scale is clicked.
        menu->SetEnabled(name == "Other");
        ApplyFragmentScaleName(fragment, name.String());
    };
    // Done last, because applyName copies the list of rows and the pointers to the "Other:" button
    // and the menu, which must all be final by then. Each button gets its own copy.
    for (UIElement* group : nameGroups)
        ForEachButton(group,
                      [applyName](UIButton* each)
                      {
                          // The menu field is a button as well, but a click on it must open its
                          // menu and not apply a scale.
                          if (dynamic_cast<UIMenuField*>(each) != nullptr) return;
                          each->SetClickHandler([applyName](UIButton* clicked)
                                                { applyName(clicked->Message()->GetString("scale", "")); });
                      });
    menu->SetChoiceCallback(
        [this, applyName](UIMenuField*, UIMenuItem* item)
        {
            // No item means nothing was chosen, so the scale stays as it is.
            if (item == nullptr) return;
            const char* name = item->Message() != nullptr ? item->Message()->GetString("name", 0) : nullptr;
            // Stored before applyName, since "Other" is resolved to this member in
            // ApplyFragmentScaleName. It outlives the popup, so the menu can mark the scale the
            // next time.
            other_scale_name = name != nullptr ? name : "";
            applyName("Other");
        });
    for (UIElement* group : nameGroups)
        bubble->AddChild(group);

    // Ticking the box does not adapt any chord by itself; ApplyFragmentScaleChange reads the
    // setting with the next change of scale.
    UICheckBox* follow = CheckBox(
        "Chords follow scale changes", marker_settings.chordsFollowScaleChanges != 0,
        "Check to adjust chord notes when the scale changes.\nThis is useful when you change the scale (e.g. "
        "from C Major to D Minor)\nto listen to your composition in another key.\nThis function works best "
        "with 7-degree scales, using other scales\nmay or may not work. E.g. converting the chords of a "
        "Major "
        "scale to\nPentatonic is not possible.",
        [this](UIButton* box) { marker_settings.chordsFollowScaleChanges = box->GetState() != 0 ? 1 : 0; });
    follow->SetName("follow");
    bubble->AddChild(follow);
    last_popup_layer = AddMarkerBubble(window, bubble, at,
                                       MarkBeingEdited(&fView, fragment, &SongFragment::scaleBeingEdited));
    fView.ForgetHover();
    fView.Invalidate();
    return last_popup_layer;
}

// ---- the inheritance popups of a chord slot

namespace
{
// Indexed by the position in the chain InheritanceChain returns, so the order must stay the same
// in both.
constexpr std::array<const char*, 4> kLevelCaptions = {"Composition:", "Part:", "Line:", "Local:"};

// The chain a chord slot inherits from, composition first; empty when the slot is not a chord slot of a line
// of a part.
std::array<SongFragment*, 4> InheritanceChain(SongFragment* slot)
{
    // Starts with four null pointers and is filled completely or not at all, which lets callers
    // test the first entry alone.
    std::array<SongFragment*, 4> chain{};
    if (slot == nullptr || slot->level != 3 || slot->parent == nullptr || slot->parent->parent == nullptr ||
        slot->parent->parent->parent == nullptr)
        return chain;
    chain = {slot->parent->parent->parent, slot->parent->parent, slot->parent, slot};
    return chain;
}

// The rows of an inheritance popup: a switch (hidden on the composition's row) and a captioned control.
UIElement* InheritanceRows(const char* what, const std::array<SongFragment*, 4>& chain,
                           const std::function<UIElement*(SongFragment*, int)>& control,
                           const std::function<bool(SongFragment*)>& overrides,
                           const std::function<void(UIButton*, SongFragment*, UIElement*)>& toggled)
{
    // Three callbacks make the rows fit tempo, signature and scale: one builds the control, one
    // tells whether the level has its own value, one reacts to the switch. The result belongs to
    // the caller until it is put into a layer.
    auto* rows = new UIElement(VERTICAL, "levels", 0, 0.5f);
    // One entry fewer than there are rows: row n overrides level n - 1, so the part's row (1)
    // takes entry 0 and the chord's row (3) takes entry 2, "line". The composition's row borrows
    // entry 0, but its box is hidden.
    static constexpr std::array<const char*, 3> kAbove = {"compositon", "part", "line"};
    for (size_t level = 0; level < chain.size(); ++level)
    {
        SongFragment* fragment = chain[level];
        auto* row = new UIElement(HORIZONTAL, kLevelCaptions[level], 0, 0.5f);
        UIElement* shown = control(fragment, static_cast<int>(level));
        PString help = PString("Check to override ") + kAbove[level == 0 ? 0 : level - 1] + " " + what;
        if (level == 3) help += "\nfor the duration of the chord (the smallest unit)";
        // The composition has nothing above it to inherit from, so its value always counts as its
        // own and its control stays enabled.
        const bool own = level == 0 || overrides(fragment);
        // The handler copies the callback and the pointers, as it runs long after this function
        // has returned. The control it changes is in the same row as the box.
        UICheckBox* box =
            CheckBox("", own, help.String(),
                     [toggled, fragment, shown](UIButton* clicked) { toggled(clicked, fragment, shown); });
        box->SetName("override");
        // Hidden but still added, so all four rows are built from the same elements.
        if (level == 0) box->Hide();
        shown->SetEnabled(own);
        row->AddChild(box);
        row->AddChild(new UILabelGroup(kLevelCaptions[level], UILabelGroup::kAlignWidth, shown));
        rows->AddChild(row);
    }
    return rows;
}
} // namespace

namespace
{
uint32_t OpenInheritancePopup(UIWindowBase* window, UIElement* content, const char* title, PPoint at)
{
    // This function takes over the content: without a window no layer will own it, so it is
    // deleted here and the caller must not use it again.
    if (window == nullptr)
    {
        delete content;
        return 0;
    }
    // The rectangle has no size of its own and just gives the place where the layer is to open.
    return window->OpenStandardModalLayer(PRect(at.x, at.y, at.x, at.y), 1, content, title, ModalButtons{}, 0,
                                          nullptr, true, false, false, false, -1, -1);
}
} // namespace

uint32_t MarkerValuePopups::OpenOverrideTempoPopup(SongFragment* slot, PPoint at)
{
    last_popup = "override tempo";
    const std::array<SongFragment*, 4> chain = InheritanceChain(slot);
    UIWindowBase* window = fView.ChordToolWindow();
    // Checked before any element is built, so nothing has to be released on this way out.
    if (chain[0] == nullptr || window == nullptr) return 0;
    UIElement* rows = InheritanceRows(
        "tempo", chain,
        [this](SongFragment* fragment, int)
        {
            auto* controller = new UITempoController2(nullptr);
            controller->SetName("tempo");
            // A level with its own tempo shows that one, the others the tempo they inherit, in a
            // disabled control. onChange follows afterwards, so this does not write to the song.
            controller->SetTempo(fragment->tempo > 0 ? fragment->tempo : fragment->GetTempo());
            controller->onChange = [this, fragment](UITempoController2* changed)
            { ApplyFragmentTempo(fragment, changed->Tempo()); };
            return controller;
        },
        [](SongFragment* fragment) { return fragment->tempo > 0; },
        [this](UIButton* box, SongFragment* fragment, UIElement* control)
        {
            // The control is the one the first callback made for this same row, so its type is
            // known.
            auto* controller = static_cast<UITempoController2*>(control);
            if (box->GetState() != 0)
            {
                // Read while the level still inherits, so the tempo it starts with is the one
                // already in force and nothing changes audibly until the user edits it.
                const float inherited = fragment->GetTempo();
                controller->SetTempo(inherited);
                controller->SetEnabled(true);
                ApplyFragmentTempo(fragment, inherited);
            }
            else
            {
                controller->SetEnabled(false);
                // For a chord slot the run is reset along with it: 120, 120, 90 with the first
                // switched off becomes -1, -1, 90.
                ApplyFragmentTempo(fragment, -1);
            }
        });
    last_popup_layer = OpenInheritancePopup(window, rows, "Tempo Inheritance", at);
    fView.ForgetHover();
    fView.Invalidate();
    return last_popup_layer;
}

uint32_t MarkerValuePopups::OpenOverrideSignaturePopup(SongFragment* slot, PPoint at)
{
    last_popup = "override signature";
    const std::array<SongFragment*, 4> chain = InheritanceChain(slot);
    UIWindowBase* window = fView.ChordToolWindow();
    if (chain[0] == nullptr || window == nullptr) return 0;
    UIElement* rows = InheritanceRows(
        "signature", chain,
        [this](SongFragment* fragment, int level)
        {
            auto* controller = new UISignatureController();
            controller->SetName("signature");
            // The composition's row shows its own value, also the host's "use the default" mark.
            controller->SetSignature(level == 0 || fragment->signature.IsValid()
                                         ? fragment->signature
                                         : InheritedSignature(fragment),
                                     false);
            controller->onChange = [this, fragment](UISignatureController* changed)
            { ApplyFragmentSignature(fragment, changed->Signature()); };
            return controller;
        },
        [](SongFragment* fragment) { return fragment->signature.IsValid(); },
        [this](UIButton* box, SongFragment* fragment, UIElement* control)
        {
            auto* controller = static_cast<UISignatureController*>(control);
            // Switching a level's own value on or off leaves the signature in force as it was: the chords
            // are not rescaled for it.
            const uint8_t resize = marker_settings.resizeChordsOnSignatureChange;
            // ApplyFragmentSignature reads the setting from marker_settings, so it is cleared
            // around the call and put back below. Both branches run through to that line; a return
            // added between them would leave resizing switched off.
            marker_settings.resizeChordsOnSignatureChange = 0;
            if (box->GetState() != 0)
            {
                // Taken from the level above while this one has no signature of its own, then
                // stored here as its own.
                const TimeSignature inherited = fragment->GetTimeSignature();
                controller->SetSignature(inherited, false);
                controller->SetEnabled(true);
                ApplyFragmentSignature(fragment, inherited);
            }
            else
            {
                controller->SetEnabled(false);
                // A default-constructed signature stands for having none, as -1 does for the
                // tempo.
                ApplyFragmentSignature(fragment, TimeSignature{});
            }
            marker_settings.resizeChordsOnSignatureChange = resize;
        });
    last_popup_layer = OpenInheritancePopup(window, rows, "Signature Inheritance", at);
    fView.ForgetHover();
    fView.Invalidate();
    return last_popup_layer;
}

uint32_t MarkerValuePopups::OpenOverrideScalePopup(SongFragment* slot, PPoint at)
{
    last_popup = "override scale";
    const std::array<SongFragment*, 4> chain = InheritanceChain(slot);
    UIWindowBase* window = fView.ChordToolWindow();
    if (chain[0] == nullptr || window == nullptr) return 0;
    // The own scale is shown whenever it has a name and intervals, also while it does not override.
    auto hasOwn = [](const SongFragment* fragment)
    { return !fragment->scale.name.IsEmpty() && fragment->scale.intervals.Count() > 0; };
    UIElement* rows = InheritanceRows(
        "scale", chain,
        [this, hasOwn](SongFragment* fragment, int level)
        {
            auto* controller = new UIScaleController2(0, 0);
            controller->SetName("scale");
            // The controller gets a pointer to the setting itself, so the box it shows and the one
            // at the foot of the popup work on the same value.
            controller->BindChordsFollow(&marker_settings.chordsFollowScaleChanges);
            // A stored but inactive scale is shown in preference to the inherited one, as that is
            // the scale ticking the box brings back.
            controller->SetScale(level == 0 || hasOwn(fragment) ? fragment->scale : *fragment->GetScale(0));
            controller->SetChangeHandler(
                [this, fragment](UIScaleController2* changed)
                {
                    const Scale chosen = changed->GetScale();
                    // ApplyLocalRun checks the level too; testing it here saves the copy of the
                    // old scale for the levels above.
                    if (fragment->level == 3)
                    {
                        const Scale old = fragment->scale;
                        ApplyLocalRun(
                            fragment, [&old](SongFragment* next) { return SameScale(next->scale, old); },
                            [&chosen](SongFragment* next) { next->scale = chosen; });
                    }
                    fragment->scale = chosen;
                    // Choosing a scale makes it the fragment's own, whatever mark the controller's
                    // scale carried.
                    fragment->scale.valid = 1;
                    ApplyFragmentScaleChange(fragment, false);
                });
            return controller;
        },
        [](SongFragment* fragment) { return SongFragment::IsScaleSet(fragment->scale); },
        [this, hasOwn](UIButton* box, SongFragment* fragment, UIElement* control)
        {
            auto* controller = static_cast<UIScaleController2*>(control);
            // Copied before the valid mark is changed below, as GetScale hands out a pointer to a
            // scale whose choice depends on that mark.
            const Scale inForce = *fragment->GetScale(0);
            if (box->GetState() != 0)
            {
                // Switching a level on again brings back the scale it had, not the one in force.
                if (hasOwn(fragment))
                    fragment->scale.valid = 1;
                else
                {
                    fragment->scale = inForce;
                    fragment->scale.valid = 1;
                }
                controller->SetScale(fragment->scale);
                controller->SetEnabled(true);
            }
            else
            {
                // Just the mark is cleared; name and intervals stay stored, so hasOwn remains true
                // and the scale can be brought back. For tempo and signature the value itself is
                // overwritten instead.
                fragment->scale.valid = 0;
                controller->SetEnabled(false);
            }
            // Called without ApplyLocalRun: the switch affects this fragment alone, while choosing
            // a scale in the controller also reaches the slots of its run.
            ApplyFragmentScaleChange(fragment, false);
        });
    // An outer column is needed here because the check box below the line belongs to the popup as
    // a whole and not to one of the levels.
    auto* content = new UIElement(VERTICAL, "inheritance", 0, 0.5f);
    content->AddChild(rows);
    content->AddChild(new UIBorder(1, 0));
    UICheckBox* follow = CheckBox(
        "Chords follow scale changes", marker_settings.chordsFollowScaleChanges != 0, "",
        [this](UIButton* box) { marker_settings.chordsFollowScaleChanges = box->GetState() != 0 ? 1 : 0; });
    follow->SetName("follow");
    content->AddChild(follow);
    last_popup_layer = OpenInheritancePopup(window, content, "Scale Inheritance", at);
    fView.ForgetHover();
    fView.Invalidate();
    return last_popup_layer;
}

// ---- the insert menu of a new scale, tempo or signature

namespace
{
// Where a marker inserted at a chord slot goes: the first slot of a line starts the line (its part, when it
// is the part's first line too); any other slot carries it itself. A line given instead goes to its part
// when it is the part's first line.
SongFragment* InsertTarget(SongFragment* slot)
{
    // Examples: the third slot of a line is returned itself, the first slot of a part's second
    // line gives that line, and the first slot of its first line gives the part.
    SongFragment* line = slot;
    if (slot->level == 3)
    {
        // A slot without a line is returned as well, since there is no parent whose start it could
        // mark.
        if (slot->parent == nullptr || slot->parent->IndexOfChild(slot) != 0) return slot;
        line = slot->parent;
    }
    // Anything that is neither a chord slot nor a line, such as a part, is taken as it was given.
    if (line->level != 2) return line;
    SongFragment* part = line->parent;
    return part != nullptr && part->IndexOfChild(line) == 0 ? part : line;
}
} // namespace

void MarkerValuePopups::OpenInsertMarkerPopup(SongFragment* slot, PPoint at)
{
    last_popup = "insert marker";
    UIWindowBase* window = fView.ChordToolWindow();
    if (slot == nullptr || window == nullptr) return;
    auto* content = new UIElement(VERTICAL, "insertmenu", 0, 0.5f);
    auto* row = new UIElement(HORIZONTAL, "maingrp", 0, 0.5f);
    row->SetSpacing(6);
    row->AddChild(new UIString("Insert new ", nullptr, kLabelColour, false));
    // The layer's id, known once it is open; the buttons close it.
    auto layer = std::make_shared<uint32_t>(0);

    enum class what
    {
        scale,
        tempo,
        signature
    };
    // Captures by value, as the buttons call it after this function has returned. The shared layer
    // id is the exception in effect: it is still 0 when the handlers are made, and all copies see
    // it once the menu is open.
    auto insert = [this, slot, at, window, layer](what kind)
    {
        // Closing the menu deletes the pressed button and, with it, this handler's captures: what is needed
        // after that is copied out first.
        SongView* view = &fView;
        SongFragment* clicked = slot;
        const PPoint where = at;
        UIWindowBase* shownIn = window;
        // Taken out of the shared value, which is then set to 0, so a further call of any of the
        // buttons would find no menu left to close.
        const uint32_t menu = *layer;
        *layer = 0;
        if (fView.song == nullptr) return;
        // The value goes to this fragment, which can be the line or the part, while the popup at
        // the end is opened for the slot that was clicked.
        SongFragment* target = InsertTarget(slot);
        // The starting value, through the run of slots that shared the target's old one.
        switch (kind)
        {
        case what::scale:
        {
            target->scaleBeingEdited = 1;
            // A copy of the scale in force, moved up a whole tone so that the new marker differs
            // from what was there: C becomes D, and root 11 gives 13 and wraps to 1.
            Scale start = *target->GetScale(0);
            start.root = static_cast<int16_t>((((start.root + 2) % 12) + 12) % 12);
            start.valid = 1;
            start.UpdateDegreeTable();
            // The target's stored scale, taken before it is overwritten. The run exists for a
            // chord slot alone; on a line or part the call does nothing.
            const Scale old = target->scale;
            ApplyLocalRun(
                target, [&old](SongFragment* next) { return SameScale(next->scale, old); },
                [&start](SongFragment* next) { next->scale = start; });
            target->scale = start;
            break;
        }
        case what::tempo:
        {
            target->tempoBeingEdited = 1;
            const float old = target->tempo;
            // The same rule as in ApplyFragmentTempo: following slots that shared the old value,
            // set or inherited, get the starting tempo of 120 up to the first that differs.
            ApplyLocalRun(
                target, [old](SongFragment* next) { return next->tempo == old; },
                [](SongFragment* next) { next->tempo = 120.0f; });
            target->tempo = 120.0f;
            break;
        }
        case what::signature:
        {
            target->signatureBeingEdited = 1;
            const TimeSignature old = target->signature;
            ApplyLocalRun(
                target, [old](SongFragment* next) { return next->signature == old; },
                [](SongFragment* next) { next->signature = TimeSignature::FourFour(); });
            // The starting value is 4/4 whatever signature was in force before.
            target->signature = TimeSignature::FourFour();
            break;
        }
        }
        // A tempo or signature of its own moves what follows in time: the structure is brought up to date,
        // or the bars and the tempo map would still be the inherited ones.
        if (kind != what::scale)
        {
            fView.song->currentFragment = nullptr;
            fView.song->SetStructureChanged(true);
        }
        fView.song->InvalidateTracks(0, SongView::kWholeSongEnd, true);
        if (fView.editor != nullptr && fView.editor->GetAudioRenderer() != nullptr)
            for (Track* track : fView.song->tracks)
                fView.editor->GetAudioRenderer()->TrackAllNotesOff(track);
        // Of the three, the signature alone changes the length of bars and so needs the view to be
        // laid out again.
        if (kind == what::signature) fView.RebuildLayout();
        fView.BroadcastChange("FragmentDataChanged", target);
        // The menu goes (the pressed button with it: it touches nothing after its handler), and the slot's
        // override popup opens where the menu was, for the user to edit the value.
        if (menu != 0) shownIn->CloseLayer(menu, true, true);
        shownIn->RedrawAll();
        // Uses the local copies made at the start, because the captures went with the menu; kind
        // is a parameter and still valid.
        if (kind == what::scale)
            view->fMarkerPopups.OpenOverrideScalePopup(clicked, where);
        else if (kind == what::tempo)
            view->fMarkerPopups.OpenOverrideTempoPopup(clicked, where);
        else
            view->fMarkerPopups.OpenOverrideSignaturePopup(clicked, where);
    };
    // One entry per button, so label, help text and action cannot get out of step; the buttons
    // appear in this order.
    const struct
    {
        const char* label;
        const char* help;
        what kind;
    } buttons[] = {{"Scale", "Click to insert new scale", what::scale},
                   {"Tempo", "Click to insert new tempo", what::tempo},
                   {"Signature", "Click to insert new signature", what::signature}};
    for (const auto& b : buttons)
    {
        // The kind is copied into the handler, since the loop's reference ends with the loop. Each
        // handler has its own copy of insert, but they share the one layer id.
        auto* button = new UIButton(b.label, [insert, kind = b.kind](UIButton*) { insert(kind); });
        button->SetName(b.label);
        button->SetHelpText(b.help);
        PMessage message(0);
        message.AddPoint("position", at);
        button->SetMessage(&message);
        row->AddChild(button);
    }
    content->AddChild(row);
    *layer =
        window->OpenStandardModalLayer(PRect(at.x, at.y, at.x, at.y), 1, content, "New Scale/Tempo/Signature",
                                       ModalButtons{}, 0, nullptr, true, false, false, false, -1, -1);
    // Holds the menu's id until a button is pressed and the popup opened in its place stores its
    // own.
    last_popup_layer = *layer;
    fView.ForgetHover();
    fView.Invalidate();
}
