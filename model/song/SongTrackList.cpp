#include "model/song/Song.h"

#include "framework/PFontManager.h"
#include "library/InstrumentDB.h"
#include "model/song/ForwardingRule.h"
#include "model/song/LiveInputRouting.h"
#include "model/song/Track.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace
{
std::mutex gLiveTargetMutex;
Song::LiveTargetHook gLiveTargetHook;
thread_local int tLiveRoutingHolds = 0;
std::atomic<TrackEndHook> gTrackEndHook{nullptr};

// Position in the list right after `after`: the front when it is not in the list, the end when null.
int InsertionIndexAfter(const TList<Track*>& tracks, const Track* after)
{
    if (after == nullptr) return tracks.CountItems();
    return tracks.IndexOf(const_cast<Track*>(after)) + 1;
}

// The phrases that the leaving track's forwarding rules put on other tracks.
void RemoveForwardedPhrases(Song& song, Track* leaving)
{
    for (const ForwardingRule& route : leaving->routes)
    {
        Track* target = route.target != nullptr && song.tracks.HasItem(route.target)
                            ? route.target
                            : song.GetTrackByID(route.targetId);
        if (target == nullptr || target == leaving) continue;
        for (int i = target->phrases.CountItems() - 1; i >= 0; --i)
        {
            PhraseInstance* p = target->phrases.ItemAt(i);
            if ((p->definition.flags & PhraseDef::kForwarded) != 0 && p->forward_source == leaving->id)
                target->RemovePhrase(p, true, false);
        }
    }
}

// Nothing left in the song may point into a track that leaves it: phrases linked to its phrases take their
// own copy of the definition, and its ghost tracks become ordinary tracks holding its phrases.
void ReleaseReferencesTo(Song& song, Track* leaving)
{
    for (Track* other : song.tracks)
    {
        if (other == leaving) continue;
        if (other->ghostOf == leaving) song.MaterialiseGhostTrack(other);
        for (PhraseInstance* q : other->phrases)
        {
            if (q->source == nullptr || !leaving->phrases.HasItem(q->source)) continue;
            q->definition.CopyFrom(q->source->definition, true);
            q->source = nullptr;
            other->MarkAllDirty(true);
        }
    }
}

// The preset a new instrument track gets when none is given.
const Instrument* DefaultTrackPreset()
{
    InstrumentDB* db = GetInstrumentDB();
    return db != nullptr ? db->DefaultTrackPreset() : nullptr;
}
} // namespace

void Song::SetLiveTargetHook(LiveTargetHook hook)
{
    std::lock_guard guard(gLiveTargetMutex);
    gLiveTargetHook = std::move(hook);
}

LiveRoutingHold::LiveRoutingHold()
{
    ++tLiveRoutingHolds;
}

LiveRoutingHold::~LiveRoutingHold()
{
    --tLiveRoutingHolds;
}

void SetTrackEndHook(TrackEndHook hook)
{
    gTrackEndHook.store(hook, std::memory_order_release);
}

void TellTrackEnds(Track* track)
{
    if (const TrackEndHook hook = gTrackEndHook.load(std::memory_order_acquire)) hook(track);
}

void Song::RouteLiveInput(Track* track)
{
    if (tLiveRoutingHolds > 0) return;
    LiveTargetHook hook;
    {
        std::lock_guard guard(gLiveTargetMutex);
        hook = gLiveTargetHook;
    }
    if (hook) hook(track);
}

// ---- creation

Track* Song::AddAudioTrack()
{
    PAutoLock lock(trackLock);
    if (!lock) return nullptr;
    Instrument preset;
    preset.kind = InstrumentKind::kAudio;
    auto* track = new Track(Track::kTypeAudio, nextTrackId++, &preset, this, false);
    track->SetName("Audio");
    tracks.AddItem(track);
    return track;
}

Track* Song::AddRhythmTrack()
{
    PAutoLock lock(trackLock);
    if (!lock) return nullptr;
    Instrument preset;
    preset.kind = -2; // the rhythm-track marker
    auto* track = new Track(Track::kTypeRhythm, nextTrackId++, &preset, this, false);
    track->SetName("Rhythm");
    track->laneHeight = static_cast<int32_t>(std::floor(PFontManager::ScaleSize(1.0f) * 1.3f));
    tracks.AddItem(track);
    return track;
}

Track* Song::AddFolderTrack()
{
    PAutoLock lock(trackLock);
    if (!lock) return nullptr;
    auto nameTaken = [this](const PString& candidate)
    {
        for (Track* track : tracks)
            if (track->type == Track::kTypeFolder && track->GetDisplayName() == candidate) return true;
        return false;
    };
    PString folderName = "Folder 1";
    for (int n = 2; nameTaken(folderName); ++n)
        folderName = PString::Format("Folder %d", n);

    auto* track = new Track(Track::kTypeFolder, nextTrackId++, nullptr, this, false);
    track->SetName(folderName.String());
    tracks.AddItem(track);
    return track;
}

