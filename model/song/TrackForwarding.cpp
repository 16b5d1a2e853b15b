#include "model/song/Track.h"

#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

namespace
{
constexpr const char* kForwardedPhraseName = "Forwarded";
// Notes of one phrase that start this close to each other (inclusive) sound together.
constexpr int32_t kPolyphonyWindow = 16;

bool Sounds(const PhraseNoteEvent& note)
{
    return !note.IsDeleted() && note.note_rendered >= 0 && note.note_rendered <= 127;
}

bool IsForwardedPhraseOf(const PhraseInstance* p, int32_t sourceId)
{
    return (p->definition.flags & PhraseDef::kForwarded) != 0 && p->forward_source == sourceId;
}

bool BitSet(int32_t mask, int64_t bit)
{
    return bit >= 0 && bit < 32 && (static_cast<uint32_t>(mask) >> bit & 1u) != 0;
}

// Lengths of a forwarded phrase: instance, definition, definition notes and edit list; the cached linked
// length goes.
void SetForwardedLength(PhraseInstance* p, int32_t length)
{
    p->SetLengthOnly(length);
    p->definition.notes.length = length;
}

bool IsPolyphonic(const PhraseNoteList& notes, const PhraseNoteEvent& note)
{
    int together = 0;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& other = notes.EventAt(i);
        if (!Sounds(other)) continue;
        if (std::abs(int64_t{other.start} - note.start) <= kPolyphonyWindow && ++together >= 2) return true;
    }
    return false;
}

bool OnStrongBeat(const Song* song, int64_t position)
{
    if (position < std::numeric_limits<int32_t>::min() || position > std::numeric_limits<int32_t>::max())
        return false;
    const int32_t tick = static_cast<int32_t>(position);
    TimeSignature signature = TimeSignature::FourFour();
    int32_t sectionStart = 0;
    if (song != nullptr) song->GetBarAndBeatAt(tick, nullptr, nullptr, &signature, &sectionStart);
    int64_t step = 256;
    if (signature == TimeSignature::FourFour())
        step = 512;
    else if (signature.IsValid())
        step = signature.TicksPerBar();
    const int64_t offset = position - sectionStart;
    return offset % step == 0;
}

// The octave transposition of the two transposing rules: up to value1 or more, down to value1 or less.
int64_t TransposedPitch(int condition, int64_t value1, int64_t pitch)
{
    if (condition == ForwardingRule::kTransposeUpBelow && pitch < value1)
        return pitch + ((value1 - pitch - 1) / 12 + 1) * 12;
    if (condition == ForwardingRule::kTransposeDownAbove && pitch > value1)
        return pitch - ((pitch - value1 - 1) / 12 + 1) * 12;
    return pitch;
}

int16_t SaturateToPitch(int64_t pitch)
{
    if (pitch > std::numeric_limits<int16_t>::max()) return std::numeric_limits<int16_t>::max();
    if (pitch < std::numeric_limits<int16_t>::min()) return std::numeric_limits<int16_t>::min();
    return static_cast<int16_t>(pitch);
}

// The track id a track-following controller takes its input from (-3 stands for the first selected track);
// nothing for other controllers.
bool FollowsTrack(const PhraseController* controller, int32_t trackId, const Song* song)
{
    if (controller == nullptr || (controller->flags & PhraseControllerFlags::kFollowsTrack) == 0 ||
        controller->CountParameters() == 0)
        return false;
    const float value = controller->parameters.front().value;
    if (!std::isfinite(value)) return false;
    const long long named = std::llround(value);
    if (named == trackId) return true;
    if (named != Song::kFirstSelectedTrackId || song == nullptr) return false;
    const Track* selected = song->GetTrackByID(Song::kFirstSelectedTrackId);
    return selected != nullptr && selected->id == trackId;
}
} // namespace

