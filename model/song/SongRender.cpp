#include "model/song/Song.h"

#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/RenderPassGhosts.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "model/song/TrackRegeneration.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// Whether the controller takes its input from another track; the track is named by its first parameter.
bool TakesTrackInput(const PhraseController* controller)
{
    return controller != nullptr && (controller->flags & PhraseControllerFlags::kFollowsTrack) != 0;
}

Track* InputTrack(const Song& song, const PhraseController& controller)
{
    if (controller.CountParameters() == 0) return nullptr;
    // A track menu keeps the chosen id in its integer field; other controllers keep it as their value.
    const PhraseParameter* first = controller.ParameterAt(0);
    if (first->kind == parameter_kind::kTrackMenu) return song.GetTrackByID(first->int_value);
    const float value = controller.GetParamValue(0);
    if (!std::isfinite(value)) return nullptr;
    return song.GetTrackByID(static_cast<int32_t>(value));
}

void AddOnce(TList<Track*>& list, Track* track)
{
    if (!list.HasItem(track)) list.AddItem(track);
}

bool HasNoDependencies(const Track& track)
{
    return track.type == Track::kTypeAudio || track.type == Track::kTypeFolder;
}

bool DirtyOverWholeTrack(const Track& track)
{
    return track.dirty && track.dirtyStart <= 0 && track.dirtyEnd >= Track::kWholeTrackEnd;
}

void MarkDirtyWithForce(Track& track)
{
    track.MarkAllDirty(true);
    track.ClearStatus();
}

// The length of an instance as the passes use it: its link source's when it has one.
int32_t InstanceLength(PhraseInstance& p)
{
    if (p.source != nullptr) return p.source->GetLength();
    if (p.length == 0) p.length = p.definition.length;
    return p.length;
}

void EmptyForwardedPhrase(PhraseInstance& p)
{
    p.length = 0;
    p.display_length = 0;
    p.definition.length = 0;
    p.definition.notes.Clear(0);
    p.rendered_notes.Clear(0);
    p.edit_notes.Clear(0);
}

// The tracks whose notes another track consumes, with the mark that asks their generators to run again when
// the source's processors changed.
void CollectDependencies(Song& song)
{
    for (Track* track : song.tracks)
    {
        if (HasNoDependencies(*track)) continue;
        for (PhraseController* processor : track->processors)
        {
            if (!TakesTrackInput(processor)) continue;
            if (Track* source = InputTrack(song, *processor)) AddOnce(source->dependentTracks, track);
        }
        for (PhraseInstance* p : track->phrases)
        {
            auto follow = [&](const PhraseController& controller)
            {
                Track* source = InputTrack(song, controller);
                if (source == nullptr) return;
                AddOnce(source->dependentTracks, track);
                if (source->processorsChanged && p->definition.rhythm_generator)
                {
                    p->definition.rhythm_generator->flags |= PhraseControllerFlags::kNeedsRun;
                    MarkDirtyWithForce(*track);
                }
            };
            if (TakesTrackInput(p->definition.rhythm_generator.get()))
                follow(*p->definition.rhythm_generator);
            for (const auto& variation : p->variations)
                if (TakesTrackInput(variation.get())) follow(*variation);
        }
    }
}

// Sources before the tracks that consume them: ghost sources before their ghosts, forwarding tracks before
// their targets, inputs before their dependents. Ghosts are refreshed whole. One relaxation pass in song
// order, as cheap as it is bounded; what it leaves out of order the forwarding and ghost passes catch.
std::vector<Track*> RenderOrder(Song& song)
{
    for (Track* track : song.tracks)
        track->renderDepth = 0.0f;
    TList<Track*> successors;
    TList<Track*> targets;
    // Each source's ghosts, in song order, found in one walk rather than one walk per track.
    std::unordered_map<const Track*, std::vector<Track*>> ghosts;
    for (Track* g : song.tracks)
        if (g->ghostOf != nullptr) ghosts[g->ghostOf].push_back(g);
    for (Track* h : song.tracks)
    {
        successors.MakeEmpty();
        h->GetForwardingTargets(targets);
        for (Track* t : targets)
            successors.AddItem(t);
        if (const auto found = ghosts.find(h); found != ghosts.end())
            for (Track* g : found->second)
            {
                g->MarkAllDirty(false);
                successors.AddItem(g);
            }
        for (Track* d : h->dependentTracks)
            successors.AddItem(d);
        for (Track* s : successors)
            s->renderDepth = std::max(s->renderDepth, h->renderDepth + 1.0f);
    }
    std::vector<Track*> order(song.tracks.begin(), song.tracks.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const Track* a, const Track* b) { return a->renderDepth < b->renderDepth; });
    return order;
}

