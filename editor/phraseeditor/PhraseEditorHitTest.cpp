// What lies under a point: a note (with its resize zone), a note start, a phrase or a part of its header.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cmath>

using namespace editing_flags;

namespace
{
constexpr uint32_t kAudioPhraseFlag = 0x20000;
constexpr uint32_t kDropMarkFlags = 0x400000 | 0x800000;

bool Inside(const PRect& r, PPoint p)
{
    return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
}
} // namespace

bool PhraseEditorElement2::OverlapsView(PhraseInstance* instance, bool inclusive) const
{
    const int64_t start = instance->start;
    const int64_t end = start + instance->GetLinkedLength();
    return inclusive ? start <= viewEndTick && end >= viewStartTick
                     : start < viewEndTick && end > viewStartTick;
}

std::vector<PhraseInstance*> PhraseEditorElement2::NoteHitInstances() const
{
    std::vector<PhraseInstance*> out;
    for (int t = 0; t < tracks.CountItems(); ++t)
    {
        const Track* track = tracks.ItemAt(t);
        if (track == nullptr || ((flags & EF_ALT_SUBROW) != 0 && track->GetCompositeMode() != 0)) continue;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
            if (PhraseInstance* instance = track->phrases.ItemAt(i);
                instance != nullptr && OverlapsView(instance, false))
                out.push_back(instance);
    }
    return out;
}

bool PhraseEditorElement2::HitNote(PPoint point, PhraseInstance** hitInstance, int* hitIndex,
                                   uint8_t* resizeZone)
{
    const bool drums = (flags & EF_DRUMS) != 0;
    const int set = OverlapLayerSet();
    auto noteRect = [&](PhraseInstance* instance, const PhraseNoteEvent& note, PRect* r)
    {
        GetNoteRect(instance, note, &r->left, &r->top, &r->right, &r->bottom);
        if (r->top < fFrame.top) return false;
        // Drum hits are marks centred on their start, so they answer on both sides of it.
        if (drums) r->left -= r->right - r->left;
        return Inside(*r, point);
    };
    auto report = [&](PhraseInstance* instance, int index, const PRect& r)
    {
        const float fontSize = PFontManager::ScaleSize(1.0f);
        const float zone =
            std::min(std::max(0.75f * (r.bottom - r.top), 2 * fontSize), (r.right - r.left) / 2);
        if (hitInstance != nullptr) *hitInstance = instance;
        if (hitIndex != nullptr) *hitIndex = index;
        if (resizeZone != nullptr) *resizeZone = point.x > r.right - zone && !drums ? 1 : 0;
        return true;
    };
    if (tracks.CountItems() != 0)
    {
        for (PhraseInstance* instance : NoteHitInstances())
        {
            PhraseNoteList* list = GetNoteList(instance);
            if (list == nullptr) continue;
            for (int i = 0; i < list->CountEvents(); ++i)
            {
                PRect r;
                if (!list->EventAt(i).IsDeleted() && noteRect(instance, list->EventAt(i), &r))
                    return report(instance, i, r);
            }
        }
        return false;
    }
    for (int n = 0; n < instances.CountItems(); ++n)
    {
        PhraseInstance* instance = instances.ItemAt(n);
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        int best = -1, bestLayer = -1;
        PRect bestRect;
        for (int i = 0; i < list->CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = list->EventAt(i);
            if (note.IsDeleted()) continue;
            if ((note.flags & PhraseNoteEvent::kGenerated) != 0 && (flags & EF_HIT_GENERATED_NOTES) == 0)
                continue;
            PRect r;
            if (!noteRect(instance, note, &r)) continue;
            // Of overlapping notes the one drawn on top is the one the user points at.
            const int layer = static_cast<uint8_t>(note.editor_marks[set]) & 0x0F;
            if (layer > bestLayer)
            {
                best = i;
                bestLayer = layer;
                bestRect = r;
            }
        }
        if (best >= 0) return report(instance, best, bestRect);
    }
    return false;
}

