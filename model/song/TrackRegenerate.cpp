#include "model/song/Track.h"

#include "framework/PLock.h"
#include "model/controller/PhraseController.h"
#include "model/controller/TrackRange.h"
#include "model/phrase/PhraseCachePrefetch.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/RenderPassGhosts.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TrackRegeneration.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace
{
constexpr int32_t kQuarter = 256;
constexpr int16_t kUnsetPitch = 255;
// Definition flags the regeneration reads.
constexpr uint32_t kRenderLast = 0x4000;
constexpr uint32_t kRhythmTrackPhrase = 0x2000000;

struct UpdateHookSlot
{
    std::mutex lock;
    Track::UpdateHook hook = nullptr;
    void* user = nullptr;
};

UpdateHookSlot& HookSlot()
{
    static UpdateHookSlot slot;
    return slot;
}

int32_t FloorToQuarter(int32_t tick)
{
    const int64_t t = tick;
    const int64_t q = t >= 0 ? t / kQuarter : -((-t + kQuarter - 1) / kQuarter);
    return static_cast<int32_t>(q * kQuarter);
}

int32_t CeilToQuarter(int32_t tick)
{
    const int64_t t = tick;
    const int64_t q = t >= 0 ? (t + kQuarter - 1) / kQuarter : -(-t / kQuarter);
    return static_cast<int32_t>(std::min<int64_t>(q * kQuarter, INT32_MAX));
}

bool SoundsInRegenerate(const PhraseNoteEvent& note)
{
    return !note.IsDeleted() && note.note_rendered >= 0 && note.note_rendered <= 127;
}

// Whether two notes of one pitch, start and length became one pitch only through the harmony: their
// descriptions differ, or the voicing added one of them as an octave copy onto the other. The same
// description twice (and the voicing's copies of it) is a note the phrase itself holds twice.
bool IsVoicingDouble(const PhraseNoteEvent& a, const PhraseNoteEvent& b)
{
    return ((a.flags ^ b.flags) & PhraseNoteEvent::kOctaveDuplicate) != 0 || !a.IsSameNote(b);
}

int64_t SongLength(const Song* song)
{
    if (song == nullptr || song->rootFragment == nullptr) return 0;
    return song->rootFragment->length;
}

// The tick from which notes no longer count for the track's note kinds: the song's end.
int NoteKindsEnd(const Song* song)
{
    return static_cast<int>(std::min<int64_t>(SongLength(song), INT32_MAX));
}

// Keeps which kinds of note (chord tones 1, scale degrees 2, absolute notes 4) the track's phrases hold, and
// for each whether it is all of them (2), some (1) or none (0).
void StoreNoteKinds(Track& track, uint8_t kinds)
{
    track.noteKinds = kinds;
    auto summary = [kinds](uint8_t kind) -> uint8_t
    {
        if ((kinds & kind) == 0) return 0;
        return kinds == kind ? 2 : 1;
    };
    track.noteKindChord = summary(1);
    track.noteKindScale = summary(2);
    track.noteKindAbsolute = summary(4);
}

// Whether rendering the track's phrases one after the other leaves each rendered phrase alone once its own
// turn is over: none is a ghost (which copies its source's notes), generated (a generator may read the
// phrases around it), varied, magnetic (which reads the phrases before it) or rendered last (a transition
// reads the phrases it joins). Then each phrase can be tidied right after its rendering, while its notes are
// still in the cache, with the same outcome as tidying them all afterwards.
bool PhrasesStandAlone(const TObjectList<PhraseInstance*>& phrases)
{
    return std::all_of(phrases.begin(), phrases.end(),
                       [](const PhraseInstance* p)
                       {
                           return p != nullptr && p->source == nullptr && !p->definition.IsGenerated() &&
                                  (p->definition.flags & kRenderLast) == 0 && p->variations.empty() &&
                                  p->magnet_mode <= PhraseInstance::kMagnetOff;
                       });
}

// Lets a track without a song regenerate too (nothing can render without lines, but the bookkeeping runs).
class OptionalSongLock
{
public:
    explicit OptionalSongLock(Song* song) : fLock(song != nullptr ? &song->trackLock : nullptr)
    {
        fLocked = fLock == nullptr || fLock->Lock();
    }
    ~OptionalSongLock()
    {
        if (fLocked && fLock != nullptr) fLock->Unlock();
    }
    OptionalSongLock(const OptionalSongLock&) = delete;
    OptionalSongLock& operator=(const OptionalSongLock&) = delete;
    explicit operator bool() const { return fLocked; }

private:
    PLock* fLock;
    bool fLocked = false;
};
} // namespace