// A changed track empties what it forwarded and wakes the tracks that consume it.
void SpreadDirtiness(Song& song)
{
    TList<Track*> targets;
    for (Track* f : song.tracks)
    {
        if (!f->dirty) continue;
        f->GetForwardingTargets(targets);
        for (Track* t : targets)
        {
            t->ClearForwardedPhrase(f);
            t->MarkAllDirty(false);
        }
        for (Track* g : f->dependentTracks)
        {
            if (DirtyOverWholeTrack(*g)) continue;
            for (PhraseController* processor : g->processors)
                if (TakesTrackInput(processor) && InputTrack(song, *processor) == f) MarkDirtyWithForce(*g);
            for (PhraseInstance* p : g->phrases)
                g->InvalidateDependentProcessors(f->id, p);
        }
    }
}

// How far each of the tracks rendered side by side goes in its turn: four bars of 4/4, whose chords, scales
// and lines stay in the cache while every track passes them.
constexpr int64_t kSideBySideTicks = 4 * 1024;

class PassRenderer
{
public:
    PassRenderer(Song& song, bool full) : fSong(song), fFull(full) {}

    // The tracks in render order. A run of tracks next to each other in it whose regenerations stand alone
    // goes through the song side by side: no track of the run reads or feeds another, so only the order of
    // their independent steps changes, and a long song's structure is read once for all of them instead of
    // once for each.
    void RenderAllInOrder(const std::vector<Track*>& order)
    {
        std::vector<Track*> run;
        for (Track* track : order)
        {
            if (!fFull && TrackRegeneration::StandsAlone(*track))
            {
                run.push_back(track);
                continue;
            }
            RenderRun(run);
            RenderInOrder(*track);
        }
        RenderRun(run);
    }

    // The track's own pending phrases gathered before its turn are covered by rendering it: they only widen
    // what it renders.
    void RenderInOrder(Track& track)
    {
        FoldPendingIntoDirtyRange(track);
        if (track.ghostOf != nullptr)
        {
            if (!track.ghostOf->renderedInPass) return;
            RenderGhost(track);
            return;
        }
        Render(track, true);
        track.renderedInPass = 1;
    }

    // Re-renders every ordinary track whose forwarded phrases received notes after its turn, or whose linked
    // phrases waited for a source, until nothing new arrives. Each track is re-rendered at most once per
    // track of the song: that suffices for any chain, and stops tracks that forward into each other.
    void ForwardingPasses()
    {
        const int limit = fSong.tracks.CountItems();
        std::vector<int> reruns(static_cast<size_t>(limit), 0);
        for (bool again = true; again;)
        {
            again = false;
            for (int i = 0; i < limit; ++i)
            {
                Track* track = fSong.tracks.ItemAt(i);
                if (track->ghostOf != nullptr || track->pendingPhrases.CountItems() == 0) continue;
                if (reruns[static_cast<size_t>(i)] >= limit)
                {
                    track->pendingPhrases.MakeEmpty();
                    continue;
                }
                ++reruns[static_cast<size_t>(i)];
                FoldPendingIntoDirtyRange(*track);
                Render(*track, false);
                again = true;
            }
        }
    }

    // Ghosts whose source was rendered late. Ghosts that name each other (or themselves) as sources never
    // get a rendered source: once a pass renders none, they are rendered as they are, as a ghost without a
    // source would be.
    void GhostPasses()
    {
        for (;;)
        {
            bool waiting = false;
            bool progress = false;
            for (Track* track : fSong.tracks)
            {
                if (track->ghostOf == nullptr || track->renderedInPass) continue;
                if (!track->ghostOf->renderedInPass)
                {
                    waiting = true;
                    continue;
                }
                RenderGhost(*track);
                progress = true;
            }
            if (!waiting) return;
            if (!progress) break;
        }
        for (Track* track : fSong.tracks)
        {
            if (track->ghostOf == nullptr || track->renderedInPass) continue;
            Render(*track, false);
            track->renderedInPass = 1;
        }
    }

private:
    void RenderRun(std::vector<Track*>& run)
    {
        if (run.size() == 1) RenderInOrder(*run.front());
        if (run.size() > 1) RenderSideBySide(run);
        run.clear();
    }

    void RenderSideBySide(const std::vector<Track*>& run)
    {
        std::vector<std::unique_ptr<TrackRegeneration>> steps;
        steps.reserve(run.size());
        for (Track* track : run)
        {
            FoldPendingIntoDirtyRange(*track);
            auto regeneration = std::make_unique<TrackRegeneration>(*track, true);
            if (regeneration->Begin()) steps.push_back(std::move(regeneration));
        }
        for (;;)
        {
            int64_t next = INT64_MAX;
            for (const auto& regeneration : steps)
                next = std::min(next, regeneration->NextStart());
            if (next == INT64_MAX) break;
            const int64_t until = next + kSideBySideTicks;
            for (const auto& regeneration : steps)
                regeneration->RenderBefore(until);
        }
        for (const auto& regeneration : steps)
            regeneration->Finish();
        steps.clear();
        for (Track* track : run)
            track->renderedInPass = 1;
    }

