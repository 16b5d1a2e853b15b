#include "model/song/Song.h"

#include "library/InstrumentManager.h"
#include "model/song/Track.h"
#include "platform/os/PlatformAlert.h"

#include <map>
#include <set>

namespace
{
bool IsHostedKind(int32_t kind)
{
    return kind != InstrumentKind::kMIDI && kind != InstrumentKind::kSoundFont;
}

// A new track read from a track chunk; null (nothing left behind) when the chunk does not read.
Track* ReadTrack(const PBuffer& chunk, Song* owner)
{
    if (chunk.Length() == 0) return nullptr;
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, owner, false);
    PBuffer in = chunk.ReadingView();
    if (track->Unflatten(in) != 0)
    {
        delete track;
        return nullptr;
    }
    track->id = 0;
    return track;
}

// The hosted instance a copy plays on is shared with its source, or dropped. Where the program hosts
// plug-ins, a plug-in track's copy that drops the instance gets one of its own, of the same plug-in and with
// the source instance's state, so that it sounds the same until it is changed.
void ShareOrDropInstance(Song* song, Track* copy, bool dropPluginInstance)
{
    if (!IsHostedKind(copy->instrument.kind)) return;
    const instrument_id source = copy->instrument.pluginInstance;
    if (!dropPluginInstance)
    {
        if (source != 0) InstrumentManager::Get()->AddInstanceUse(source);
        return;
    }
    copy->instrument.pluginInstance = 0;
    const int32_t kind = copy->instrument.kind;
    InstrumentManager* manager = InstrumentManager::Get();
    if (source == 0 || (kind != InstrumentKind::kVSTInstrument && kind != InstrumentKind::kVST3Instrument) ||
        !manager->LoadsInstances())
        return;
    PString error;
    copy->instrument.pluginInstance =
        manager->LoadInstanceFor(copy->instrument, song->ContextKey(), source, &error);
    // The copy is made all the same; it plays nothing until it is given an instrument that loads.
    if (copy->instrument.pluginInstance == 0)
        vq::os::PlatformAlert(vq::os::AlertKind::Warning, "Plug-in could not be loaded",
                              !error.IsEmpty() ? error.View() : copy->instrument.file.View());
}

void MarkWholeSongDirty(Track* track)
{
    track->dirty = 1;
    track->dirtyStart = 0;
    track->dirtyEnd = Track::kWholeTrackEnd;
    track->dirtyForce = 1;
    track->ClearStatus();
}

// Shared last steps of duplicating, ghosting and pasting: select the copy, put it into the list after
// `after` with a fresh id, and let MIDI and sound-font copies take their preset again so they get a channel.
void PlaceCopy(Song* song, Track* copy, Track* after, const Instrument* preset)
{
    song->SelectOnly(copy);
    song->InsertTrackAfter(copy, after); // a refused lock leaves the copy outside the list
    // Selected before it was in the list, where the live input takes no track.
    if (song->tracks.HasItem(copy)) Song::RouteLiveInput(copy);
    if (!IsHostedKind(copy->instrument.kind))
    {
        copy->autoChannel = 1;
        const Instrument taken = *preset; // the preset may be the copy's own
        copy->AssignInstrument(&taken, -1);
    }
}

void RefreshPhraseList(Track* track)
{
    track->phrasesChanged = 1;
    track->ValidatePhrases();
    track->ClearStatus();
}
} // namespace

Track* Song::DuplicateTrack(Track* source, bool dropPluginInstance)
{
    if (source == nullptr) return nullptr;
    PBuffer chunk;
    source->Flatten(chunk);
    Track* copy = ReadTrack(chunk, nullptr);
    if (copy == nullptr) return nullptr;
    ShareOrDropInstance(this, copy, dropPluginInstance);
    PlaceCopy(this, copy, source, &source->instrument);
    return copy;
}

Track* Song::CreateGhostTrack(Track* source, bool dropPluginInstance)
{
    if (source == nullptr) return nullptr;
    PBuffer chunk;
    source->Flatten(chunk);
    Track* ghost = ReadTrack(chunk, this);
    if (ghost == nullptr) return nullptr;
    ShareOrDropInstance(this, ghost, dropPluginInstance);

    ghost->phrases.MakeEmpty();
    for (PhraseController* processor : ghost->processors)
        if ((processor->flags & PhraseControllerFlags::kDynamics) == 0)
            processor->flags |= PhraseControllerFlags::kDisabled;
    ghost->ghostOf = source;
    RefreshPhraseList(ghost);
    MarkWholeSongDirty(ghost);
    MarkWholeSongDirty(source);

    PlaceCopy(this, ghost, source, &source->instrument);
    return ghost;
}

void Song::MaterialiseGhostTrack(Track* track)
{
    if (track == nullptr || track->ghostOf == nullptr) return;
    Track* source = track->ghostOf;
    const bool sourceIsGhost = source->ghostOf != nullptr;

    track->phrases.MakeEmpty();
    // Links inside the source track are carried over to the copies; links to other tracks stay.
    std::map<const PhraseInstance*, PhraseInstance*> copies;
    for (PhraseInstance* original : source->phrases)
    {
        auto* copy = new PhraseInstance(*original, true);
        if (sourceIsGhost)
        {
            copy->definition.SetNotes(&original->rendered_notes);
            copy->source = nullptr;
        }
        copy->track = track;
        copies[original] = copy;
        track->phrases.AddItem(copy);
    }
    for (PhraseInstance* copy : track->phrases)
    {
        auto found = copies.find(copy->source);
        if (found != copies.end()) copy->source = found->second;
    }
    track->ghostOf = nullptr;
    track->ghostOfId = -1;
    track->phrasesChanged = 1;
}

void Song::RefreshGhostTracks(Track* source)
{
    // Ghost chains may loop (a ghost of its own ghost): every track is refreshed once.
    std::set<const Track*> visited;
    TList<Track*> pending;
    pending.AddItem(source);
    visited.insert(source);
    while (!pending.IsEmpty())
    {
        Track* current = pending.RemoveAt(0);
        for (Track* track : tracks)
        {
            if (track->ghostOf != current || !visited.insert(track).second) continue;
            RefreshPhraseList(track);
            pending.AddItem(track);
        }
    }
}

void Song::ResolveTrackLinks()
{
    for (Track* track : tracks)
    {
        if (track->ghostOfId < 0) continue;
        Track* ghostSource = GetTrackByID(track->ghostOfId);
        track->ghostOf = ghostSource != track ? ghostSource : nullptr;
        RefreshPhraseList(track);
    }
    for (Track* track : tracks)
        for (ForwardingRule& route : track->routes)
            if (route.target == nullptr) route.target = GetTrackByID(route.targetId);
}

void Song::CopyTrack(Track* track)
{
    if (track == nullptr) return;
    trackClipboard.Reserve(0, 0);
    track->Flatten(trackClipboard);
}

void Song::CutTrack(Track* track)
{
    if (track == nullptr) return;
    CopyTrack(track);
    DeleteTrack(track->id);
}

Track* Song::PasteTrack(Track* after)
{
    Track* pasted = ReadTrack(trackClipboard, nullptr);
    if (pasted == nullptr) return nullptr;
    ShareOrDropInstance(this, pasted, false);
    PlaceCopy(this, pasted, after, &pasted->instrument);
    ResolveTrackLinks();
    return pasted;
}
