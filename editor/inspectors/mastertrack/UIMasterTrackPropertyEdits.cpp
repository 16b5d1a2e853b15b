// The edits of the master track inspector's Properties view. Every edit changes the fragment at once, records
// its undo step where it has a label and announces the change.
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/inspectors/mastertrack/MasterTrackPropertyControls.h"
#include "editor/timeline/UISignatureController.h"
#include "editor/timeline/UITempoController2.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
using master_track_properties::kInvalidateEnd;
using master_track_properties::SetEnabled;
using master_track_properties::SetTicked;

// Positions and lengths are counted in ticks; the undo labels divide by this to give whole beats,
// so 640 ticks read as 2.
constexpr int32_t kTicksPerQuarter = 256;

int32_t NamingOf(const Song* song)
{
    return song != nullptr && song->rootFragment != nullptr ? song->rootFragment->chordNaming : 0;
}

// The rule set a fragment inherits: the first name walking up from it.
SongFragment* RuleHolder(SongFragment* fragment)
{
    // The walk starts at the given fragment itself, so a caller that wants only what is inherited
    // has to pass the parent. Null is allowed and gives null.
    for (SongFragment* at = fragment; at != nullptr; at = at->parent)
        if (!at->ruleSetName.IsEmpty()) return at;
    return nullptr;
}
} // namespace

// Returns true for a code handled here, even when the edit itself declined to change anything, and
// false for any other code.
bool UIMasterTrackInspector::PropertiesMessage(uint32_t code, PMessage* message)
{
    switch (code)
    {
    case FourCC("SSna"):
        Rename(message->GetBool("enterpressed"));
        return true;
    case FourCC("SoCo"):
        SetComposer(message->GetBool("enterpressed"));
        return true;
    case FourCC("Chrd"):
        SetNaming(message->GetInt32("naming", 0));
        return true;
    case FourCC("rul2"):
        ChooseRule(message->GetString("rulename", 0));
        return true;
    case FourCC("frRu"):
        OverrideRules(message->GetInt32("state", 0) != 0);
        return true;
    case FourCC("frSo"):
        OverrideScale(message->GetInt32("state", 0) != 0);
        return true;
    default:
        return false;
    }
}

void UIMasterTrackInspector::FragmentChanged(const char* name, bool includeSelf)
{
    Broadcast(name, nullptr, currentFragment, 0, nullptr, includeSelf);
}

void UIMasterTrackInspector::StructureChanged(bool includeSelf)
{
    if (fEditor != nullptr && fEditor->GetBusContext() != nullptr)
        fEditor->GetBusContext()->Broadcast("SongStructureChanged", nullptr, currentFragment, 0, nullptr,
                                            includeSelf);
}

void UIMasterTrackInspector::ShowError(const char* text)
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    if (window != nullptr && text != nullptr)
        window->ShowFeedbackMessage(ResolveColorToken(0xAE0000), 0, 0, text, 0, 0, nullptr, 0, 0, true);
}

void UIMasterTrackInspector::Rename(bool enterPressed)
{
    Song* song = CurrentSong();
    if (!enterPressed || currentFragment == nullptr || song == nullptr || nameField == nullptr) return;
    PString text;
    text.SetTo(nameField->GetText());
    SongFragment* fragment = currentFragment;
    if (text == fragment->GetName()) return;
    // A name may be used once under the same parent, the parent included.
    SongFragment* scope = fragment->parent != nullptr ? fragment->parent : fragment;
    bool taken = false;
    // The empty name skips the search, so several fragments may be nameless. The fragment itself
    // is left out of the comparison, so its own stored name does not count as a duplicate.
    if (!text.IsEmpty())
        scope->ForEach([&](SongFragment* node)
                       { taken = taken || (node != fragment && node->name == text); });
    if (taken)
    {
        ShowError("Name already used, rename failed");
        Refresh(nullptr, false);
        return;
    }
    fragment->name = text;
    song->SetStructureChanged(false);
    // This clears the song's own currentFragment pointer, not the inspector's member of the same
    // name, which stays in use.
    song->currentFragment = nullptr;
    song->InvalidateTracks(0, kInvalidateEnd, false);
    // Level 0 is the composition, so its name is also the song's.
    if (fragment->level == 0) song->SetName(text.String());
    Broadcast("FragmentDataChanged/NameChanged", nullptr, fragment, 0, nullptr, false);
}

void UIMasterTrackInspector::SetComposer(bool enterPressed)
{
    Song* song = CurrentSong();
    if (!enterPressed || currentFragment == nullptr || song == nullptr || composerField == nullptr) return;
    song->composer.SetTo(composerField->GetText());
    fEditor->Do("Composer set to '%s'", song->composer.String());
    fEditor->Options().lastComposer.SetTo(song->composer.String());
}

