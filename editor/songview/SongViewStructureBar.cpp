/*
 * Builds the bar that shows and edits the scale, tempo and time signature of one song fragment,
 * and applies what the user does there to the song. Below the root, check boxes decide whether a
 * fragment has its own value or takes the one in force above it, which is found by walking up the
 * parents and ending at the host's value. A control's handler writes the fragment, invalidates
 * what was derived from it, records an undo step and broadcasts the change. The fragment's fields
 * are the shared state; the controls are filled from them.
 */
#include "editor/TESKEditor.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/songview/SongView.h"
#include "editor/songview/SongViewHost.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/Context.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
constexpr uint32_t kBarCheckBoxColour = 0xc00000;
constexpr uint32_t kBarLabelColour = 0xff0000;
constexpr int32_t kBarWholeSong = 0x7fffff;
// A fragment's tempo holds three cases: a positive number is its own tempo, -2 asks for the
// host's, and -1, written when an override is switched off, leaves the question to the parent.
// Comparing with == is reliable because -2 is exact in a float.
constexpr float kHostTempo = -2.0f;

bool UsableTempo(float tempo)
{
    // The finite test keeps out infinity, which the comparison alone would let through. The
    // negative markers fail here too, so callers must test for kHostTempo separately.
    return std::isfinite(tempo) && tempo > 0;
}

bool OwnScaleKept(const Scale& scale)
{
    // Looks at the content and not at the valid flag: a scale whose override was switched off
    // still counts as kept, and can be switched on again.
    return !scale.name.IsEmpty() && scale.intervals.Count() > 0;
}

UIElement* BarGap()
{
    return new UIElement(PRect{0, 0, 16, 1}, "gap", 0, 16, 16, 1, 1, -2, 0);
}

// The click handler is empty at first; CreateStructureBar sets the real one, which must capture
// the value control that the box governs.
UIButton* BarCheckBox(const char* help)
{
    auto* box = new UIButton("", std::function<void(UIButton*)>{});
    box->SetBehaviour(UIB_TOGGLE);
    box->AddFlags(UI_ADJUST_MAXIMUM_WIDTH | UI_ADJUST_MAXIMUM_HEIGHT | UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    box->SetStyle(51);
    box->SetSizeLimits(1, 64000, 1, 64000, -2, 0);
    box->SetFillTokens(kBarCheckBoxColour, kBarCheckBoxColour, kBarCheckBoxColour);
    box->SetHelpText(help);
    box->SetName(help);
    return box;
}

// Hide and Show count: these keep the box at one hide at most.
void ShowBox(UIButton* box)
{
    if (box != nullptr && box->IsHidden()) box->Show();
}

void HideBox(UIButton* box)
{
    if (box != nullptr && !box->IsHidden()) box->Hide();
}

void Enable(UIElement* control, bool enabled)
{
    // A control already in the wanted state is left alone. CreateStructureBar comes here before
    // its bar has been put in a window, hence the test before Invalidate.
    if (control == nullptr || control->IsEnabled() == enabled) return;
    control->SetEnabled(enabled);
    if (control->Window() != nullptr) control->Invalidate();
}

// Keeps structure_handler_depth raised for as long as a control's handler runs, on every way out
// of it. It is a count and not a flag, so a nested handler does not end the outer one's scope.
// Copying is forbidden because a copy would lower the count a second time.
class BarHandlerScope
{
public:
    explicit BarHandlerScope(SongView* view) : fView(view)
    {
        ++fView->fStructureView.structure_handler_depth;
    }
    ~BarHandlerScope() { --fView->fStructureView.structure_handler_depth; }
    BarHandlerScope(const BarHandlerScope&) = delete;
    BarHandlerScope& operator=(const BarHandlerScope&) = delete;

private:
    SongView* fView;
};
} // namespace