void Track::SetUpdateHook(UpdateHook hook, void* user)
{
    UpdateHookSlot& slot = HookSlot();
    std::lock_guard guard(slot.lock);
    slot.hook = hook;
    slot.user = user;
}

void Track::Update()
{
    OptionalSongLock guard(song);
    if (!guard) return;
    const bool wasDirty = dirty != 0;
    Regenerate();
    // Its message is for the editor's status line; the song model has none to show.
    if (type == kTypeGuitarTab && wasDirty && !dirty) ConvertPhrasesToGuitar(false);
}

bool Track::IsGhostSource() const
{
    if (song == nullptr) return false;
    if (const int known = render_pass::KnownGhostSource(*this); known >= 0) return known == 1;
    for (const Track* other : song->tracks)
        if (other != nullptr && other != this && other->ghostOf == this) return true;
    return false;
}

void Track::PreparePhraseList()
{
    if (!phrasesChanged) return;
    if (ghostOf != nullptr) MirrorPhrasesFrom(ghostOf);
    // Hands the change on to the ghosts of this track, sorts and clears the flag (which mirroring may have
    // dropped while it replaced phrases: the list is sorted anyway).
    phrasesChanged = 1;
    SortPhrases(true);
}

void Track::Regenerate()
{
    // Nothing to render: the list is only put in order. A clean track with a changed list gets the same,
    // so that collection never scans an unsorted list.
    if (type == kTypeAudio || !dirty)
    {
        if (!phrasesChanged) return;
        OptionalSongLock guard(song);
        if (guard)
        {
            PreparePhraseList();
            RebuildCollectionIndex();
        }
        return;
    }

    TrackRegeneration regeneration(*this, false);
    if (!regeneration.Begin()) return;
    regeneration.RenderBefore(INT64_MAX);
    regeneration.Finish();
}

TrackRegeneration::SongLock::SongLock(PLock* lock) : fLock(lock)
{
    fLocked = fLock == nullptr || fLock->Lock();
}

TrackRegeneration::SongLock::~SongLock()
{
    if (fLocked && fLock != nullptr) fLock->Unlock();
}

TrackRegeneration::TrackRegeneration(Track& track, bool sideBySide)
    : fTrack(track), fLock(track.song != nullptr ? &track.song->trackLock : nullptr),
      fKnownStandAlone(sideBySide)
{
}

TrackRegeneration::~TrackRegeneration() = default;

bool TrackRegeneration::StandsAlone(const Track& track)
{
    if (track.type == Track::kTypeAudio || track.type == Track::kTypeGuitarTab || !track.dirty) return false;
    if (track.ghostOf != nullptr || track.routes.CountItems() != 0 || !track.processors.IsEmpty() ||
        track.dependentTracks.CountItems() != 0 || track.pendingPhrases.CountItems() != 0)
        return false;
    if (track.dirtyForce)
    {
        UpdateHookSlot& slot = HookSlot();
        std::lock_guard hookGuard(slot.lock);
        if (slot.hook != nullptr) return false;
    }
    return !track.IsGhostSource() && PhrasesStandAlone(track.phrases);
}

bool TrackRegeneration::Begin()
{
    if (!fLock) return false;
    Track& t = fTrack;
    t.fLedChordsValid = false;

    fStart = FloorToQuarter(t.dirtyStart);
    fEnd = CeilToQuarter(t.dirtyEnd);
    t.dirty = 0;

    if (t.dirtyForce)
    {
        Track::UpdateHook hook = nullptr;
        void* user = nullptr;
        {
            UpdateHookSlot& slot = HookSlot();
            std::lock_guard hookGuard(slot.lock);
            hook = slot.hook;
            user = slot.user;
        }
        if (hook != nullptr) hook(fStart, fEnd, &t, user);
    }
    t.lowestNote = kUnsetPitch;
    t.highestNote = kUnsetPitch;
    t.noteKinds = 0;

    t.PreparePhraseList();
    fGhostSource = !fKnownStandAlone && t.IsGhostSource();

    // Without rules nothing reads another phrase's notes on the way: each phrase is cleared of the marks a
    // removed rule left behind, measured, cleaned and summed up in one visit. Where no processor runs over
    // the track afterwards and no phrase reads another's notes, that visit follows each phrase's rendering at
    // once (a long song's track holds megabytes of notes: a walk afterwards reads them all again from
    // memory); the phrases the range leaves out are visited after the scan, as they were.
    fEndTick = NoteKindsEnd(t.song);
    fTidyEach = fKnownStandAlone || (t.routes.CountItems() == 0 && t.processors.IsEmpty() && !fGhostSource &&
                                     PhrasesStandAlone(t.phrases));
    fTidied.assign(fTidyEach ? static_cast<size_t>(t.phrases.CountItems()) : 0, 0);
    t.deferredPhrases.MakeEmpty();
    return true;
}