void UIMasterTrackInspector::SetNaming(int32_t naming)
{
    Song* song = CurrentSong();
    if (song == nullptr || song->rootFragment == nullptr) return;
    SongFragment* root = song->rootFragment;
    // Negative stored values count as 0. Going from 0 to 2 then checks the chords, from 2 to 0
    // refreshes them, and from 2 to 5 just stores the number.
    const int32_t current = root->chordNaming < 0 ? 0 : root->chordNaming;
    if (current == 0 && naming >= 1)
    {
        // The naming is put into the root first so that the check runs with the new value in
        // place. A problem found is only shown: the naming is stored all the same.
        root->chordNaming = naming;
        PString problem;
        if (song->CheckChordsFitScale(problem) != 0 && !problem.IsEmpty()) ShowError(problem.String());
    }
    else if (current >= 1 && naming == 0)
        song->RefreshChords();
    root->chordNaming = naming;
    StructureChanged(true);
}

void UIMasterTrackInspector::ChooseRule(const char* name)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    // An empty name means the fragment has no rule set of its own, and RuleHolder walks past it to
    // the parents; a null name is turned into that.
    currentFragment->ruleSetName.SetTo(name != nullptr ? name : "");
    // LockSong may return null, in which case the rule sets are not adapted. A lock obtained is
    // given back through UnlockSong before the announcement goes out.
    if (Song* locked = fEditor->LockSong())
    {
        locked->rootFragment->AdaptRuleSetToScale(nullptr);
        TESKEditor::UnlockSong(locked);
    }
    StructureChanged(true);
}

void UIMasterTrackInspector::OverrideRules(bool on)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    SongFragment* fragment = currentFragment;
    if (on)
    {
        // The search begins at the parent because the fragment's own name would otherwise be found
        // first.
        SongFragment* holder = RuleHolder(fragment->parent);
        if (holder != nullptr)
        {
            fragment->ruleSetName.SetTo(holder->ruleSetName.String());
            FillRuleMenu(holder->ruleSetName.String());
        }
        else
            FillRuleMenu(nullptr);
        SetTicked(ruleLock, holder != nullptr && holder->ruleSetOverride);
    }
    else
    {
        fragment->ruleSetName.SetTo("");
        SetTicked(ruleLock, false);
    }
    SetEnabled(ruleMenu, on);
    SetEnabled(rulesCaption, on);
    SetEnabled(ruleLock, on);
    fEditor->Do("Chord rules overridden");
    song->InvalidateTracks(0, kInvalidateEnd, false);
    FragmentChanged("FragmentDataChanged", false);
}

void UIMasterTrackInspector::LockChanged(bool locked)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    currentFragment->ruleSetOverride = locked;
    if (Song* held = fEditor->LockSong())
    {
        held->rootFragment->AdaptRuleSetToScale(nullptr);
        TESKEditor::UnlockSong(held);
    }
    StructureChanged(true);
}

void UIMasterTrackInspector::OverrideScale(bool on)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    SongFragment* fragment = currentFragment;
    if (on)
    {
        // The scale a fragment inherits; an "Auto" scale is worked out from the chord in force.
        Scale inherited = SongFragment::DefaultScale();
        // The nearest ancestor with a scale wins and the search stops there. DefaultScale remains
        // when none has one, as for a fragment with no parent.
        for (const SongFragment* at = fragment->parent; at != nullptr; at = at->parent)
            if (at->HasScale())
            {
                inherited = at->scale;
                if (inherited.name == "Auto") inherited.SetFromChord(fragment->GetChord());
                break;
            }
        // A scale the fragment already has is kept; the inherited one only fills the gap, and the
        // controller then shows the result.
        if (!fragment->HasScale()) fragment->scale = inherited;
        scaleController->SetScale(fragment->scale, false);
    }
    else
        fragment->scale.name.SetTo("");
    SetEnabled(scaleController, on);
    SetEnabled(scaleCaption, on);
    fEditor->Do("Scale override changed");
    song->InvalidateTracks(0, kInvalidateEnd, false);
    SilenceAllTracks(song);
    FragmentChanged("FragmentDataChanged", false);
}