bool PhraseEditorElement2::FindNoteStartNear(PPoint point, PhraseInstance** hitInstance, int* hitIndex,
                                             int32_t* tick)
{
    const int32_t snapped = TickAtX(point.x, GetSnapTicks(), false, nullptr);
    if (tick != nullptr) *tick = snapped;
    const bool withTracks = tracks.CountItems() != 0;
    double best = 10'000'000;
    PhraseInstance* found = nullptr;
    int foundIndex = -1;
    for (PhraseInstance* instance : ShownInstances())
    {
        if (!OverlapsView(instance, !withTracks)) continue;
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        for (int i = 0; i < list->CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = list->EventAt(i);
            if (note.IsDeleted()) continue;
            float l, t, r, b;
            GetNoteRect(instance, note, &l, &t, &r, &b);
            if (t < fFrame.top) continue;
            const float m = std::floor(0.25f * (b - t));
            const bool near = l - m <= point.x && (withTracks ? point.x <= l + m : point.x < l + m);
            const double distance = std::fabs(point.x - l);
            if (near && distance < best)
            {
                best = distance;
                found = instance;
                foundIndex = i;
            }
        }
    }
    if (found == nullptr) return FindNoteAtTick(hitInstance, hitIndex, &snapped);
    if (hitInstance != nullptr) *hitInstance = found;
    if (hitIndex != nullptr) *hitIndex = foundIndex;
    return true;
}

bool PhraseEditorElement2::FindNoteAtTick(PhraseInstance** hitInstance, int* hitIndex, const int32_t* tick)
{
    if (hitInstance == nullptr || hitIndex == nullptr || tick == nullptr) return false;
    // The tick is already a song tick (TickAtX counts the view's start), so it is compared as it is.
    for (PhraseInstance* instance : ShownInstances())
    {
        if (!OverlapsView(instance, tracks.CountItems() == 0)) continue;
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        for (int i = 0; i < list->CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = list->EventAt(i);
            if (!note.IsDeleted() && int64_t{instance->start} + note.start == *tick)
            {
                *hitInstance = instance;
                *hitIndex = i;
                return true;
            }
        }
    }
    return false;
}

int PhraseEditorElement2::GetPhraseZone(PhraseInstance* instance, PPoint point) const
{
    PRect box = GetPhraseBox(instance);
    if ((instance->definition.flags & kAudioPhraseFlag) != 0)
    {
        box.top = 0;
        box.bottom = -1;
    }
    const float h = box.bottom - box.top;
    if ((instance->definition.flags & PhraseDef::kGenerated) == 0)
        return point.y < box.top + 0.5f * h ? 1 : 2;
    if (point.y < box.top + 0.3333f * h) return 1;
    if (point.y < box.top + 0.6666f * h) return 2;
    return 0;
}