TimeSignature SongStructureView::HostSignatureForBar() const
{
    const TimeSignature reported =
        fView.host != nullptr ? fView.host->HostTimeSignature() : TimeSignature::FourFour();
    // Numerator and denominator are checked apart, each falling back to 4: a reported 7/6 becomes
    // 7/4, 17/8 becomes 4/8 and 0/0 becomes 4/4. A reported denominator of 4 needs no test of its
    // own, since the fallback gives the same.
    const int8_t numerator = reported.numerator > 0 && reported.numerator <= 16 ? reported.numerator : 4;
    const uint8_t den = reported.denominator;
    const uint8_t denominator = den == 1 || den == 2 || den == 8 || den == 16 ? den : 4;
    return TimeSignature(numerator, denominator);
}

float SongStructureView::HostTempoForBar() const
{
    // Without a host the 0 fails the test, so the answer is 120. A host's tempo of 1 or less is
    // replaced in the same way, and callers therefore get a tempo above 1.
    const float tempo = fView.host != nullptr ? fView.host->HostTempo() : 0.0f;
    return UsableTempo(tempo) && tempo > 1 ? tempo : 120.0f;
}

bool SongStructureView::FollowsHostTempo() const
{
    // Decided by the root alone and for the whole song: with any negative root tempo in a plugin,
    // the tempo controls of all fragments are locked, even where a fragment has its own number.
    const SongFragment* root = fView.song != nullptr ? fView.song->GetRootFragment() : nullptr;
    return fView.host != nullptr && fView.host->IsPluginDeliverable() && root != nullptr && root->tempo < 0;
}

float SongStructureView::StructureTempoInForce(const SongFragment* fragment) const
{
    // The nearest fragment with an answer wins. With a line at -1 inside a part at 90 the result
    // is 90; with the line at -2 the walk stops there and the host's tempo is returned, whatever
    // the part holds. A tempo of 0 is passed over like -1.
    for (const SongFragment* node = fragment; node != nullptr; node = node->parent)
    {
        if (UsableTempo(node->tempo)) return node->tempo;
        if (node->tempo == kHostTempo) return HostTempoForBar();
    }
    return HostTempoForBar();
}

TimeSignature SongStructureView::StructureSignatureInForce(const SongFragment* fragment) const
{
    // Same walk as for the tempo: a valid signature or the external marker ends it, and anything
    // else defers to the parent. The host's signature answers if the root is passed.
    for (const SongFragment* node = fragment; node != nullptr; node = node->parent)
    {
        if (node->signature.IsValid()) return node->signature;
        if (node->signature.IsExternalMarker()) return HostSignatureForBar();
    }
    return HostSignatureForBar();
}

UIElement* SongStructureView::CreateStructureBar(SongFragment* fragment)
{
    // The handlers below capture the fragment as settled here. It stays null when there is no
    // song, and the methods they call then return without doing anything.
    if (fragment == nullptr && fView.song != nullptr) fragment = fView.song->GetRootFragment();
    auto* bar = new UIElement(HORIZONTAL, "structure bar", 0, 0);
    auto* scale = new UIScaleController2(0, 0);
    auto* tempo = new UITempoController2("%.0f BPM");
    auto* signature = new UISignatureController();
    scale->SetName("scale");
    tempo->SetName("tempo");
    signature->SetName("signature");
    UIButton* scaleBox = nullptr;
    UIButton* tempoBox = nullptr;
    UIButton* signatureBox = nullptr;
    // The root has nothing above it to override, so its bar gets plain labels and the three box
    // pointers stay null; UpdateStructureBarState accepts that.
    const bool ownValues = fragment != nullptr && fragment->level != 0;
    if (ownValues)
    {
        scaleBox = BarCheckBox("Override the scale");
        tempoBox = BarCheckBox("Override the tempo");
        signatureBox = BarCheckBox("Override the signature");
        // The handlers hold the fragment and the value control by plain pointer, so the bar may be
        // used only while that fragment exists.
        scaleBox->SetClickHandler(
            [this, fragment, scale](UIButton* box)
            {
                BarHandlerScope scope(&fView);
                ToggleScaleOverride(fragment, scale, box->GetState() != 0);
            });
        tempoBox->SetClickHandler(
            [this, fragment, tempo](UIButton* box)
            {
                BarHandlerScope scope(&fView);
                ToggleTempoOverride(fragment, tempo, box->GetState() != 0);
            });
        signatureBox->SetClickHandler(
            [this, fragment, signature](UIButton* box)
            {
                BarHandlerScope scope(&fView);
                ToggleSignatureOverride(fragment, signature, box->GetState() != 0);
            });
    }
    // The control is given the address of the view's own setting, the same one
    // StructureScaleChosen reads when a scale is picked.
    scale->BindChordsFollow(&fView.fMarkerPopups.marker_settings.chordsFollowScaleChanges);
    scale->SetChangeHandler(
        [this, fragment](UIScaleController2* control)
        {
            BarHandlerScope scope(&fView);
            StructureScaleChosen(fragment, control->GetScale());
        });
    tempo->onChange = [this, fragment](UITempoController2* control)
    {
        BarHandlerScope scope(&fView);
        StructureTempoChanged(fragment, control->Tempo());
    };
    signature->onChange = [this, fragment](UISignatureController* control)
    {
        BarHandlerScope scope(&fView);
        StructureSignatureChanged(fragment, control->Signature());
    };
    if (ownValues)
    {
        bar->AddChildren(scaleBox, scale, BarGap(), tempoBox, tempo);
        bar->AddChildren(BarGap(), signatureBox, signature);
    }
    else
    {
        bar->AddChildren(new UIString("in ", nullptr, kBarLabelColour, false), scale, BarGap(),
                         new UIString("Tempo:", nullptr, kBarLabelColour, false), tempo);
        bar->AddChildren(BarGap(), new UIString("Time signature:", nullptr, kBarLabelColour, false),
                         signature);
    }
    UpdateStructureBarState(fragment, scale, scaleBox, tempo, tempoBox, signature, signatureBox);
    return bar;
}