void UIMasterTrackInspector::LengthChanged(int32_t length)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    SongFragment* fragment = currentFragment;
    const int32_t before = fragment->length;
    if (length == before) return;
    // At level 3 and deeper the new length is simply stored in the fragment. At level 2 the song's
    // time itself is cut or extended, and the fragment's own length is not assigned directly.
    if (fragment->level >= 3)
        fragment->length = length;
    else if (fragment->level == 2 && length < before)
    {
        // A fragment may start before tick 0, and time is removed only from 0 on. With start
        // -1024, length 2048 and a new length of 512, the new end would be -512; newEnd becomes 0
        // and removed 2048 - 1024 = 1024, the part after 0.
        int32_t removed = before - length;
        if (fragment->start + length < 0) removed = before + fragment->start;
        const int32_t newEnd = std::max(fragment->start + length, 0);
        UIWindowBase* window = fEditor->GetWindow();
        // The window is locked before the song and released after it. A null window counts as
        // locked, so the edit also works without one.
        const bool windowLocked = window == nullptr || window->LockWindow();
        if (windowLocked)
        {
            if (Song* held = fEditor->LockSong())
            {
                // Phrases are split at both edges of the cut so that none spans an edge when
                // RemoveTime takes out the stretch between them.
                for (Track* track : held->tracks)
                {
                    track->SplitPhrasesAt(newEnd);
                    track->SplitPhrasesAt(fragment->start + before);
                }
                held->RemoveTime(newEnd, removed);
                TESKEditor::UnlockSong(held);
            }
            if (window != nullptr) window->UnlockWindow();
        }
        StructureChanged(false);
        fEditor->Do("%d beats removed", removed / kTicksPerQuarter);
    }
    else if (fragment->level == 2)
    {
        const int32_t added = length - before;
        // The end tick lies just past the fragment, so the lookup uses end - 1. With start 1024
        // and length 1024 growing to 1536, end is 2048, the fragment found at tick 2047 grows by
        // 512, and 512 ticks are inserted at 2048.
        const int32_t end = fragment->start + before;
        if (SongFragment* last = SongFragment::FindFragmentAt(end - 1, fragment, -1)) last->length += added;
        song->InsertTime(end, added);
        song->InvalidateTracks(0, kInvalidateEnd, false);
        song->UpdateStructure();
        StructureChanged(false);
        fEditor->Do("%d beats added", added / kTicksPerQuarter);
    }
    fEditor->Do("Chord length changed");
    song->SetStructureChanged(false);
    song->UpdateStructure();
    song->InvalidateTracks(0, kInvalidateEnd, false);
    Broadcast("SongStructureChanged", nullptr, fragment, 0, nullptr, false);
}

void UIMasterTrackInspector::ChordChanged()
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr || chordController == nullptr) return;
    SongFragment* fragment = currentFragment;
    // With no chord from the controller the stored chord stays, but its frets are still reset and
    // the change is still announced.
    if (const BasicChord* chosen = chordController->GetChordWithOctave())
        fragment->chord.Assign(*chosen, false);
    for (guitar_position& position : fragment->chord.fingering.positions)
        position.fret = -1;
    song->InvalidatePhrasesInFragment(fragment);
    song->InvalidateTracks(0, kInvalidateEnd, false);
    BasicChord named(fragment->chord);
    // The clamp keeps a negative naming from turning into a huge unsigned value: -1 would become
    // 4294967295.
    const PString name =
        named.GetDisplayName(static_cast<uint32_t>(std::max(NamingOf(song), 0)), fragment->GetScale(), true,
                             false, nullptr, false, false, nullptr);
    // The start is shown in quarters with two decimals: tick 384 reads as @1.50.
    fEditor->Do("Chord changed to %s @%.2f", name.String(), fragment->start / 256.0);
    FragmentChanged("FragmentDataChanged", false);
}

void UIMasterTrackInspector::ScaleChanged(const Scale& scale)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    SongFragment* fragment = currentFragment;
    const bool follow = fEditor->Preferences().find_closest_match_for_chords != 0;
    const int32_t naming = NamingOf(song);
    // The degrees have to be taken while the fragment still holds the old scale, which the next
    // line replaces. AdaptChordToScale below then fits the chord to the new scale.
    if (follow) fragment->ConvertChordsToDegrees(nullptr);
    fragment->scale = scale;
    if (fragment->AdaptRuleSetToScale(fragment)) FillRuleMenu(fragment->ruleSetName.String());
    if (follow)
    {
        fragment->AdaptChordToScale(&fragment->scale);
        if (naming == 0 || naming == 15) fragment->RefreshChords();
    }
    // A chord slot's own chord is re-spelled for the new key (sharps or flats) and stored as such, with its
    // own undo step before the scale's. Chords that follow the scale were re-spelled above; the box only
    // shows them.
    if (chordController != nullptr)
    {
        chordController->SetScale(fragment->scale, !follow && fragment->level >= 3 && fragment->HasChord());
        if (follow) chordController->SetChord(fragment->GetChord(), false);
    }
    song->InvalidateTracks(0, kInvalidateEnd, false);
    SilenceAllTracks(song);
    FragmentChanged("FragmentDataChanged", false);
    fEditor->Do("Scale changed to %s @%.2f", fragment->scale.GetName().String(), fragment->start / 256.0);
}