void TrackRegeneration::RenderBefore(int64_t tick)
{
    Track& t = fTrack;
    // The list is sorted by start: the scan ends at the first phrase that cannot sound inside the range
    // (the range widens with every phrase rendered).
    for (; !fScanOver && fNext < t.phrases.CountItems(); ++fNext)
    {
        const int i = fNext;
        PhraseInstance* p = t.phrases.ItemAt(i);
        if (p->start >= tick) return;
        // The phrase two ahead and the notes of the next one, asked for while this one renders: a long
        // song's phrases and notes are long out of the cache when their turn comes.
        const int count = t.phrases.CountItems();
        if (i + 2 < count) phrase_prefetch::Instance(t.phrases.ItemAt(i + 2));
        if (i + 1 < count && t.phrases.ItemAt(i + 1) != nullptr)
            phrase_prefetch::Notes(t.phrases.ItemAt(i + 1)->definition.notes);
        if (int64_t{p->start} + std::min(p->first_note_start, 0) >= fEnd)
        {
            fScanOver = true;
            return;
        }
        if (int64_t{p->start} + p->GetLinkedLength() < fStart) continue;
        if ((p->definition.flags & kRenderLast) != 0)
        {
            t.deferredPhrases.AddItem(p);
            continue;
        }
        t.RenderPhrase(p, i, fGhostSource, true, true, false, false, fStart, fEnd);
        // By the list's count when the scan began: a plain phrase's rendering adds none, but an index past it
        // is never written.
        if (fTidyEach && static_cast<size_t>(i) < fTidied.size())
        {
            Tidy(*p);
            fTidied[static_cast<size_t>(i)] = 1;
        }
    }
}

void TrackRegeneration::Tidy(PhraseInstance& p)
{
    for (PhraseNoteEvent& note : p.rendered_notes.events)
        if (!note.IsDeleted()) note.flags &= ~Track::kForwardedNote;
    p.UpdateDisplayRange();
    Track::CleanOverlappingNotes(p.rendered_notes);
    fKinds |= p.GetNoteKindMask(fEndTick);
}

int64_t TrackRegeneration::NextStart() const
{
    if (fScanOver || fNext >= fTrack.phrases.CountItems()) return INT64_MAX;
    return fTrack.phrases.ItemAt(fNext)->start;
}

void TrackRegeneration::Finish()
{
    RenderBefore(INT64_MAX);
    Track& t = fTrack;
    for (int i = 0; i < t.deferredPhrases.CountItems(); ++i)
    {
        PhraseInstance* p = t.deferredPhrases.ItemAt(i);
        t.RenderPhrase(p, t.phrases.IndexOf(p), fGhostSource, true, false, false, true, fStart, fEnd);
    }

    const bool recomputeRange = t.RunProcessors(fStart, fEnd);

    if (t.routes.CountItems() == 0)
    {
        for (int i = 0; i < t.phrases.CountItems(); ++i)
            if (static_cast<size_t>(i) >= fTidied.size() || fTidied[static_cast<size_t>(i)] == 0)
                Tidy(*t.phrases.ItemAt(i));
        if (recomputeRange) t.RecomputeNoteRange(fStart, fEnd);
        StoreNoteKinds(t, fKinds);
    }
    else
    {
        // Also without rules: it clears the marks a rule removed since the last rendering left behind.
        t.ApplyForwarding();

        for (PhraseInstance* p : t.phrases)
        {
            p->UpdateDisplayRange();
            Track::CleanOverlappingNotes(p->rendered_notes);
        }

        if (recomputeRange) t.RecomputeNoteRange(fStart, fEnd);
        t.UpdateNoteKinds();
    }

    if (fGhostSource)
        for (PhraseInstance* p : t.phrases)
            p->snapshot_notes_alt = p->rendered_notes;

    if (t.type == Track::kTypeRhythm) t.RenderRhythmPhrase();
    t.RebuildCollectionIndex();
}

