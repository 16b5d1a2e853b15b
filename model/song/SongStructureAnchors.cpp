#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <vector>

// Content follows its lines through structure edits: before the edit each phrase and envelope point records
// the line it starts in and its offset there; afterwards it moves back to that line, wherever the line went.
// The recorded line is only compared, never followed, until it has been found in the tree again.
namespace
{
using LineSet = std::unordered_set<const SongFragment*>;

LineSet LinesOf(SongFragment* root)
{
    LineSet lines;
    if (root != nullptr)
        root->ForEach(
            [&](SongFragment* node)
            {
                if (node->level == 2) lines.insert(node);
            });
    return lines;
}

int64_t EndTick(const SongFragment& fragment)
{
    return int64_t{fragment.start} + fragment.length;
}

// The line an item at tick belongs to: before the song the first line, at or past its end the last one.
SongFragment* AnchorLine(Song* song, int32_t tick)
{
    SongFragment* root = song != nullptr ? song->rootFragment : nullptr;
    if (root == nullptr || root->length <= 0) return nullptr;
    if (tick < root->start)
        tick = root->start;
    else if (tick >= EndTick(*root))
        tick = static_cast<int32_t>(EndTick(*root) - 1);
    SongFragment* found = SongFragment::FindFragmentAt(tick, root, 2, false);
    return found != nullptr && found->level == 2 ? found : nullptr;
}

int32_t OffsetIn(const SongFragment* line, int32_t tick)
{
    if (line == nullptr) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{tick} - line->start,
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

MIDICCCurve* EnvelopeCurve(PhraseController& envelope)
{
    return envelope.parameters.empty() ? nullptr : &envelope.parameters[0].curve;
}

// An envelope drops every point whose tick is not after its first point's. Should the points still be out of
// order (lines that changed places), they are sorted again, as every curve lookup expects.
void RepairPointOrder(MIDICCCurve& curve, bool envelope)
{
    if (curve.CountPoints() < 2) return;
    const int32_t first = curve.PointAt(0).tick;
    if (envelope)
        for (int i = curve.CountPoints() - 1; i >= 1; --i)
            if (curve.PointAt(i).tick <= first) curve.RemovePointAt(i);
    bool sorted = true;
    for (int i = 1; i < curve.CountPoints() && sorted; ++i)
        sorted = curve.PointAt(i - 1).tick <= curve.PointAt(i).tick;
    if (sorted) return;
    std::vector<MIDICCPoint> points(curve.Points().begin(), curve.Points().end());
    curve.RemoveAllPoints();
    for (const MIDICCPoint& point : points)
        curve.InsertPoint(point);
}

void AnchorCurveToLines(Song* song, MIDICCCurve& curve)
{
    for (int i = 0; i < curve.CountPoints(); ++i)
    {
        MIDICCPoint* point = curve.MutablePointAt(i);
        const SongFragment* line = AnchorLine(song, point->tick);
        point->line = line;
        point->lineOffset = OffsetIn(line, point->tick);
    }
}

void ReanchorCurve(const LineSet& lines, MIDICCCurve& curve, bool envelope)
{
    bool anchored = false;
    for (int i = curve.CountPoints() - 1; i >= 0; --i)
    {
        const MIDICCPoint& point = curve.PointAt(i);
        if (point.line == nullptr) continue;
        anchored = true;
        if (lines.count(point.line) == 0)
        {
            curve.RemovePointAt(i);
            continue;
        }
        const int64_t tick = int64_t{point.line->start} + point.lineOffset;
        if (tick >= EndTick(*point.line))
        {
            curve.RemovePointAt(i);
            continue;
        }
        curve.MutablePointAt(i)->tick = static_cast<int32_t>(tick);
    }
    if (anchored) RepairPointOrder(curve, envelope);
}

void ForgetCurveAnchors(MIDICCCurve& curve)
{
    for (int i = 0; i < curve.CountPoints(); ++i)
        if (curve.PointAt(i).line != nullptr) curve.MutablePointAt(i)->line = nullptr;
}
} // namespace

void Track::ReanchorEnvelope(PhraseController& envelope)
{
    MIDICCCurve* curve = EnvelopeCurve(envelope);
    if (curve == nullptr || song == nullptr) return;
    ReanchorCurve(LinesOf(song->rootFragment), *curve, true);
}

void Track::FollowStructure()
{
    if (song == nullptr) return;
    const LineSet lines = LinesOf(song->rootFragment);
    // Every curve that follows time follows its lines too (the phrase envelope among them), so that the
    // controller moves stay under the notes they shape.
    {
        PAutoLock curves(ccCurves ? &ccCurves->Lock() : nullptr);
        const MIDICCCurve* envelope = EnvelopeCurve(phraseEnvelope);
        ForEachTimeCurve([&](MIDICCCurve& curve) { ReanchorCurve(lines, curve, &curve == envelope); });
    }
    ReanchorEnvelope(song->globalEnvelope);

    TList<PhraseInstance*> doomed;
    for (PhraseInstance* p : phrases)
    {
        // A phrase placed after the anchors were taken has no line and stays where it is.
        const SongFragment* line = p->line;
        if (line == nullptr) continue;
        const int64_t tick = int64_t{line->start} + p->line_offset;
        if (lines.count(line) == 0 || tick >= EndTick(*line))
            doomed.AddItem(p);
        else if (tick != p->start)
            p->SetPosition(static_cast<int32_t>(tick));
    }
    for (PhraseInstance* p : doomed)
        RemovePhrase(p, true, false);
    if (!doomed.IsEmpty())
    {
        song->positionsStale = 1;
        song->mergePending = 1;
        song->currentFragment = nullptr;
        song->InvalidateTracks(0, Song::kWholeSongEnd, true);
    }
    MarkPhrasesChanged(true);
    MarkAllDirty(true);
}

void Song::AssignPhrasesToFragments()
{
    UpdateStructure();
    for (Track* track : tracks)
    {
        track->ForEachTimeCurve([&](MIDICCCurve& curve) { AnchorCurveToLines(this, curve); });
        for (PhraseInstance* p : track->phrases)
        {
            p->line = AnchorLine(this, p->start);
            p->line_offset = OffsetIn(p->line, p->start);
        }
    }
    if (MIDICCCurve* curve = EnvelopeCurve(globalEnvelope)) AnchorCurveToLines(this, *curve);
}

void Song::ApplyStructureToTracks()
{
    UpdateStructure();
    for (Track* track : tracks)
        track->FollowStructure();
    // The anchors are spent: a later edit takes new ones, and none may outlive the lines it names.
    for (Track* track : tracks)
    {
        for (PhraseInstance* p : track->phrases)
            p->line = nullptr;
        track->ForEachTimeCurve(ForgetCurveAnchors);
    }
    if (MIDICCCurve* curve = EnvelopeCurve(globalEnvelope)) ForgetCurveAnchors(*curve);
    UpdateStructure();
}