bool PhraseEditorElement2::FindPhraseAt(PPoint point, PhraseInstance** hitInstance, bool,
                                        PhraseInstance* ignore)
{
    const bool withTracks = tracks.CountItems() != 0;
    std::vector<PhraseInstance*> walk;
    if (withTracks)
    {
        for (int t = 0; t < tracks.CountItems(); ++t)
        {
            Track* track = tracks.ItemAt(t);
            if (track == nullptr || track->GetCompositeMode() >= 1) continue;
            for (int i = 0; i < track->phrases.CountItems(); ++i)
                if (track->phrases.ItemAt(i) != nullptr) walk.push_back(track->phrases.ItemAt(i));
        }
    }
    else
    {
        for (int i = 0; i < instances.CountItems(); ++i)
            if (instances.ItemAt(i) != nullptr) walk.push_back(instances.ItemAt(i));
    }
    const bool blockView = (mode == EM_DISPLAY && (blockDisplay != 0 || rowHeight <= 1.0f)) ||
                           mode == EM_TAB_DISPLAY || mode == EM_TAB_EDIT;
    const float icon = static_cast<float>(iconSize);
    std::vector<PhraseInstance*> candidates;
    for (PhraseInstance* instance : walk)
    {
        if (instance == ignore || !OverlapsView(instance, false)) continue;
        const PRect p = GetPhraseBox(instance);
        const PRect b1 = GetMagnetButtonRect(instance);
        const PRect b2 = GetToggleButtonRect(instance);
        auto hit = [&](const PRect& r)
        {
            if (!Inside(r, point)) return false;
            *hitInstance = instance;
            return true;
        };
        // The tab of a phrase stacked on others at its tick sits 8 pixels further right per level.
        if (!withTracks || (flags & EF_PHRASE_OUTLINES) != 0)
        {
            const float tab = p.left + 8.0f * static_cast<float>(std::max(instance->stack_level, 0));
            if (hit(PRect{tab, p.top - 9, tab + 8, p.top + 3})) return true;
        }
        if (!blockView && hit(PRect{p.left, p.top - icon, p.left + icon, p.top})) return true;
        if (hit(b1)) return true;
        if (withTracks && hit(b2)) return true;
        if (withTracks && !blockView && instance->definition.note_generator != nullptr &&
            hit(PRect{b1.right, b1.top, b1.right + icon, b1.bottom}))
            return true;
        const float stripLeft = p.left + ((flags & EF_DRUMS) != 0 ? icon + 2 : 2 * icon + 2);
        if (hit(PRect{stripLeft, p.top - icon, p.right, p.top})) return true;
        const bool edgeEditable = (flags & EF_NOTE_HIT) != 0 &&
                                  ((flags & EF_EDIT_ALL_INSTANCES) != 0 ||
                                   ((flags & EF_EDIT_SELECTED_INSTANCE) != 0 && instance->selected != 0));
        if (withTracks && edgeEditable && (instance->definition.flags & kAudioPhraseFlag) == 0 &&
            hit(PRect{p.right - smallTextSize, p.top, p.right, p.bottom}))
            return true;
        if (Inside(p, point)) candidates.push_back(instance);
    }
    if (candidates.empty()) return false;
    if (candidates.size() == 1)
    {
        *hitInstance = candidates.front();
        return true;
    }
    // Overlapping boxes: the phrase whose notes lie nearest the point wins.
    const int set = OverlapLayerSet();
    double bestScore = 100'000;
    PhraseInstance* best = candidates.front();
    for (PhraseInstance* instance : candidates)
    {
        double score = 100'000;
        if ((instance->definition.flags & kAudioPhraseFlag) != 0)
        {
            score = std::fabs(GetPhraseBox(instance).left - point.x);
        }
        else if (PhraseNoteList* list = GetNoteList(instance); list != nullptr)
        {
            for (const PhraseNoteEvent& note : list->events)
            {
                if (note.IsDeleted()) continue;
                float l, t, r, b;
                GetNoteRect(instance, note, &l, &t, &r, &b);
                if (b < fFrame.top) continue;
                double s;
                if (point.x < l || point.x >= r)
                    s = std::fabs(t - point.y) + std::fabs(r - point.x);
                else if (point.y >= t && point.y < b)
                    s = -(static_cast<uint8_t>(note.editor_marks[set]) & 0x0F);
                else
                    s = std::fabs(t - point.y);
                score = std::min(score, s);
            }
        }
        if (score < bestScore)
        {
            bestScore = score;
            best = instance;
        }
    }
    *hitInstance = best;
    return true;
}

void PhraseEditorElement2::DuplicateSelectedNotes()
{
    for (PhraseInstance* instance : ShownInstances())
    {
        PhraseNoteList* list = GetNoteList(instance);
        if (list == nullptr) continue;
        TArray<PhraseNoteEvent> copied;
        bool any = false;
        for (const PhraseNoteEvent& note : list->events)
        {
            if (!note.IsDeleted() && (note.flags & PhraseNoteEvent::kSelected) != 0)
            {
                // The copy stays where it is, unselected; the selected note is the one a drag then moves.
                PhraseNoteEvent copy(note);
                copy.flags &= ~PhraseNoteEvent::kSelected;
                copied.Add(copy);
                any = true;
            }
            copied.Add(note);
        }
        if (any)
        {
            PhraseNoteList rebuilt(PhraseNoteList::kEmpty);
            rebuilt.length = list->length;
            for (const PhraseNoteEvent& note : copied)
                rebuilt.AddEventCopy(note);
            list->events = std::move(rebuilt.events);
            layoutDirty[0] = layoutDirty[1] = 1;
        }
    }
}

void PhraseEditorElement2::ClearDropMarks()
{
    for (int t = 0; t < tracks.CountItems(); ++t)
    {
        Track* track = tracks.ItemAt(t);
        if (track == nullptr) continue;
        // The window's thread may be writing the song into the history meanwhile: the marks change under
        // the song's lock, and a phrase without one is not written at all.
        Song* song = track->GetSong();
        const PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
        if (song != nullptr && !lock) continue;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
            if (PhraseInstance* instance = track->phrases.ItemAt(i);
                instance != nullptr && (instance->definition.flags & kDropMarkFlags) != 0)
                instance->definition.flags &= ~kDropMarkFlags;
    }
}