void SongStructureView::UpdateStructureBarState(SongFragment* fragment, UIScaleController2* scale,
                                                UIButton* scaleBox, UITempoController2* tempo,
                                                UIButton* tempoBox, UISignatureController* signature,
                                                UIButton* signatureBox)
{
    // A bar without a fragment shows the root of the editor's current song, and falls back on the
    // view's song only when there is no editor.
    if (fragment == nullptr)
    {
        Song* current = fView.editor != nullptr ? fView.editor->GetSong() : fView.song;
        fragment = current != nullptr ? current->GetRootFragment() : nullptr;
    }
    if (fragment == nullptr || scale == nullptr || tempo == nullptr || signature == nullptr) return;
    UIElementWindow* window = fView.editor != nullptr ? fView.editor->GetWindow() : nullptr;
    const bool locked = window != nullptr && window->LockWindow();
    // Holds back redrawing while the controls change one by one. It must be matched by the +1 at
    // the end, so no return may be added in between.
    if (window != nullptr) window->AdjustUpdateCounter(-1);

    const bool followsHost = FollowsHostTempo();
    if (fragment->level != 0)
    {
        const bool ownScale = OwnScaleKept(fragment->scale);
        scale->SetScale(ownScale ? fragment->scale : *fragment->GetScale(0));
        ShowBox(scaleBox);
        // A kept scale is not enough: the box is on only if the valid flag is set as well.
        const bool scaleOn = ownScale && fragment->scale.valid != 0;
        if (scaleBox != nullptr) scaleBox->SetState(scaleOn ? 1 : 0);
        Enable(scale, scaleOn);

        // The host marker counts as an override, so the box is on for 90 and for -2 but off for
        // -1.
        const bool tempoOn = UsableTempo(fragment->tempo) || fragment->tempo == kHostTempo;
        ShowBox(tempoBox);
        // Shows the tempo in force even with the box off, so that an inherited value can be read
        // in the disabled control.
        tempo->SetTempo(StructureTempoInForce(fragment));
        if (tempoBox != nullptr) tempoBox->SetState(tempoOn ? 1 : 0);
        Enable(tempo, tempoOn && !followsHost);
        tempo->usesHostTempo = followsHost;

        const bool signatureOn = fragment->signature.IsValid() || fragment->signature.IsExternalMarker();
        ShowBox(signatureBox);
        signature->SetSignature(StructureSignatureInForce(fragment), false);
        if (signatureBox != nullptr) signatureBox->SetState(signatureOn ? 1 : 0);
        Enable(signature, signatureOn);
        signature->usesHostSignature = false;
    }
    else
    {
        scale->SetScale(*fragment->GetScale(0));
        Enable(scale, true);
        HideBox(scaleBox);
        tempo->SetTempo(StructureTempoInForce(fragment));
        Enable(tempo, !followsHost);
        tempo->usesHostTempo = followsHost;
        HideBox(tempoBox);
        signature->SetSignature(StructureSignatureInForce(fragment), false);
        Enable(signature, true);
        signature->usesHostSignature = false;
        HideBox(signatureBox);
    }
    // Must follow both branches, since either may just have enabled the control. A signature taken
    // from the host is shown but cannot be edited here.
    if (fragment->signature.IsExternalMarker())
    {
        Enable(signature, false);
        signature->usesHostSignature = true;
    }

    // Redraws only once the counter is no longer negative, leaving the redraw to an outer update
    // that is still holding it back.
    if (window != nullptr && window->AdjustUpdateCounter(1) >= 0) window->RedrawAll();
    if (locked) window->UnlockWindow();
}

