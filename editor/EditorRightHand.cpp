#include "editor/EditorLiveMode.h"
#include "editor/TESKEditor.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/LiveInputRouting.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

constexpr int32_t kHandTrackId = -101;
constexpr int32_t kHandBeat = 256;
// The sixty-fourths of a beat of the early-start window are 16 ticks each.
constexpr int32_t kHandTicksPerSixtyFourth = 16;

Track* FindRightHandTrack(Song& song)
{
    for (Track* track : song.tracks)
        if (track != nullptr && track->id == kHandTrackId) return track;
    return nullptr;
}

void EmptyRightHandTrack(Track& track)
{
    // A refused song lock leaves the rest for the next span.
    for (int32_t tries = track.GetPhraseCount(); tries > 0 && track.GetPhraseCount() > 0; --tries)
        track.RemovePhrase(track.GetPhrase(0), true, false);
}

int32_t FloorToStep(int32_t value, int32_t step)
{
    return value >= 0 ? value / step * step : -((-value + step - 1) / step) * step;
}

} // namespace

int32_t EditorLiveMode::LivePlaybackPosition()
{
    if (fEditor.fLiveRenderer != nullptr)
        if (Song* song = fEditor.fLiveRenderer->GetSong())
            return song->TimeToTicks(fEditor.fLiveRenderer->CurrentPosition());
    return fEditor.GetSongViewPort().Cursor();
}

bool EditorLiveMode::EnsureRightHandTrack(Song& song)
{
    if (FindRightHandTrack(song) != nullptr) return true;
    Track* source = song.GetTrackByID(song.liveInputTrackId);
    if (source == nullptr) return false;
    Track* copy = nullptr;
    {
        // The copy is the program's, not a selection: the live input stays where the user put it.
        const LiveRoutingHold hold;
        copy = song.DuplicateTrack(source, true);
    }
    if (copy == nullptr) return false;
    if (std::find(song.tracks.begin(), song.tracks.end(), copy) == song.tracks.end())
    {
        delete copy;
        return false;
    }
    source->SetMute(true);
    copy->id = kHandTrackId;
    copy->SetChannel(source->GetChannel());
    copy->SetVolume(source->volume);
    copy->SetName("");
    EmptyRightHandTrack(*copy);
    song.beforeRenderHook = [this](int32_t a, int32_t b, int32_t) { FillRightHandTrack(a, b); };
    return true;
}

PhraseInstance* EditorLiveMode::RightHandPhrase()
{
    std::lock_guard lock(fRightHandLock);
    return fRightHand.phrase;
}

void EditorLiveMode::RightHandPhraseInput(uint32_t message, const uint8_t* keys)
{
    Song* song = fEditor.GetSong();
    if (song == nullptr) return;
    std::lock_guard lock(fRightHandLock);
    right_hand_state& hand = fRightHand;
    if (keys != nullptr) std::copy(keys, keys + 128, hand.keys.begin());
    if (fEditor.fPlaybackLinks.output == nullptr) return;
    const uint8_t note = static_cast<uint8_t>((message >> 8) & 0x7F);
    const int32_t split = song->triggerKeyLimit;

    if ((message & 0xF0) == 0x80)
    {
        if (note != hand.note) return;
        int32_t stop = LivePlaybackPosition();
        if (song->liveQuantisationB > 0) stop = QuantizeTicksUp(stop, song->liveQuantisationB);
        hand.pendingStop = stop;
        bool anyHeld = false;
        for (int32_t key = std::max(0, split); key < 128; ++key)
            anyHeld = anyHeld || hand.keys[static_cast<size_t>(key)] != 0;
        if (!anyHeld)
        {
            hand.note = 0;
            hand.earlyStart = false;
            hand.phrase = nullptr;
        }
        return;
    }

    const int32_t index = static_cast<int32_t>(note) - split;
    if (index < 0 || index >= song->livePhraseList.CountItems()) return;
    const LiveTrigger* entry = std::as_const(song->livePhraseList).ItemAt(index);
    if (entry->start < 0 || entry->length <= 0 || entry->phrase == nullptr) return;
    const bool heldBefore = hand.note != 0;
    hand.phrase = entry->phrase;
    hand.note = note;
    hand.pendingStop = -1;
    const int32_t p = LivePlaybackPosition();
    const int32_t window =
        fEditor.Preferences().right_hand_latency_compensation_1_per_64 * kHandTicksPerSixtyFourth;
    if (((p % kHandBeat) + kHandBeat) % kHandBeat < window)
    {
        // Just after a beat: the phrase still starts on it, its notes before the key press left out.
        hand.phraseStart = FloorToStep(p, kHandBeat);
        hand.earlyStart = true;
        hand.earlyTick = p;
    }
    else
        hand.phraseStart = QuantizeTicksUp(p, kHandBeat);
    if (fEditor.Preferences().right_hand_left_section_change_melody_option == 2) hand.phraseStart = -1;
    if (!heldBefore && (fEditor.fLiveRenderer == nullptr || !fEditor.fLiveRenderer->IsPlaying()))
        hand.phraseStart = -1;
}

