// Clicks on the voicing lane: a chord note is voiced or unvoiced and the voicing stored as the chord's own
// "Custom" pattern; Ctrl adds or removes a pitch class of the chord; an empty row selects the slot and plays
// it. Each change is one undo step, made under the song's track lock.
#include "editor/TESKEditor.h"
#include "editor/chords/ChordVoicingPreview.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordVoicingEditorElement.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PLock.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/Platform.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/Voicing.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kVoicingLaneRightButton = 2;
constexpr uint32_t kVoicingLaneCtrl = 0x2;
constexpr int32_t kVoicingPreviewOnChange = 1;
constexpr int32_t kVoicingPreviewOnBackground = 2;
constexpr int32_t kVoicingWholeSong = 0x7FFFFF;
constexpr int kVoicingMaxDegrees = 7;

// The chord the pitches (above C0) name in the chord library, made there when it has none; without a
// library the chord the caller built.
BasicChord VoicingChordOfPitches(const std::vector<unsigned char>& pitches, const BasicChord& fallback)
{
    ChordDB* library = GetChordDB();
    if (library == nullptr || pitches.empty()) return fallback;
    BasicChord found;
    library->FindOrCreateChord(pitches.data(), static_cast<int>(pitches.size()), &found, false, false);
    return found;
}

// Whether the slot is still one of the song's chord slots (the lane's entries are snapshots).
bool IsVoicingLaneSlot(const Song* song, const SongFragment* slot)
{
    if (song == nullptr || slot == nullptr || song->GetRootFragment() == nullptr) return false;
    bool found = false;
    ForEachChordSlot(song->GetRootFragment(), [&](SongFragment* each) { found = found || each == slot; });
    return found;
}
} // namespace

uint32_t ChordVoicingEditorElement::Modifiers(int fallback) const
{
    // The keys held now, as the keyboard reports them; a view outside a window has only the event's.
    UIElementWindow* window = fOwner != nullptr ? fOwner->Window() : nullptr;
    Platform* platform = window != nullptr ? window->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetModifiers() : static_cast<uint32_t>(fallback);
}

void ChordVoicingEditorElement::Refuse(PPoint at, const char* text)
{
    lastRefusal = text;
    if (fOwner != nullptr) fOwner->last_feedback = lastRefusal;
    auto* window = fOwner != nullptr ? dynamic_cast<UIWindowBase*>(fOwner->Window()) : nullptr;
    if (window != nullptr) window->OpenBubbleLayer(at, 1, lastRefusal, nullptr, 0);
}

void ChordVoicingEditorElement::MouseDown(PPoint point, int buttons, int /*clicks*/, int modifiers)
{
    lastRefusal = PString();
    if (buttons == kVoicingLaneRightButton || fOwner == nullptr) return;
    const int pitch = PitchAt(point.y);
    if (pitch < 0 || pitch > 127) return;
    const voicing_chord_entry* found = EntryAt(XToTick(point.x));
    if (found == nullptr) return;
    Song* song = fOwner->song;
    if (!IsVoicingLaneSlot(song, found->slot)) return;
    // The entry is a snapshot that the view's refill replaces: the click works on its own copy.
    const voicing_chord_entry entry = *found;
    const bool ctrl = (Modifiers(modifiers) & kVoicingLaneCtrl) != 0;

    if (!song->trackLock.TryLock())
    {
        Refuse(point, kSongBusy);
        return;
    }
    bool refused = false;
    const bool changed = [&]
    {
        const bool result = ApplyClick(entry, pitch, ctrl, point);
        refused = !lastRefusal.IsEmpty();
        if (!refused)
        {
            song->GetRootFragment()->ClearSelection();
            entry.slot->selected = true;
        }
        return result;
    }();
    song->trackLock.Unlock();
    if (refused) return;

    TESKEditor* editor = fOwner->editor;
    const int32_t previewBits = editor != nullptr ? editor->Preferences().voicing_track_chord_preview : 3;
    SongFragment* slot = entry.slot;
    if (!changed)
    {
        if (!ctrl && entry.degree[static_cast<size_t>(pitch)] == 0 &&
            (previewBits & kVoicingPreviewOnBackground) != 0)
        {
            ++previews;
            PreviewChordWithVoicing(slot->GetChord(), slot->GetScale(), editor);
        }
        fOwner->BroadcastChange("FragmentSelectionChanged", nullptr);
        return;
    }
    needsRedraw = true;
    if ((previewBits & kVoicingPreviewOnChange) != 0)
    {
        ++previews;
        PreviewChordWithVoicing(slot->GetChord(), slot->GetScale(), editor);
    }
    {
        PAutoLock lock(song->trackLock);
        song->InvalidatePhrasesInFragment(slot);
        song->InvalidateTracks(0, kVoicingWholeSong, true);
    }
    if (fOwner->chord_context != nullptr)
        fOwner->chord_context->NotifyAsync("FragmentDataChanged", slot, true);
    BasicChord named(slot->chord);
    fOwner->RecordUndo("Chord changed to '%s'", named.GetName(15, slot->GetScale()).String());
}