namespace
{
void SilenceTracks(TESKEditor* editor, Song* song)
{
    AudioRenderer* renderer = editor != nullptr ? editor->GetAudioRenderer() : nullptr;
    if (renderer == nullptr || song == nullptr) return;
    for (size_t i = 0;; ++i)
    {
        Track* track = nullptr;
        {
            // The count is read again on each pass, under the same guard as the lookup, so the
            // index fits the list as it is at that moment.
            auto guard = editor->HoldSongPointer();
            if (static_cast<int>(i) >= song->tracks.CountItems()) break;
            track = song->tracks.ItemAt(static_cast<int>(i));
        }
        renderer->TrackAllNotesOff(track);
    }
}

// The bar's changes are announced by the editor's bus to everyone else, as the other panels' are.
void AnnounceBarChange(SongView* view, TESKEditor* editor, const char* name, SongFragment* fragment,
                       bool toSender)
{
    Context* bus = editor != nullptr ? editor->GetBusContext() : nullptr;
    if (bus == nullptr) bus = view->OwningContext();
    if (bus != nullptr) bus->Broadcast(name, nullptr, fragment, 0, nullptr, toSender);
}

// Playback goes on at the same tick when the tempo map changes under it.
void ChangeTempoKeepingPosition(TESKEditor* editor, Song* song, SongFragment* fragment, float tempo)
{
    RTSongRendererHandler* hub = editor != nullptr ? editor->GetHub() : nullptr;
    RTSongRenderer* renderer = hub != nullptr ? hub->GetRenderer(0) : nullptr;
    const bool playing = renderer != nullptr && renderer->IsPlaying();
    // The mark has to be taken before the tempo is written, and sought only after the structure
    // has been updated, so that the seek works with the new tempo map.
    if (playing) renderer->MarkPosition();
    fragment->tempo = tempo;
    song->InvalidateTempoMap();
    if (playing)
    {
        song->UpdateStructure();
        renderer->SeekToMark();
    }
}
} // namespace

void SongStructureView::ToggleScaleOverride(SongFragment* fragment, UIScaleController2* control, bool on)
{
    if (fragment == nullptr || fView.song == nullptr) return;
    if (on)
    {
        // Switching off clears just the flag, so a fragment that had its own scale gets it back
        // here. One that never had any starts from what GetScale(0) gives.
        if (OwnScaleKept(fragment->scale))
            fragment->scale.valid = 1;
        else
            fragment->scale = *fragment->GetScale(0);
        // Needed after the copy too, as the copied scale brings its own flag with it.
        fragment->scale.valid = 1;
        if (control != nullptr) control->SetScale(fragment->scale);
    }
    else
    {
        fragment->scale.valid = 0;
        if (control != nullptr) control->SetScale(*fragment->GetScale(0));
    }
    Enable(control, on);
    fView.RecordUndo("Scale override changed");
    fView.song->InvalidateTracks(0, kBarWholeSong, true);
    SilenceTracks(fView.editor, fView.song);
    AnnounceBarChange(&fView, fView.editor, "FragmentDataChanged", fragment, false);
}