void UIMasterTrackInspector::OverrideTempo(bool on)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    SongFragment* fragment = currentFragment;
    // The position is marked before the tempo changes, because SeekToMark has to return to the bar
    // and beat reached under the old tempo. With a null renderer both steps are skipped.
    RTSongRenderer* playing = PlayingRenderer();
    if (playing != nullptr) playing->MarkPosition();
    // In the tempo field -1 stands for no tempo of its own and -2 for the host's tempo. An
    // override with the host box ticked stores -2; otherwise it starts from the inherited tempo.
    if (hostTempoBox != nullptr && hostTempoBox->GetState() != 0 && on)
        fragment->tempo = -2.0f;
    else
        fragment->tempo = on ? InheritedTempo(fragment) : -1.0f;
    SetEnabled(tempoController, on);
    SetEnabled(tempoCaption, on);
    SetEnabled(hostTempoBox, on);
    tempoController->SetTempo(TempoInForce(fragment));
    song->InvalidateTempoMap();
    song->SetStructureChanged(false);
    song->currentFragment = nullptr;
    if (playing != nullptr)
    {
        // Playback goes on from the same bar and beat under the tempo now in force.
        song->UpdateStructure();
        playing->SeekToMark();
    }
    fEditor->Do("Tempo override changed");
    FragmentChanged("FragmentDataChanged", false);
}

void UIMasterTrackInspector::TempoChanged(float tempo)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    RTSongRenderer* playing = PlayingRenderer();
    if (playing != nullptr) playing->MarkPosition();
    currentFragment->tempo = tempo;
    song->InvalidateTempoMap();
    song->SetStructureChanged(false);
    song->UpdateStructure();
    if (playing != nullptr) playing->SeekToMark();
    song->UpdateAudioPhrases();
    // The cast cuts the fraction for the label only: 97.8 is stored but reads as 97.
    fEditor->Do("Tempo changed to %lu", static_cast<unsigned long>(tempo));
    FragmentChanged("FragmentDataChanged", false);
}

void UIMasterTrackInspector::HostTempo(bool on)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    SongFragment* fragment = currentFragment;
    if (on)
    {
        fragment->tempo = -2.0f;
        // Everything below the composition follows the host as well.
        song->rootFragment->ForEach(
            [](SongFragment* node)
            {
                // The walk covers the whole song from its root, not just the part below this
                // fragment. Level 0 is passed over, so a -2 stored there stays. Switching host
                // tempo off does not bring the cleared tempos back; only the current fragment gets
                // one.
                if (node->level > 0) node->tempo = -1.0f;
            });
        SetEnabled(tempoController, false);
    }
    else
    {
        fragment->tempo = InheritedTempo(fragment);
        SetEnabled(tempoController, true);
    }
    song->SetStructureChanged(false);
    song->InvalidateTempoMap();
    song->currentFragment = nullptr;
    song->UpdateStructure();
    FragmentChanged("FragmentDataChanged", true);
}

void UIMasterTrackInspector::OverrideSignature(bool on)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    // 0/0 marks a fragment without a signature of its own. Switching on copies the inherited
    // signature, giving the user a value to start from.
    currentFragment->signature = on ? InheritedSignature(currentFragment) : TimeSignature(0, 0);
    SetEnabled(signatureController, on);
    SetEnabled(signatureCaption, on);
    song->SetStructureChanged(false);
    fEditor->Do("Signature override changed");
    FragmentChanged("FragmentDataChanged", false);
}

void UIMasterTrackInspector::SignatureChanged(TimeSignature signature)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    currentFragment->signature = signature;
    song->InvalidateTempoMap();
    song->SetStructureChanged(false);
    char text[16] = "-/-";
    if (signature.IsValid())
        std::snprintf(text, sizeof text, "%d/%d", signature.numerator, signature.denominator);
    fEditor->Do("Signature changed to %s", text);
    StructureChanged(true);
}

void UIMasterTrackInspector::HostSignature(bool on)
{
    Song* song = CurrentSong();
    if (currentFragment == nullptr || song == nullptr) return;
    // Following the host is stored as a marker in place of a signature, so the former value is
    // lost; switching off takes the inherited signature instead. The controller is enabled only
    // while the host is not followed.
    currentFragment->signature = on ? TimeSignature::ExternalMarker() : InheritedSignature(currentFragment);
    SetEnabled(signatureController, !on);
    song->SetStructureChanged(false);
    FragmentChanged("FragmentDataChanged", true);
}