Track* Track::ResolveForwardingTarget(ForwardingRule& rule) const
{
    if (song == nullptr) return nullptr;
    // A live track at the cached address may be a newer one than the rule named: the id decides.
    if (rule.target == nullptr || !song->tracks.HasItem(rule.target) || rule.target->id != rule.targetId)
        rule.target = song->GetTrackByID(rule.targetId);
    // A track that forwarded into itself would feed its own forwarded phrase back into the rule.
    return rule.target != this ? rule.target : nullptr;
}

void Track::ApplyForwarding()
{
    // Marks are cleared even without rules: a phrase that is not rendered again must not keep a mark from
    // rules since removed.
    for (PhraseInstance* p : phrases)
        for (int i = 0; i < p->rendered_notes.CountEvents(); ++i)
        {
            PhraseNoteEvent& note = p->rendered_notes.EventAt(i);
            if (!note.IsDeleted()) note.flags &= ~kForwardedNote;
        }
    if (routes.CountItems() == 0) return;

    for (ForwardingRule& rule : routes)
    {
        if (!rule.Forwards()) continue;
        Track* target = ResolveForwardingTarget(rule);
        if (target == nullptr) continue;
        if (PhraseInstance* forwarded = target->GetForwardedPhrase(this)) forwarded->definition.notes.Clear();
    }
    for (ForwardingRule& rule : routes)
        ApplyForwardingRule(rule);
}

bool Track::MatchesForwardingCondition(const ForwardingRule& rule, const PhraseInstance& p,
                                       const PhraseNoteEvent& note) const
{
    const int64_t value1 = rule.value1;
    const int64_t value2 = rule.value2;
    const int64_t pitch = note.note_rendered;
    const int64_t length = note.length;
    const int64_t velocity = note.MidiVelocity();
    switch (rule.condition)
    {
    case ForwardingRule::kForwardBelow:
        return pitch < value1;
    case ForwardingRule::kForwardAbove:
        return pitch > value1;
    case ForwardingRule::kForwardRange:
        return value1 <= pitch && pitch <= value2;
    case ForwardingRule::kForwardOriginalChordNotes:
        return (note.flags & PhraseNoteEvent::kChordTone) != 0 && BitSet(rule.value1, note.note_index);
    case ForwardingRule::kForwardRenderedChordNotes:
        return note.note_class == PhraseNoteEvent::kChordNote && BitSet(rule.value1, note.label_number - 1);
    case ForwardingRule::kForwardShorter:
        return length < value1;
    case ForwardingRule::kForwardLonger:
        return length > value1;
    case ForwardingRule::kForwardLengthBetween:
        return value1 <= length && length <= value2;
    case ForwardingRule::kForwardVelocityBelow:
        return velocity < value1;
    case ForwardingRule::kForwardVelocityAbove:
        return velocity > value1;
    case ForwardingRule::kForwardVelocityBetween:
        return value1 <= velocity && velocity <= value2;
    case ForwardingRule::kForwardPitchClasses:
        return BitSet(rule.value1, pitch % 12);
    case ForwardingRule::kForwardPolyphonic:
        return IsPolyphonic(p.rendered_notes, note);
    case ForwardingRule::kForwardMonophonic:
        return !IsPolyphonic(p.rendered_notes, note);
    case ForwardingRule::kForwardStrongBeats:
        return OnStrongBeat(song, int64_t{p.start} + note.start);
    case ForwardingRule::kForwardWeakBeats:
        return !OnStrongBeat(song, int64_t{p.start} + note.start);
    default:
        return false;
    }
}

