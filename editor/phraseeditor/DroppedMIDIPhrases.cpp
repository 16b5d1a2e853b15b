/*
 * Turns a track of an imported song into a phrase that stands on its own, then fits it to the
 * import settings and removes leading silence. FirstImportedPhrase copies the phrase together with
 * the track's curves, rebased to the phrase's start. SharedSilence measures what several such
 * phrases can lose together; CutImportedSilence takes it off a phrase in no track,
 * CutSilenceInPlace off one that may be shown, under the song's lock. Whatever moves notes moves
 * the curves by the same ticks and copies the notes to edit_notes, so that the three stay aligned.
 */
#include "editor/phraseeditor/DroppedMIDIPhrases.h"

#include "editor/phraseeditor/DragPreviews.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr uint32_t kDroppedExtendCode = FourCC("askL");
// The tracks of a file a drop looks at for its first phrase.
constexpr int kDroppedTrackLimit = 16;
// Ticks in a quarter: shared silence is rounded down to a multiple of it, a shortened phrase's
// content up.
constexpr int32_t kDroppedQuarter = 256;
} // namespace

namespace dropped_midi
{
// The phrase's span is half-open. For a phrase at 1024 of length 512, points at 900, 1100 and 1536
// give a copy with the value of the first at tick 0 and the second at 76; the third lies outside.
// The loop relies on points in ascending tick order, both to stop early and to find the last one
// before the start.
void CopyImportedCurvesOf(const Track& track, PhraseInstance& phrase)
{
    const int64_t from = phrase.start;
    const int64_t to = from + std::max(phrase.GetLength(), 1);
    std::unique_ptr<MIDICCCurveList> curves;
    for (int32_t i = 0;; ++i)
    {
        const MIDICCCurve* source = track.GetCCCurveAt(i);
        if (source == nullptr) break;
        MIDICCCurve* copy = nullptr;
        const MIDICCPoint* before = nullptr;
        // Creates the list and the curve only when there is something to put in them. The earlier
        // value is added at 0 only if the first copied point lies later, so tick 0 never gets two
        // points.
        const auto begin = [&](int32_t firstTick)
        {
            if (curves == nullptr) curves = std::make_unique<MIDICCCurveList>();
            copy = curves->AddCurve(source->Controller(), source->Channel());
            if (copy == nullptr) return false;
            copy->SetDensity(source->Density());
            if (before != nullptr && firstTick > 0) copy->AddPoint(0, before->value);
            return true;
        };
        for (const MIDICCPoint& point : source->Points())
        {
            if (point.tick < from)
            {
                before = &point;
                continue;
            }
            if (point.tick >= to) break;
            const auto tick = static_cast<int32_t>(point.tick - from);
            if (copy == nullptr && !begin(tick)) break;
            copy->AddPoint(tick, point.value, point.tension, point.shape);
        }
        // No point lies inside the span, but an earlier one still sets the value there; passing 1
        // makes begin add it at 0.
        if (copy == nullptr && before != nullptr) begin(1);
    }
    // Replaces whatever curves the copied definition had, with null if the track has none for this
    // span.
    phrase.definition.curves = std::move(curves);
}

std::unique_ptr<PhraseInstance> FirstImportedPhrase(Song* song, int onlyTrack)
{
    if (song == nullptr) return nullptr;
    const int count = std::min(song->GetTrackCount(), kDroppedTrackLimit);
    // With onlyTrack the loop runs once, and the limit on searched tracks does not apply; an index
    // past the last track ends in null.
    for (int t = onlyTrack >= 0 ? onlyTrack : 0; t < (onlyTrack >= 0 ? onlyTrack + 1 : count); ++t)
    {
        Track* track = t < song->GetTrackCount() ? song->GetTrack(t) : nullptr;
        if (track == nullptr || track->GetPhraseCount() == 0) continue;
        auto copy = std::make_unique<PhraseInstance>(*track->GetPhrase(0), false);
        // Needs the start the phrase has in the file, since the track's curves count from the
        // song's beginning; it has to run before the phrase is moved.
        CopyImportedCurvesOf(*track, *copy);
        copy->track = nullptr;
        copy->id = 0;
        copy->edit_notes = copy->definition.notes;
        return copy;
    }
    return nullptr;
}

std::unique_ptr<PhraseInstance> ImportedPhraseOf(Song* imported, int track)
{
    // A negative index is caught here because FirstImportedPhrase would take it as a search
    // through the tracks.
    return track >= 0 ? FirstImportedPhrase(imported, track) : nullptr;
}

void AskToExtendComposition(UIElementWindow* window, int32_t end, const char* kind)
{
    if (window == nullptr) return;
    PMessage extend(kDroppedExtendCode);
    extend.AddInt32("endpos", end);
    extend.AddString("kind", kind);
    window->PostToLooper(extend);
}

// Shifted by 400, points at 100, 300 and 600 become one at 200, plus one at 0 with the value of
// the point from 300. Had a point been at 400, it would land on 0 itself and nothing would be
// added.
void ShiftCurveEarlier(MIDICCCurve& curve, int32_t ticks)
{
    bool dropped = false;
    bool atZero = false;
    float lastDropped = 0.0f;
    for (int i = 0; i < curve.CountPoints();)
    {
        MIDICCPoint* point = curve.MutablePointAt(i);
        point->tick -= ticks;
        if (point->tick < 0)
        {
            dropped = true;
            lastDropped = point->value;
            // The next point moves into index i, so i is not advanced.
            curve.RemovePointAt(i);
            continue;
        }
        atZero = atZero || point->tick == 0;
        ++i;
    }
    if (dropped && !atZero) curve.AddPoint(0, lastDropped);
}

void ApplyMIDIImportChoices(PhraseInstance& phrase, bool trim)
{
    const PhraseEditorElement2::midi_import_settings& settings = PhraseEditorElement2::MIDIImportSettings();
    PhraseDef& definition = phrase.definition;
    // A preview shown in its track is the renderer's to read meanwhile.
    DragPreviews::SongLock lock(phrase.track, true);
    if (settings.importControllers == 0) definition.curves.reset();
    if (settings.lockLowerKeySwitches != 0)
        definition.LockNotesInRange(settings.lowerLow, settings.lowerHigh);
    if (settings.lockUpperKeySwitches != 0)
        definition.LockNotesInRange(settings.upperLow, settings.upperHigh);
    if (!trim || settings.trimSilence == 0) return;
    // The notes have moved by this many ticks, and the curves must follow by the same amount to
    // stay under them.
    const int moved = TrimToContent(definition.notes);
    if (moved > 0 && definition.curves != nullptr)
        for (int i = 0; i < definition.curves->CountCurves(); ++i)
            ShiftCurveEarlier(*definition.curves->CurveAt(i), moved);
    if (definition.notes.length > 0)
    {
        definition.length = definition.notes.length;
        phrase.length = definition.notes.length;
    }
    phrase.edit_notes = definition.notes;
    if (Track* lane = phrase.track)
    {
        lane->MarkDirty(0, 0x7FFFFF, true);
        lane->Update();
    }
}

// Phrases at 0 and 512 with first notes at 700 and 100 begin sounding at 700 and 612; the earlier
// one, 612, gives 512. Rounding down keeps the notes at their place within the beat. Deleted notes
// do not count, and -1 stands for no note found yet.
int32_t SharedSilence(const std::vector<const PhraseInstance*>& phrases, int32_t origin)
{
    int64_t first = -1;
    for (const PhraseInstance* phrase : phrases)
        for (const PhraseNoteEvent& note : phrase->definition.notes.events)
            if (!note.IsDeleted())
            {
                const int64_t at = int64_t{phrase->start} - origin + std::max<int32_t>(note.start, 0);
                first = first < 0 ? at : std::min(first, at);
            }
    if (first <= 0) return 0;
    return static_cast<int32_t>(std::min<int64_t>(first / kDroppedQuarter * kDroppedQuarter, INT32_MAX));
}

namespace
{
// The notes and curves of the phrase earlier by ticks, the phrase shorter by as much (never shorter than its
// last note, rounded up to a quarter).
void CutNotesEarlier(PhraseInstance& phrase, int32_t cut)
{
    PhraseDef& definition = phrase.definition;
    int64_t lastEnd = 0;
    for (PhraseNoteEvent& note : definition.notes.events)
    {
        if (note.IsDeleted()) continue;
        // A note that starts inside the cut lands on 0 and keeps its length.
        note.start = static_cast<int32_t>(std::max<int64_t>(int64_t{note.start} - cut, 0));
        lastEnd = std::max<int64_t>(lastEnd, int64_t{note.start} + std::max<int32_t>(note.length, 0));
    }
    if (definition.curves != nullptr)
        for (int i = 0; i < definition.curves->CountCurves(); ++i)
            ShiftCurveEarlier(*definition.curves->CurveAt(i), cut);
    // Example: a length of 2048 cut by 512 would leave 1536, but if the last note now ends at
    // 1600, its end rounds up to 1792 and that becomes the length.
    const int64_t content = (lastEnd + kDroppedQuarter - 1) / kDroppedQuarter * kDroppedQuarter;
    const auto length = static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(int64_t{definition.notes.length} - cut, content), INT32_MAX));
    definition.notes.length = length;
    if (length > 0)
    {
        definition.length = length;
        phrase.length = length;
    }
    phrase.edit_notes = definition.notes;
}
} // namespace