void SongStructureView::ToggleTempoOverride(SongFragment* fragment, UITempoController2* control, bool on)
{
    if (fragment == nullptr || fView.song == nullptr) return;
    // On copies the tempo in force, so that nothing sounds different until the value is edited.
    const float value = on ? StructureTempoInForce(fragment) : -1.0f;
    // In a part at -1 under a root at 90, on stores 90 and off stores -1 again. Where the host's
    // tempo of, say, 97 is in force, on stores the number 97 and not the marker.
    ChangeTempoKeepingPosition(fView.editor, fView.song, fragment, value);
    Enable(control, on && !FollowsHostTempo());
    if (control != nullptr) control->SetTempo(StructureTempoInForce(fragment));
    fView.RecordUndo("Tempo override changed");
    fView.song->currentFragment = nullptr;
    fView.song->SetStructureChanged(false);
    AnnounceBarChange(&fView, fView.editor, "FragmentDataChanged", fragment, false);
}

void SongStructureView::ToggleSignatureOverride(SongFragment* fragment, UISignatureController* control,
                                                bool on)
{
    if (fragment == nullptr || fView.song == nullptr) return;
    // On fixes the signature in force as the fragment's own; one that came from the host is stored
    // as plain numbers, without the external marker.
    if (on)
        fragment->signature = StructureSignatureInForce(fragment);
    else
        fragment->signature = TimeSignature();
    if (control != nullptr)
        control->SetSignature(on ? fragment->signature : StructureSignatureInForce(fragment->parent), false);
    Enable(control, on);
    fView.RecordUndo("Signature override changed");
    AnnounceBarChange(&fView, fView.editor, "FragmentDataChanged", fragment, false);
}

void SongStructureView::StructureScaleChosen(SongFragment* fragment, const Scale& scale)
{
    if (fragment == nullptr || fView.song == nullptr) return;
    SongFragment* root = fView.song->GetRootFragment();
    const bool follow = fView.fMarkerPopups.marker_settings.chordsFollowScaleChanges != 0;
    // Only the low four bits of the root's value matter here, and a missing root counts as 0.
    // Chords are refreshed for 0 and 15: 0x1F gives 15 and refreshes, 0x12 gives 2 and does not.
    const int32_t modeBits = root != nullptr ? (root->GetInheritedValue() & 0xF) : 0;
    if (follow)
    {
        PString ignored;
        fView.song->CheckChordsFitScale(fragment, ignored);
    }
    fragment->scale = scale;
    fragment->scale.valid = 1;
    if (follow)
    {
        // Must come after the new scale is stored, because it is handed the fragment's own copy.
        fragment->AdaptChordToScale(&fragment->scale);
        if (modeBits == 0 || modeBits == 15) fragment->RefreshChords();
    }
    fView.song->InvalidateTracks(0, kBarWholeSong, true);
    SilenceTracks(fView.editor, fView.song);
    const PString name = fragment->scale.GetName();
    AnnounceBarChange(&fView, fView.editor, "FragmentDataChanged", fragment, false);
    fView.RecordUndo("Scale changed to %s", name.String());
}

void SongStructureView::StructureTempoChanged(SongFragment* fragment, float tempo)
{
    if (fragment == nullptr || fView.song == nullptr) return;
    ChangeTempoKeepingPosition(fView.editor, fView.song, fragment, tempo);
    fView.RecordUndo("Tempo changed to %.2f", static_cast<double>(fragment->tempo));
    fView.song->UpdateAudioPhrases();
    AnnounceBarChange(&fView, fView.editor, "FragmentDataChanged", fragment, false);
}

void SongStructureView::StructureSignatureChanged(SongFragment* fragment, TimeSignature signature)
{
    if (fragment == nullptr || fView.song == nullptr) return;
    // Stored as given: a signature no bar can have is only named "-/-", never used to measure bars.
    fragment->signature = signature;
    if (signature.IsValid())
        fView.RecordUndo("Signature changed to %d/%d", signature.numerator, signature.denominator);
    else
        fView.RecordUndo("Signature changed to %s", "-/-");
    fView.song->InvalidateTempoMap();
    // Unlike the bar's other changes, this one goes out as a change of structure and with toSender
    // set.
    AnnounceBarChange(&fView, fView.editor, "SongStructureChanged", fragment, true);
}