void Track::ApplyForwardingRule(ForwardingRule& rule)
{
    if (rule.muted) return;

    if (!rule.Forwards())
    {
        for (PhraseInstance* p : phrases)
            for (int i = 0; i < p->rendered_notes.CountEvents(); ++i)
            {
                PhraseNoteEvent& note = p->rendered_notes.EventAt(i);
                if (!Sounds(note)) continue;
                note.note_rendered =
                    SaturateToPitch(TransposedPitch(rule.condition, rule.value1, note.note_rendered));
            }
        return;
    }

    Track* target = ResolveForwardingTarget(rule);
    if (target == nullptr) return;
    PhraseInstance* forwarded = target->GetForwardedPhrase(this);
    if (forwarded == nullptr) return;

    PhraseNoteList& copies = forwarded->definition.notes;
    for (PhraseInstance* p : phrases)
    {
        // A forwarded phrase on this track (another track's notes) is forwarded on like any phrase: chains of
        // tracks work that way.
        for (int i = 0; i < p->rendered_notes.CountEvents(); ++i)
        {
            PhraseNoteEvent& note = p->rendered_notes.EventAt(i);
            if (!Sounds(note) || (note.flags & kForwardedNote) != 0) continue;
            if (!MatchesForwardingCondition(rule, *p, note)) continue;
            PhraseNoteEvent& copy = copies.AddEvent();
            copy = note;
            const int64_t position = int64_t{p->start} + note.start;
            copy.start = static_cast<int32_t>(std::clamp<int64_t>(
                position, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
            note.flags |= kForwardedNote;
        }
    }
    // Notes of several phrases may interleave once placed on the song's time line.
    copies.SortEvents();

    if (target->collectingForwarded && !target->pendingPhrases.HasItem(forwarded))
        target->pendingPhrases.AddItem(forwarded);
}

PhraseInstance* Track::GetForwardedPhrase(Track* source)
{
    if (source == nullptr || song == nullptr || song->rootFragment == nullptr) return nullptr;
    const int32_t length = song->rootFragment->length;
    PhraseInstance* found = nullptr;
    for (PhraseInstance* p : phrases)
        if (IsForwardedPhraseOf(p, source->id) && p->chord_editor_value == 0)
        {
            found = p;
            break;
        }
    if (found == nullptr) return CreateForwardedPhrase(source->id, length);
    SetForwardedLength(found, length);
    return found;
}

PhraseInstance* Track::CreateForwardedPhrase(int32_t sourceId, int32_t length)
{
    auto p = std::make_unique<PhraseInstance>();
    p->definition.notes.Clear(0);
    p->definition.flags |= PhraseDef::kForwarded;
    p->definition.name = kForwardedPhraseName;
    p->forward_source = sourceId;
    p->chord_editor_value = 0;
    SetForwardedLength(p.get(), length);
    p->SetPosition(0);
    PhraseInstance* placed = AddNewPhrase(std::move(p), 0);
    // Placing gives a phrase without length a bar; a forwarded phrase spans the song, however short.
    if (placed != nullptr) SetForwardedLength(placed, length);
    return placed;
}

void Track::ClearForwardedPhrase(Track* source)
{
    if (source == nullptr) return;
    for (PhraseInstance* p : phrases)
    {
        if (!IsForwardedPhraseOf(p, source->id)) continue;
        SetForwardedLength(p, 0);
        p->definition.notes.Clear(0);
        p->rendered_notes.Clear(0);
    }
}

void Track::DeleteInvalidRoutingPhrases()
{
    for (int i = phrases.CountItems() - 1; i >= 0; --i)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        if ((p->definition.flags & PhraseDef::kForwarded) != 0 && p->GetLength() == 0)
            RemovePhrase(p, true, true);
    }
}

void Track::GetForwardingTargets(TList<Track*>& out)
{
    out.MakeEmpty();
    for (ForwardingRule& rule : routes)
    {
        if (!rule.Forwards()) continue;
        if (Track* target = ResolveForwardingTarget(rule)) out.AddItem(target);
    }
}

void Track::InvalidateDependentProcessors(int32_t sourceId, PhraseInstance* p)
{
    if (p == nullptr) return;
    auto markWhole = [this]
    {
        MarkDirty(0, kWholeTrackEnd, true);
        ClearStatus();
    };
    if (PhraseController* generator = p->definition.rhythm_generator.get();
        FollowsTrack(generator, sourceId, song))
    {
        generator->flags |= PhraseControllerFlags::kNeedsRun;
        markWhole();
    }
    for (const auto& variation : p->variations)
        if (FollowsTrack(variation.get(), sourceId, song)) markWhole();
}
