#include "model/song/Track.h"

#include "framework/FourCC.h"
#include "model/controller/MelodyRegeneratorHook.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace
{
constexpr uint32_t kLineEnd = FourCC("LEnd");
constexpr uint32_t kPartEnd = FourCC("VEnd");
constexpr uint32_t kCompositionEnd = FourCC("CEnd");
constexpr int32_t kContextGuitarVoicingKind = 1;
constexpr int kLineLevel = 2;
// A damaged chain of links that loops ends here instead of running for ever.
constexpr int kMaxLinkHops = 10'000;

void SetOption(RenderContext& context, uint32_t tag, int32_t value)
{
    for (RenderContext::Extra& extra : context.extras)
        if (extra.tag == tag)
        {
            extra.value = value;
            return;
        }
    context.AddExtra(tag, value);
}

int64_t FragmentEndOf(const SongFragment& fragment)
{
    return static_cast<int64_t>(fragment.start) + fragment.length;
}

PhraseInstance* RenderRootOf(PhraseInstance* p)
{
    PhraseInstance* root = p;
    for (int hops = 0; root->source != nullptr && hops < kMaxLinkHops; ++hops)
        root = root->source;
    return root;
}

// The state at the instance's current position becomes a copy of its definition; without one the definition
// is pushed as a new current state.
void RecordInHistory(PhraseInstance& x)
{
    if (x.history_index >= 0 && x.history_index < x.CountHistory())
        x.StoreHistoryState();
    else
        x.PushHistory();
}
} // namespace

void Track::PrepareRenderContext(SongFragment* fragment, PhraseInstance* p)
{
    RenderContext& context = renderContext;
    context.ClearExtras();
    context.chords.MakeEmpty();
    context.scales.MakeEmpty();
    context.chords_override = nullptr;
    context.chords_override_sorted = false;
    context.scales_override = nullptr;
    context.scales_override_sorted = false;

    if (song == nullptr || song->rootFragment == nullptr)
    {
        // A track outside a song renders in the neutral C major setting.
        context.Reset();
        context.tempo = external_time::TempoOrDefault();
        SetOption(context, RenderContext::kGuitar,
                  useMasterVoicing == 0 && voicingKind == kContextGuitarVoicingKind);
        return;
    }

    song->RefreshChordCache();
    song->RefreshScaleCache();
    context.chords_override = &song->chordCache;
    context.chords_override_sorted = song->chordCacheSorted;

    const int32_t start = p != nullptr ? p->start : 0;
    const int32_t length = p != nullptr ? p->GetLength() : 0;
    const int64_t end = static_cast<int64_t>(start) + length;

    if (p != nullptr && (p->definition.flags & PhraseDef::kAutoScale) != 0)
    {
        bool reached = false;
        for (const BasicChord* chord : song->chordCache)
        {
            if (chord == nullptr) continue;
            // The chords ending at or before p's start are passed; the first one left holds the start (or,
            // for a phrase before the song, is the first chord).
            if (!reached)
            {
                const int64_t chordEnd = static_cast<int64_t>(chord->start) + chord->length;
                reached = start < chordEnd;
                if (!reached) continue;
            }
            if (chord->start >= end) break;
            auto scale = std::make_unique<Scale>();
            scale->SetFromChord(chord);
            context.AddScale(std::move(scale));
        }
    }
    else
    {
        context.scales_override = &song->scaleCache;
        context.scales_override_sorted = song->scaleCacheSorted;
    }

    SetOption(context, RenderContext::kGuitar,
              useMasterVoicing == 0 && voicingKind == kContextGuitarVoicingKind);

    const SongFragment* node = fragment != nullptr ? fragment : song->rootFragment;
    const TimeSignature signature = node->GetTimeSignature();
    context.signature.numerator = static_cast<uint8_t>(signature.numerator);
    context.signature.denominator = signature.denominator;
    context.signature_start = song->GetSignatureSectionStart(start);
    context.tempo = node->GetTempo();
    // The phrase's place and length: generators read them from the instance they run on.

    // The end markers: p ends with its line, with the line's part too, and with the composition too.
    const SongFragment* line = nullptr;
    if (fragment != nullptr)
    {
        if (fragment->level == kLineLevel)
            line = fragment; // a line without chord slots is its own deepest fragment
        else if (fragment->parent != nullptr && fragment->parent->level == kLineLevel)
            line = fragment->parent;
    }
    if (p != nullptr && line != nullptr && FragmentEndOf(*line) == end)
    {
        SetOption(context, kLineEnd, 1);
        const SongFragment* part = line->parent;
        if (part != nullptr && FragmentEndOf(*part) == end)
        {
            SetOption(context, kPartEnd, 1);
            const SongFragment* composition = part->parent;
            if (composition != nullptr && FragmentEndOf(*composition) == end)
                SetOption(context, kCompositionEnd, 1);
        }
    }
}