// A phrase at 256 losing 768 ticks moves to 0, and its notes move 512 earlier inside it; one at
// 1024 just moves to 256. The notes sound 768 ticks earlier either way. It writes start directly
// and takes no lock, so it is for a phrase in no track.
void CutImportedSilence(PhraseInstance& phrase, int32_t ticks)
{
    const int32_t earlier = std::clamp(ticks, 0, std::max(phrase.start, 0));
    phrase.start -= earlier;
    const int32_t cut = ticks - earlier;
    if (cut > 0) CutNotesEarlier(phrase, cut);
}

// The two amounts add up: with earlier at 512 and ticks at 256, a phrase at 1024 moves to 512 and
// its notes sound 768 ticks earlier in all. An earlier beyond the phrase's start is cut down to
// that start, and the rest is not passed on to the notes.
void CutSilenceInPlace(PhraseInstance& phrase, int32_t ticks, int32_t earlier)
{
    earlier = std::clamp(earlier, 0, std::max(phrase.start, 0));
    if (ticks <= 0 && earlier == 0) return;
    // A preview shown in its track is the renderer's to read meanwhile.
    DragPreviews::SongLock lock(phrase.track, true);
    if (earlier > 0)
    {
        phrase.SetPosition(phrase.start - earlier);
        // The track keeps its phrases in order.
        if (Track* lane = phrase.track; lane != nullptr && lane->ContainsPhrase(&phrase))
        {
            lane->phrasesChanged = 1;
            lane->SortPhrases(true);
        }
    }
    if (ticks > 0) CutNotesEarlier(phrase, ticks);
    if (Track* lane = phrase.track)
    {
        lane->MarkDirty(0, 0x7FFFFF, true);
        lane->Update();
    }
}

// Only the controller numbers are used here; the points stay in the phrase's curves.
bool AddImportedControllerLanes(Track& track, const MIDICCCurveList* curves)
{
    const PhraseEditorElement2::midi_import_settings& settings = PhraseEditorElement2::MIDIImportSettings();
    if (settings.importControllers == 0 || settings.showControllerLanes == 0 || curves == nullptr)
        return false;
    bool added = false;
    for (int i = 0; i < curves->CountCurves(); ++i)
    {
        const uint8_t controller = curves->CurveAt(i)->Controller();
        // A lane the track already has is left alone, its flags included, so a hidden one is not
        // shown by this.
        if (track.HasCCCurve(controller)) continue;
        if (MIDICCCurve* lane = track.AddCCCurve(controller, 0); lane != nullptr)
        {
            lane->SetFlags(static_cast<uint8_t>(lane->Flags() | MIDICCCurve::kShown));
            added = true;
        }
    }
    return added;
}
} // namespace dropped_midi