bool ChordVoicingEditorElement::ApplyClick(const voicing_chord_entry& entry, int pitch, bool ctrl, PPoint at)
{
    SongFragment* slot = entry.slot;
    const auto index = static_cast<size_t>(pitch);
    if (entry.degree[index] != 0)
    {
        if (ctrl)
        {
            if (slot->chord.intervals.Count() <= 2)
            {
                Refuse(at, kTooFewNotes);
                return false;
            }
            if (!RemoveChordNote(entry, pitch)) return false;
            WriteVoicing(entry, entry.voiced);
            return true;
        }
        std::array<uint8_t, 128> voiced = entry.voiced;
        if (voiced[index] == 0)
            voiced[index] = 1;
        else
        {
            const auto count = std::count_if(voiced.begin(), voiced.end(), [](uint8_t v) { return v != 0; });
            if (count < 3)
            {
                Refuse(at, kTooFewVoiced);
                return false;
            }
            voiced[index] = 0;
        }
        WriteVoicing(entry, voiced);
        return true;
    }
    if (!ctrl) return false;
    AddChordNote(entry, pitch);
    WriteVoicing(entry, entry.voiced);
    return true;
}

void ChordVoicingEditorElement::AddChordNote(const voicing_chord_entry& entry, int pitch)
{
    SongFragment* slot = entry.slot;
    const Scale* scale = slot->GetScale();
    BasicChord copy(*slot->GetChord());
    copy.ResolveScaleDegree(scale);
    const auto interval = static_cast<int16_t>(PitchClassOf(pitch - copy.root));
    std::vector<int16_t> intervals(copy.intervals.begin(), copy.intervals.end());
    if (std::find(intervals.begin(), intervals.end(), interval) == intervals.end())
        intervals.push_back(interval);
    std::sort(intervals.begin(), intervals.end());
    std::vector<unsigned char> pitches;
    for (int16_t each : intervals)
        pitches.push_back(
            static_cast<unsigned char>(std::clamp(copy.root + each + copy.rootAlteration, 0, 127)));
    BasicChord built(copy);
    built.intervals.Clear();
    for (int16_t each : intervals)
        built.AddInterval(each);
    BasicChord found = VoicingChordOfPitches(pitches, built);
    if (slot->chord.degreeMode != 0) found.ConvertToScaleDegree(scale);
    slot->chord.Assign(found, true);
}

bool ChordVoicingEditorElement::RemoveChordNote(const voicing_chord_entry& entry, int pitch)
{
    SongFragment* slot = entry.slot;
    if (slot == nullptr) return false;
    const Scale* scale = slot->GetScale();
    SongFragment* supplier = nullptr;
    slot->GetChord(&supplier);
    BasicChord* inForce = supplier != nullptr ? &supplier->chord : &slot->chord;
    BasicChord copy(*inForce);
    copy.ResolveScaleDegree(scale);
    copy.CalculateNotes(scale);
    int position = -1;
    for (int i = 0; i < copy.intervals.Count() && position < 0; ++i)
        if (PitchClassOf(copy.notes[i]) == PitchClassOf(pitch)) position = i;
    if (position < 0) return false;
    std::vector<int16_t> kept;
    for (int i = 0; i < copy.intervals.Count(); ++i)
        if (i != position) kept.push_back(copy.intervals[i]);
    std::vector<unsigned char> pitches;
    for (int16_t each : kept)
        pitches.push_back(
            static_cast<unsigned char>(std::clamp(copy.root + each + copy.rootAlteration, 0, 127)));
    BasicChord built(copy);
    built.intervals.Clear();
    for (int16_t each : kept)
        built.AddInterval(each);
    BasicChord found = VoicingChordOfPitches(pitches, built);
    if (slot->chord.degreeMode != 0) found.ConvertToScaleDegree(scale);
    inForce->Assign(found, true);
    return true;
}

void ChordVoicingEditorElement::WriteVoicing(const voicing_chord_entry& entry,
                                             const std::array<uint8_t, 128>& voiced)
{
    SongFragment* slot = entry.slot;
    const Scale* scale = slot->GetScale();
    SongFragment* supplier = nullptr;
    slot->GetChord(&supplier);
    BasicChord* inForce = supplier != nullptr ? &supplier->chord : &slot->chord;
    // The offsets are measured from the chord as it now is, its notes placed for the slot's scale.
    BasicChord resolved(*inForce);
    resolved.ClearVoicing();
    resolved.CalculateNotes(scale);
    const int degrees = std::min(resolved.intervals.Count(), kVoicingMaxDegrees);
    std::vector<std::string> offsets(static_cast<size_t>(std::max(degrees, 0)));
    for (int pitch = 0; pitch < 128; ++pitch)
    {
        const int code = entry.degree[static_cast<size_t>(pitch)];
        if (voiced[static_cast<size_t>(pitch)] == 0 || code == 0) continue;
        const int position = (code - 1) / 2;
        if (position >= degrees) continue;
        const int offset = (pitch - resolved.notes[position]) / 12;
        std::string& text = offsets[static_cast<size_t>(position)];
        if (!text.empty()) text += ",";
        text += std::to_string(offset);
    }
    std::string section;
    for (int d = 0; d < degrees; ++d)
    {
        if (d > 0) section += ";";
        section += offsets[static_cast<size_t>(d)];
    }

    PString pattern = inForce->VoicingNameText();
    ReplaceVoicingVariant(pattern, PString(section.c_str()));
    const std::string text = pattern.String();
    const size_t at = text.find('@');
    const std::string named = at != std::string::npos ? "Custom" + text.substr(at) : "Custom@" + text;
    const PString custom(named.c_str());

    inForce->SetVoicing(custom);
    TESKEditor* editor = fOwner != nullptr ? fOwner->editor : nullptr;
    if (editor == nullptr || editor->Preferences().use_slash_note_for_voicings != 0)
        inForce->UpdateSlashBassFromVoicing(scale);
    if (inForce != &slot->chord) slot->chord.SetVoicing(custom);
    slot->chord.CalculateNotes(scale);
}