void EditorLiveMode::LayRightHandCopies(Track& track, PhraseInstance& phrase, int32_t from, int32_t s,
                                        int32_t e)
{
    const int32_t length = std::max(1, phrase.GetLength());
    if (from >= e) from -= e - s;
    for (int32_t at = from; at < e; at += length)
    {
        auto copy = std::make_unique<PhraseInstance>(phrase, false);
        if (track.AddNewPhrase(std::move(copy), at) == nullptr) break;
    }
}

void EditorLiveMode::FillRightHandTrack(int32_t a, int32_t b)
{
    Song* song = fEditor.GetSong();
    if (song == nullptr) return;
    std::unique_lock handLock(fRightHandLock, std::try_to_lock);
    if (!handLock.owns_lock()) return;
    live_section section;
    {
        std::unique_lock queueLock(fSectionQueueLock, std::try_to_lock);
        if (!queueLock.owns_lock()) return;
        section = fCurrentSection;
    }
    int32_t s = 0;
    int32_t e = 0;
    if (section.IsValid())
    {
        s = section.start;
        e = section.start + section.length;
    }
    const bool overlaps = s < e ? (s < b && a < e) : (s >= a && s < b);
    if (!overlaps) return;
    Track* track = FindRightHandTrack(*song);
    if (track == nullptr) return;
    right_hand_state& hand = fRightHand;

    if (hand.pendingStop >= 0)
    {
        if (hand.phrase != nullptr)
        {
            PhraseInstance* playing = track->GetPhraseAt(hand.pendingStop);
            if (playing == nullptr) playing = track->GetPhrase(0);
            if (playing != nullptr)
            {
                TruncateAt(playing->definition.notes, a - playing->start);
                track->MarkAllDirty(true);
            }
            hand.phrase = nullptr;
            hand.phraseStart = -1;
            hand.lastFilledPhrase = nullptr;
            hand.lastFilledStart = -1;
        }
        else
        {
            EmptyRightHandTrack(*track);
            hand.pendingStop = -1;
        }
        return;
    }

    if (hand.phrase != hand.lastFilledPhrase || hand.phraseStart != hand.lastFilledStart)
    {
        EmptyRightHandTrack(*track);
        if (hand.phrase != nullptr)
        {
            if (hand.phraseStart == -1)
            {
                hand.phraseStart = s;
                hand.earlyStart = false;
            }
            LayRightHandCopies(*track, *hand.phrase, hand.phraseStart, s, e);
            const int32_t length = std::max(1, hand.phrase->GetLength());
            int32_t h = hand.phraseStart;
            while (h > s)
                h -= length;
            hand.phaseOffset = s - h;
            if (hand.earlyStart)
            {
                if (PhraseInstance* first = track->GetPhraseAt(hand.phraseStart))
                {
                    TrimBefore(first->definition.notes, hand.earlyTick - first->start + 1);
                    track->MarkAllDirty(true);
                }
                hand.earlyStart = false;
            }
            hand.firstFillNote = section.note;
        }
        hand.lastFilledPhrase = hand.phrase;
        hand.lastFilledStart = hand.phraseStart;
        hand.lastAligned = a - kHandBeat;
    }

    if (track->GetPhraseCount() > 0 && hand.phrase != nullptr && hand.lastAligned >= 0)
    {
        if (a > hand.lastAligned + kHandBeat || a < hand.lastAligned || section.note != hand.sectionNote)
        {
            const int32_t length = std::max(1, hand.phrase->GetLength());
            int32_t m = ((hand.lastAligned - hand.phraseStart + kHandBeat) % length + length) % length;
            // The audio thread fills the track: it goes by the published copy of the preference.
            const int16_t onSectionChange = fPublishedSectionChangeMelody.load();
            if (onSectionChange == 1) m = hand.phaseOffset;
            if (onSectionChange == 2 && section.note != hand.firstFillNote) m = 0;
            EmptyRightHandTrack(*track);
            LayRightHandCopies(*track, *hand.phrase, s - m, s, e);
            hand.phraseStart = s - m;
            hand.lastFilledStart = s - m;
            track->MarkAllDirty(true);
        }
    }
    hand.lastAligned = a;
    hand.sectionNote = section.note;
}

void EditorLiveMode::RestartRightHand()
{
    std::lock_guard lock(fRightHandLock);
    const std::array<uint8_t, 128> keys = fRightHand.keys;
    fRightHand = right_hand_state{};
    fRightHand.keys = keys;
}