bool Track::RunProcessors(int32_t start, int32_t end)
{
    if (processors.IsEmpty()) return false;
    std::vector<RangePhrase> list;
    list.reserve(static_cast<size_t>(phrases.CountItems()));
    for (PhraseInstance* p : phrases)
        list.push_back(RangePhrase{p, p->start, p->first_note_start, p->GetLinkedLength()});
    BasicChord liveChord;
    if (song != nullptr && song->liveChordSwitch != 0) song->GetHeldLiveChord(&liveChord);
    BasicChord major;
    major.SetMajor();
    const TrackRange range{list, this, start, end, &liveChord, &major};

    bool recomputeRange = false;
    for (int i = 0; i < processors.CountItems(); ++i)
    {
        PhraseController* processor = processors.ItemAt(i);
        if (processor == nullptr || (processor->flags & PhraseControllerFlags::kDisabled) != 0) continue;
        processor->flags |= PhraseControllerFlags::kRunningOnRange;
        processor->Run(range, renderContext);
        if ((processor->flags & PhraseControllerFlags::kReprocessTrack) != 0) RecalculatePitches();
        if ((processor->flags & PhraseControllerFlags::kTransposeValid) != 0)
        {
            // The semitone offset is a 16-bit value; an unset range stays unset.
            const int shift = static_cast<int16_t>(processor->track_transpose & 0xFFFF);
            if (lowestNote != kUnsetPitch) lowestNote = static_cast<int16_t>(lowestNote + shift);
            if (highestNote != kUnsetPitch) highestNote = static_cast<int16_t>(highestNote + shift);
        }
        if ((processor->flags & PhraseControllerFlags::kReadAfterRun) != 0) recomputeRange = true;
    }
    return recomputeRange;
}

void Track::CleanOverlappingNotes(PhraseNoteList& notes)
{
    notes.SortEvents();
    const int count = notes.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent& note = notes.EventAt(i);
        if (!SoundsInRegenerate(note)) continue;
        const int16_t pitch = note.note_rendered;
        const int64_t searchEnd = int64_t{note.start} + note.length;
        for (int j = i + 1; j < count; ++j)
        {
            PhraseNoteEvent& later = notes.EventAt(j);
            if (later.IsDeleted()) continue;
            if (later.start >= searchEnd) break;
            if (later.note_rendered != pitch) continue;
            if (later.start == note.start)
            {
                // Notes of one pitch on one tick of different lengths are different notes (a file may hold a
                // short accent over a held note): both stay, and the event collection holds the key until the
                // longer one ends. Of equal lengths, a note the phrase holds twice (one description, as a
                // file's repeated note imports) sounds twice too; only two descriptions that the harmony
                // resolves to one pitch (two chord tones, a voicing's octave copy) make a doubled note, which
                // sounds once, as the later one.
                if (later.length != note.length || !IsVoicingDouble(note, later)) continue;
                note.note_rendered = PhraseNoteEvent::kSilentPitch;
                break; // silent now: nothing overlaps it any more
            }
            // Only ever shortened: a later cut never lengthens the note again.
            note.length = std::min(note.length, later.start - note.start);
        }
    }
}

void Track::RecomputeNoteRange(int32_t start, int32_t end)
{
    lowestNote = kUnsetPitch;
    highestNote = kUnsetPitch;
    for (PhraseInstance* p : phrases)
    {
        if (p->start > end || int64_t{p->start} + p->GetLinkedLength() < start) continue;
        p->UpdatePitchRange(&lowestNote, &highestNote);
    }
}

void Track::UpdateNoteKinds()
{
    const int endTick = NoteKindsEnd(song);
    uint8_t kinds = 0;
    for (const PhraseInstance* p : phrases)
        kinds |= p->GetNoteKindMask(endTick);
    StoreNoteKinds(*this, kinds);
}

void Track::RenderRhythmPhrase()
{
    const int32_t length = static_cast<int32_t>(SongLength(song));
    rhythmPhrase.start = song != nullptr && song->rootFragment != nullptr ? song->rootFragment->start : 0;
    rhythmPhrase.length = length;
    rhythmPhrase.display_length = 0;
    rhythmPhrase.definition.length = length;
    rhythmPhrase.definition.flags |= kRhythmTrackPhrase;
    rhythmPhrase.track = this;
    CollectRhythm(0, length, rhythmPhrase.rendered_notes);
}