void Track::RegeneratePhrase(PhraseInstance* p)
{
    if (p == nullptr || p->track == nullptr) return;
    Track* owner = p->track;

    PhraseDef& def = p->definition;
    def.flags |= PhraseDef::kRegenerate;
    if (def.note_generator) def.note_generator->PrepareForRun();
    if ((def.flags & PhraseDef::kRhythmGenerated) != 0 && def.rhythm_generator)
        def.rhythm_generator->PrepareForRun();
    RegenerateMotiveGeneratorMelody(def.note_generator.get(), def.length);

    p->rendered_highest = PhraseInstance::kEmptyRangeHighest;
    p->rendered_lowest = PhraseInstance::kEmptyRangeLowest;

    Song* owning = owner->song;
    if (owning == nullptr || owning->rootFragment == nullptr)
    {
        owner->PrepareRenderContext(nullptr, p);
        p->Regenerate(&owner->renderContext);
        owner->MarkAllDirty(true);
        return;
    }

    SongFragment* fragment = owning->GetFragmentAtClamped(p->start, -1);
    owner->PrepareRenderContext(fragment, p);
    p->Regenerate(&owner->renderContext);
    if (fragment != nullptr)
        p->CalculateNotePitches(0, p->GetLength(), fragment->GetChord(), fragment->GetScale(0), true, false,
                                false);
    owner->MarkAllDirty(true);
}

void Track::ReplacePhraseDefinition(PhraseInstance* p, PhraseDef* def, bool clearHistory, uint8_t mode)
{
    if (p == nullptr || def == nullptr) return;
    // def may be the definition of a member: every member gets a copy of it as it is now.
    const PhraseDef incoming(*def);

    PhraseInstance* root = RenderRootOf(p);
    std::vector<PhraseInstance*> family;
    if (!phrases.HasItem(root)) family.push_back(root);
    for (PhraseInstance* x : phrases)
        if (x != nullptr && RenderRootOf(x) == root) family.push_back(x);

    // The old lengths before any member changes: a copy's length follows its root's.
    std::vector<int32_t> oldLengths;
    oldLengths.reserve(family.size());
    for (PhraseInstance* x : family)
        oldLengths.push_back(x->GetLength());

    for (size_t i = 0; i < family.size(); ++i)
    {
        PhraseInstance& x = *family[i];
        const int32_t oldLength = oldLengths[i];
        x.definition.CopyFrom(incoming, true);
        if (x.length == 0) x.length = x.definition.length;
        if (x.definition.length == 0 && x.length > 0) x.definition.length = x.length;

        const int32_t defLength = x.definition.length;
        int32_t newLength = incoming.length != 0 ? incoming.length : oldLength;
        if (mode == 1)
        {
            if (oldLength < defLength)
            {
                x.definition.notes.MarkEventsDeleted(oldLength, INT32_MAX);
                x.definition.notes.PurgeDeletedEvents();
            }
            newLength = oldLength;
        }
        else if (mode == 2)
        {
            x.definition.notes.ScaleTimes(newLength, oldLength);
            newLength = oldLength;
        }
        x.length = newLength;
        x.definition.length = newLength;
        x.definition.notes.length = newLength;
        x.display_length = 0;

        if (clearHistory)
        {
            x.ClearHistory();
        }
        else
        {
            RecordInHistory(x);
        }
        MarkAllDirty(true);
    }
    ValidatePhrases();
}