    void RenderGhost(Track& track)
    {
        track.MirrorPhrasesFrom(track.ghostOf);
        Render(track, false);
        track.renderedInPass = 1;
    }

    void Render(Track& track, bool keep)
    {
        if (!track.dirty && !track.phrasesChanged) return;
        if (fFull)
            track.RenderPhrases(keep);
        else
            track.Update();
    }

    static void FoldPendingIntoDirtyRange(Track& track)
    {
        if (track.pendingPhrases.CountItems() == 0) return;
        int64_t from = INT64_MAX;
        int64_t to = INT64_MIN;
        for (PhraseInstance* p : track.pendingPhrases)
        {
            from = std::min<int64_t>(from, p->start);
            to = std::max<int64_t>(to, int64_t{p->start} + InstanceLength(*p));
        }
        track.pendingPhrases.MakeEmpty();
        track.MarkDirty(static_cast<int32_t>(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX)),
                        static_cast<int32_t>(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX)), false);
    }

    Song& fSong;
    bool fFull;
};

// A forwarded phrase that received nothing in any pass keeps no length, so it neither shows nor plays.
void EmptyUnfilledForwardedPhrases(Song& song)
{
    for (Track* track : song.tracks)
        for (PhraseInstance* p : track->phrases)
            if ((p->definition.flags & PhraseDef::kForwarded) != 0 && p->definition.notes.CountEvents() == 0)
                EmptyForwardedPhrase(*p);
}

} // namespace

// The ghost sources of the song whose pass runs on this thread (see RenderPassGhosts.h).
struct render_pass::PassGhosts
{
    const Song* song = nullptr;
    std::unordered_set<const Track*> sources;

    void Collect(const Song& of)
    {
        song = &of;
        for (const Track* track : of.tracks)
            if (track->ghostOf != nullptr && track->ghostOf != track) sources.insert(track->ghostOf);
    }
};

namespace
{
using render_pass::PassGhosts;
thread_local PassGhosts* gPassGhosts = nullptr;

class PassScope
{
public:
    explicit PassScope(Song& song) : fSong(song), fOuterGhosts(gPassGhosts)
    {
        fSong.renderPassActive = 1;
        fGhosts.Collect(song);
        for (Track* track : fSong.tracks)
            track->collectingForwarded = true;
        gPassGhosts = &fGhosts;
    }
    ~PassScope()
    {
        gPassGhosts = fOuterGhosts;
        for (Track* track : fSong.tracks)
        {
            track->collectingForwarded = false;
            track->pendingPhrases.MakeEmpty();
        }
        fSong.renderPassActive = 0;
    }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    Song& fSong;
    PassGhosts fGhosts;
    PassGhosts* fOuterGhosts;
};
} // namespace

render_pass::KnownGhosts::KnownGhosts(const Song& song)
    : fGhosts(std::make_unique<PassGhosts>()), fOuter(gPassGhosts)
{
    fGhosts->Collect(song);
    gPassGhosts = fGhosts.get();
}

render_pass::KnownGhosts::~KnownGhosts()
{
    gPassGhosts = fOuter;
}

int render_pass::KnownGhostSource(const Track& track)
{
    const PassGhosts* ghosts = gPassGhosts;
    if (ghosts == nullptr || ghosts->song != track.song) return -1;
    return ghosts->sources.count(&track) != 0 ? 1 : 0;
}

bool Song::RenderPhrases2(bool full)
{
    PAutoLock guard(trackLock);
    if (!guard) return false;
    UpdateStructure();

    bool anyDirty = false;
    for (Track* track : tracks)
    {
        // A changed phrase list counts: regeneration puts it in order even where no range was marked.
        if (track->dirty || track->phrasesChanged) anyDirty = true;
        track->renderedInPass = 0;
        track->pendingPhrases.MakeEmpty();
        track->dependentTracks.MakeEmpty();
    }
    if (!anyDirty)
    {
        ReleaseFreshNoteChunks();
        return false;
    }

    PassScope scope(*this);
    CollectDependencies(*this);
    for (Track* track : tracks)
        track->processorsChanged = 0;
    const std::vector<Track*> order = RenderOrder(*this);
    SpreadDirtiness(*this);

    PassRenderer renderer(*this, full);
    renderer.RenderAllInOrder(order);
    renderer.ForwardingPasses();
    renderer.GhostPasses();
    EmptyUnfilledForwardedPhrases(*this);

    renderPassCount.fetch_add(1, std::memory_order_release);
    ReleaseFreshNoteChunks();
    return true;
}