Track* Song::AddInstrumentTrack(const Instrument* preset, int shared)
{
    PAutoLock lock(trackLock);
    if (!lock) return nullptr;
    const bool named = preset == nullptr;
    if (preset == nullptr)
    {
        preset = DefaultTrackPreset();
        shared = 0;
    }
    auto* track = new Track(Track::kTypeMIDI, nextTrackId++, preset, this, shared != 0);
    if (named) track->SetName("{preset}");
    tracks.AddItem(track);
    return track;
}

Track* Song::AddInstrumentTrackAfter(const Instrument* preset, Track* after)
{
    PAutoLock lock(trackLock);
    if (!lock) return nullptr;
    const bool named = preset == nullptr;
    if (preset == nullptr) preset = DefaultTrackPreset();
    auto* track = new Track(Track::kTypeMIDI, nextTrackId++, preset, this, false);
    if (named) track->SetName("{preset}");
    tracks.AddItem(track, InsertionIndexAfter(tracks, after));
    return track;
}

// ---- adding existing tracks

void Song::AddTrack(Track* track)
{
    InsertTrackAfter(track, nullptr);
}

void Song::InsertTrackAfter(Track* track, Track* after)
{
    if (track == nullptr) return;
    PAutoLock lock(trackLock);
    if (!lock) return;
    if (track->id == 0) track->id = nextTrackId++;
    track->song = this;
    tracks.AddItem(track, InsertionIndexAfter(tracks, after));
}

// ---- lookup

Track* Song::GetTrackByID(int32_t id) const
{
    if (id == kFirstSelectedTrackId) return GetSelectedTrack(0);
    for (Track* track : tracks)
        if (track->id == id) return track;
    return nullptr;
}

Track* Song::GetSelectedTrack(int n) const
{
    for (Track* track : tracks)
        if (track->selected && n-- == 0) return track;
    return nullptr;
}

Track* Song::FindRhythmSourceTrack(const Track* except) const
{
    for (Track* track : tracks)
        if (track != except && track->type == Track::kTypeRhythm) return track;
    for (Track* track : tracks)
        if (track != except && track->type != Track::kTypeAudio && track->type != Track::kTypeFolder)
            return track;
    return nullptr;
}

bool Song::IsAnyTrackSoloed() const
{
    for (const Track* track : tracks)
        if (track->solo) return true;
    return false;
}

bool Song::IsMIDIOnly() const
{
    for (const Track* track : tracks)
    {
        if (track->type == Track::kTypeFolder || track->id == Track::kPreviewTrackId) continue;
        if (track->type == Track::kTypeAudio || track->instrument.kind != InstrumentKind::kMIDI) return false;
    }
    return true;
}

// ---- removal

Track* Song::DetachTrack(int32_t id)
{
    PAutoLock lock(trackLock);
    if (!lock) return nullptr;
    for (int i = 0; i < tracks.CountItems(); ++i)
    {
        Track* track = tracks.ItemAt(i);
        if (track->id != id) continue;
        RemoveForwardedPhrases(*this, track);
        ReleaseReferencesTo(*this, track);
        tracks.RemoveAt(tracks.IndexOf(track));
        return track;
    }
    return nullptr;
}

void Song::DeleteTrack(int32_t id)
{
    delete DetachTrack(id);
}

void Song::DeleteAllTracks()
{
    TList<Track*> doomed(std::move(tracks));
    tracks.MakeEmpty();
    for (Track* track : doomed)
        delete track;
}

// ---- selection

void Song::DeselectAllTracks()
{
    for (Track* track : tracks)
    {
        track->selected = 0;
        selectionChanged = 1;
    }
    RouteLiveInput(nullptr);
}

void Song::SelectOnly(Track* track)
{
    DeselectAllTracks();
    if (track == nullptr) return;
    track->selected = 1;
    selectionChanged = 1;
    RouteLiveInput(track);
}

// ---- folders

void Song::MoveTrackIntoFolder(Track* track, Track* folder)
{
    if (track == nullptr || folder == nullptr || track == folder || !tracks.HasItem(folder)) return;
    tracks.RemoveItem(track);
    int index = tracks.IndexOf(folder) + 1;
    while (index < tracks.CountItems() && tracks.ItemAt(index)->folderId == folder->id)
        ++index;
    tracks.AddItem(track, index);
    track->folderId = folder->id;
}

void Song::MoveTrackOutOfFolder(Track* track)
{
    if (track == nullptr || track->folderId < 0) return;
    PAutoLock lock(trackLock);
    if (!lock) return;
    const int32_t formerFolder = track->folderId;
    tracks.RemoveItem(track);
    int index = 0;
    if (const Track* folder = GetTrackByID(formerFolder))
    {
        index = tracks.IndexOf(const_cast<Track*>(folder)) + 1;
        while (index < tracks.CountItems() && tracks.ItemAt(index)->folderId == formerFolder)
            ++index;
    }
    tracks.AddItem(track, index);
    track->folderId = -1;
}

// ---- song-wide

void Song::SetGlobalEnvelopeMode(int32_t mode)
{
    globalEnvelopeMode = mode;
    if (mode != 1) return;
    for (Track* track : tracks)
        if (!track->hasPhraseEnvelope) track->phraseEnvelope = globalEnvelope;
}
