#include "model/song/Track.h"

#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/MorphSources.h"
#include "model/song/PhraseOrder.h"
#include "model/song/RenderPassGhosts.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
constexpr uint32_t kDefMorpher = 0x8000;
constexpr uint32_t kGeneratorRunsOnPercussion = 0x1000000;
constexpr uint32_t kGeneratorTransposes = 0x800000;
constexpr uint32_t kPhraseContainer = 0x10000; // the generator holds inner phrase instances

// The list in order, as a stable sort gives it. Phrases are mostly placed in batches after a list already in
// order (an import places thousands, one part at a time): only the new tail is sorted and merged in, and a
// list in order is left alone.
void SortPhraseList(TList<PhraseInstance*>& phrases)
{
    PhraseInstance** first = phrases.begin();
    PhraseInstance** last = phrases.end();
    PhraseInstance** tail = std::is_sorted_until(first, last, ComparePhraseInstances);
    if (tail == last) return;
    std::stable_sort(tail, last, ComparePhraseInstances);
    std::inplace_merge(first, tail, last, ComparePhraseInstances);
}

std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

Track::AlertHook& AlertHookSlot()
{
    static Track::AlertHook hook;
    return hook;
}

Track::ControllerSetup& RhythmOnlySlot()
{
    static Track::ControllerSetup setup;
    return setup;
}

template <typename Hook> Hook CopyHook(Hook& slot)
{
    std::lock_guard<std::mutex> guard(HookLock());
    return slot;
}

bool IsMorpher(const PhraseInstance* p)
{
    return (p->definition.flags & kDefMorpher) != 0;
}

int64_t EndOf(PhraseInstance* p)
{
    return static_cast<int64_t>(p->start) + p->GetLength();
}

// Starts in [from, to) or ends in (from, to].
bool TouchesRange(PhraseInstance* p, int32_t from, int32_t to)
{
    const int64_t end = EndOf(p);
    return (p->start >= from && p->start < to) || (end > from && end <= to);
}

// The first phrase without a source that following p's links reaches; null when the links loop.
PhraseInstance* RootOf(PhraseInstance* p)
{
    std::unordered_set<const PhraseInstance*> seen;
    PhraseInstance* at = p;
    while (at->source != nullptr)
    {
        if (!seen.insert(at).second) return nullptr;
        at = at->source;
    }
    return at;
}

// The composition's signature: the root's own when valid, else the program-wide default.
TimeSignature CompositionSignature(const Song* song)
{
    if (song != nullptr && song->rootFragment != nullptr && song->rootFragment->signature.IsValid())
        return song->rootFragment->signature;
    const TimeSignature fallback = external_time::DefaultSignature();
    return fallback.IsValid() ? fallback : TimeSignature::FourFour();
}

// The format of the report's first line, with its count.
PString RemovalReport(int count, bool noSource, bool twoInARow)
{
    PString text = PString::Format("%d phrase%s removed for the following reason(s):\n", count,
                                   count == 1 ? " was" : "s were");
    if (noSource) text += "- no source phrase found for Vidude Zazavev\n";
    if (twoInARow) text += "- two Vidude Zazavevs one after the other is not allowed\n";
    return text;
}
} // namespace

void Track::SetAlertHook(AlertHook hook)
{
    std::lock_guard<std::mutex> guard(HookLock());
    AlertHookSlot() = std::move(hook);
}

void Track::PostAlert(const char* text)
{
    if (AlertHook hook = CopyHook(AlertHookSlot())) hook(text);
}

void Track::SetRhythmOnlySetup(ControllerSetup setup)
{
    std::lock_guard<std::mutex> guard(HookLock());
    RhythmOnlySlot() = std::move(setup);
}

// ---- placing

void Track::ConvertForPercussion(PhraseInstance* p)
{
    PhraseDef& def = p->definition;
    if (!def.IsGenerated())
    {
        // Moves only drums recorded by name on the phrase (a phrase dragged from another kit).
        p->ConvertForNewDrumMap(&drumMap);
        return;
    }
    const std::string_view defName = def.name.View();
    if (defName == "Phrase Container" || defName == "Vidude Zazavev" || defName == "Percussion Generator")
        return;
    PhraseController* generator = def.note_generator.get();
    if (generator != nullptr && (generator->flags & kGeneratorRunsOnPercussion) != 0) return;

    if (generator != nullptr && (generator->flags & kGeneratorTransposes) != 0)
        p->SetTransposeAndInversion(static_cast<int16_t>(generator->track_transpose),
                                    PhraseInstance::kTransposePhrase, false);
    def.flags |= PhraseDef::kRegenerate;
    if (generator != nullptr)
    {
        generator->name.SetTo("Dummy");
        generator->parameters.clear();
        if (ControllerSetup setup = CopyHook(RhythmOnlySlot())) setup(*generator);
    }
    def.name.SetTo("Rhythm Generator");
}

Track::PlaceResult Track::PlacePhrase(PhraseInstance* p, int32_t tick)
{
    if (!PutPhrase(p, tick)) return PlaceResult::NotPlaced;
    ValidateAfterPlacing();
    return ContainsPhrase(p) ? PlaceResult::Placed : PlaceResult::RemovedByValidation;
}

void Track::ValidateAfterPlacing()
{
    phrasesChanged = 1;
    ValidatePhrases();
    ClearStatus();
    MarkAllDirty(true);
}

void Track::AddNewPhrases(std::vector<std::unique_ptr<PhraseInstance>> batch)
{
    bool owed = false;
    for (std::unique_ptr<PhraseInstance>& p : batch)
    {
        if (p == nullptr) continue;
        // A phrase without length takes its length from the list around it, which must be in order.
        if (owed && p->GetLength() == 0)
        {
            ValidateAfterPlacing();
            owed = false;
        }
        const int32_t tick = p->start;
        if (!PutPhrase(p.get(), tick, false)) continue;
        p.release();
        owed = true;
    }
    if (owed) ValidateAfterPlacing();
}

bool Track::PutPhrase(PhraseInstance* p, int32_t tick, bool lookUpLine)
{
    if (p == nullptr || song == nullptr) return false;
    if (type == kTypePercussion) ConvertForPercussion(p);

    // The tick only has to lie in the composition for the lookup; the phrase goes where it was asked to.
    if (!lookUpLine)
    {
        if (!song->HoldsClampedTicks()) return false;
    }
    else if (song->GetFragmentAtClamped(tick, -1) == nullptr &&
             (tick >= 0 || song->GetFragmentAtClamped(0, -1) == nullptr))
        return false;

    if (p->GetLength() == 0)
    {
        if (IsMorpher(p))
        {
            // A morpher bridges the gap after the last phrase that ends by the tick.
            const int count = phrases.CountItems();
            if (count == 0 || EndOf(phrases.ItemAt(0)) > tick) return false;
            int firstAfter = phrases.FindIndexIf([&](PhraseInstance* q) { return EndOf(q) > tick; });
            const int previousIndex = (firstAfter < 0 ? count : firstAfter) - 1;
            const int64_t previousEnd = EndOf(phrases.ItemAt(previousIndex));
            tick = static_cast<int32_t>(previousEnd);
            const int nextIndex =
                phrases.FindIndexIf([&](PhraseInstance* q) { return q->start > previousEnd; }, previousIndex);
            if (nextIndex >= 0)
            {
                const int32_t gap = phrases.ItemAt(nextIndex)->start - tick;
                p->length = gap;
                p->definition.length = gap;
                p->definition.notes.length = gap;
            }
        }
        else
        {
            p->length = CompositionSignature(song).TicksPerBar();
        }
    }

    p->SetPosition(tick);
    p->track = this;
    p->id = song->TakePhraseId(p);
    phrases.AddItem(p);
    return true;
}

bool Track::AddPhrase(PhraseInstance* p, int32_t tick)
{
    return PlacePhrase(p, tick) == PlaceResult::Placed;
}

PhraseInstance* Track::AddNewPhrase(std::unique_ptr<PhraseInstance> p, int32_t tick)
{
    PhraseInstance* raw = p.get();
    switch (PlacePhrase(raw, tick))
    {
    case PlaceResult::Placed:
        p.release();
        return raw;
    case PlaceResult::RemovedByValidation:
        p.release();
        return nullptr; // validation deleted it
    case PlaceResult::NotPlaced:
        return nullptr;
    }
    return nullptr;
}

void Track::FillRangeWithPhrase(const PhraseDef* def, int32_t from, int32_t to, bool select, bool link,
                                bool magnet)
{
    if (def == nullptr || song == nullptr) return;
    DeletePhrasesInRange(from, to, true);

    int32_t step = def->length;
    if (step == 0)
    {
        TimeSignature signature = external_time::DefaultSignature();
        if (const SongFragment* fragment = song->GetFragmentAtClamped(from, -1))
            signature = fragment->GetTimeSignature();
        if (!signature.IsValid()) signature = TimeSignature::FourFour();
        int32_t cache = 0;
        step = GetGenerationLength(&cache, signature.Packed());
    }
    const int32_t advance = step > 0 ? step : CompositionSignature(song).TicksPerBar();

    PhraseInstance* head = nullptr;
    for (int64_t pos = from; pos < to; pos += advance)
    {
        const int32_t tick = static_cast<int32_t>(pos);
        const bool alreadyThere =
            phrases.FindIndexIf([&](PhraseInstance* q)
                                { return q->start == tick && q->definition.name == def->name; }) >= 0;
        if (alreadyThere) continue;

        auto p = std::make_unique<PhraseInstance>(def);
        if (def->IsGenerated() && step != 0) p->definition.length = step;
        p->length = p->definition.length;
        p->selected = select ? 1 : 0;
        if (head != nullptr && ContainsPhrase(head))
        {
            if (magnet)
            {
                p->magnet_mode = PhraseInstance::kMagnetAverage;
                p->magnet_transpose = p->transpose_amount;
            }
            if (link) p->source = head;
        }
        PhraseInstance* added = AddNewPhrase(std::move(p), tick);
        if (head == nullptr) head = added;
    }
}

void Track::RepeatPhraseUntil(PhraseInstance* p, int32_t end, bool link)
{
    if (p == nullptr) return;
    p->selected = 0;
    const int32_t length = p->GetLength();
    if (length <= 0) return; // nothing to repeat, and no way forward
    for (int64_t pos = EndOf(p); pos < end; pos += length)
    {
        auto copy = std::make_unique<PhraseInstance>(*p, true);
        copy->selected = 1;
        if (link) copy->source = p;
        AddNewPhrase(std::move(copy), static_cast<int32_t>(pos));
    }
}

// ---- removing

void Track::HandOverLinks(PhraseInstance* p, bool otherTracks)
{
    // Copies in other tracks become phrases of their own.
    if (song != nullptr && otherTracks)
    {
        for (Track* other : song->tracks)
        {
            if (other == nullptr || other == this) continue;
            for (PhraseInstance* q : other->phrases)
            {
                if (q->source != p) continue;
                q->definition.CopyFrom(p->definition, true);
                q->source = nullptr;
                other->MarkAllDirty(true);
            }
        }
    }
    // In this track the first copy becomes the source of the others.
    PhraseInstance* heir = nullptr;
    for (PhraseInstance* q : phrases)
    {
        if (q == p || q->source != p) continue;
        if (heir == nullptr)
        {
            heir = q;
            q->definition.CopyFrom(p->definition, true);
            q->source = nullptr;
        }
        else
        {
            q->source = heir;
        }
    }
}

void Track::DetachAndDelete(PhraseInstance* p)
{
    const int index = phrases.IndexOf(p);
    if (index >= 0) phrases.RemoveAt(index);
    HandOverLinks(p);
    delete p;
}

void Track::DeletePhrasesWhere(const std::function<bool(PhraseInstance&)>& goes)
{
    // Copies whose source goes are deleted first, wherever they stand themselves.
    for (int i = 0; i < phrases.CountItems();)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        if (p->source != nullptr && goes(*p->source))
            DetachAndDelete(p);
        else
            ++i;
    }
    for (int i = 0; i < phrases.CountItems();)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        if (goes(*p))
            DetachAndDelete(p);
        else
            ++i;
    }
    phrasesChanged = 1;
}

void Track::DeleteTouchingPhrases(int32_t from, int32_t to)
{
    DeletePhrasesWhere([&](PhraseInstance& p) { return TouchesRange(&p, from, to); });
}

void Track::DeletePhrasesExcept(const PhraseInstance* keep)
{
    const bool locked = song == nullptr || song->trackLock.Lock();
    if (locked)
    {
        DeletePhrasesWhere([keep](PhraseInstance& p) { return &p != keep; });
        ValidatePhrases();
        ClearStatus();
        if (song != nullptr) song->trackLock.Unlock();
    }
    MarkAllDirty(true);
}

std::vector<PhraseInstance*> Track::TakeOutPhrasesExcept(const PhraseInstance* keep)
{
    std::vector<PhraseInstance*> taken;
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return taken;
    for (PhraseInstance* p : phrases)
        if (p != keep) taken.push_back(p);
    // The list owns its phrases: they leave it one by one, undeleted.
    for (int i = phrases.CountItems() - 1; i >= 0; --i)
        if (phrases.ItemAt(i) != keep) phrases.RemoveAt(i);
    MarkAllDirty(true);
    return taken;
}

void Track::PutBackPhrases(std::vector<PhraseInstance*> taken)
{
    if (taken.empty()) return;
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    const bool others = phrases.CountItems() > 0;
    for (size_t i = 0; i < taken.size(); ++i)
        phrases.AddItem(taken[i], static_cast<int32_t>(i));
    // Alone they are back in the order they had; beside others the list is put in order again.
    if (others) SortPhraseList(phrases);
    MarkAllDirty(true);
}

bool Track::HoldPhrasesAside(const PhraseInstance* keep)
{
    if (phrasesHeldAside) return false;
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return false;
    heldAsidePhrases = TakeOutPhrasesExcept(keep);
    phrasesHeldAside = true;
    return true;
}

void Track::PutBackHeldPhrases()
{
    if (!phrasesHeldAside) return;
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    if (song != nullptr && !lock) return;
    std::vector<PhraseInstance*> held;
    held.swap(heldAsidePhrases);
    phrasesHeldAside = false;
    PutBackPhrases(std::move(held));
}

void Track::DeletePhrasesInRange(int32_t from, int32_t to, bool validate)
{
    const bool locked = song == nullptr || song->trackLock.Lock();
    if (locked)
    {
        DeleteTouchingPhrases(from, to);
        if (validate) ValidatePhrases();
        ClearStatus();
        if (song != nullptr) song->trackLock.Unlock();
    }
    MarkAllDirty(true);
}

PhraseInstance* Track::RemovePhrase(PhraseInstance* p, bool deleteIt, bool validate)
{
    const bool locked = song == nullptr || song->trackLock.Lock();
    if (!locked) return nullptr;
    const int index = p != nullptr ? phrases.IndexOf(p) : -1;
    if (index < 0)
    {
        if (song != nullptr) song->trackLock.Unlock();
        return nullptr;
    }
    phrases.RemoveAt(index);
    HandOverLinks(p);
    if (deleteIt)
    {
        delete p;
        p = nullptr;
    }
    if (validate)
    {
        phrasesChanged = 1;
        ValidatePhrases();
        ClearStatus();
    }
    MarkAllDirty(true);
    if (song != nullptr) song->trackLock.Unlock();
    return p;
}

bool Track::DeleteUnlinkedPhrase(PhraseInstance* p)
{
    const bool locked = song == nullptr || song->trackLock.Lock();
    if (!locked) return false;
    const int index = p != nullptr ? phrases.IndexOf(p) : -1;
    if (index >= 0)
    {
        phrases.RemoveAt(index);
        HandOverLinks(p, false);
        delete p;
        MarkAllDirty(true);
    }
    if (song != nullptr) song->trackLock.Unlock();
    return index >= 0;
}

// ---- validation and order

void Track::ValidatePhrases()
{
    if (phrasesChanged) SortPhraseList(phrases);

    // Every copy points straight at its root, and the root stands first.
    for (int i = 0; i < phrases.CountItems(); ++i)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        if (p->source == nullptr) continue;
        PhraseInstance* root = RootOf(p);
        if (root == nullptr)
        {
            p->source = nullptr; // a loop of links has no notes to repeat
            phrasesChanged = 1;
            continue;
        }
        p->source = root;
        if (phrases.IndexOf(root) > i)
        {
            p->definition.CopyFrom(root->definition, true);
            p->length = root->length;
            p->source = nullptr;
            root->source = p;
            phrasesChanged = 1;
            MarkAllDirty(true);
        }
    }

    if (song == nullptr || song->rootFragment == nullptr) return;
    const int64_t compositionEnd =
        static_cast<int64_t>(song->rootFragment->start) + song->rootFragment->length;
    int removed = 0;
    bool noSource = false;
    bool twoInARow = false;
    for (int i = 0; i < phrases.CountItems();)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        if (p->start > compositionEnd)
        {
            DetachAndDelete(p);
            continue;
        }
        if (!IsMorpher(p))
        {
            ++i;
            continue;
        }
        PhraseInstance* from = nullptr;
        for (int j = i - 1; j >= 0 && from == nullptr; --j)
            if (EndOf(phrases.ItemAt(j)) == p->start) from = phrases.ItemAt(j);
        if (from == nullptr || IsMorpher(from))
        {
            (from == nullptr ? noSource : twoInARow) = true;
            ++removed;
            DetachAndDelete(p);
            continue;
        }
        const int64_t morphEnd = EndOf(p);
        PhraseInstance* to = nullptr;
        for (int j = i + 1; j < phrases.CountItems() && to == nullptr; ++j)
        {
            PhraseInstance* q = phrases.ItemAt(j);
            if (q->start >= morphEnd && !IsMorpher(q)) to = q;
        }
        SetMorphSources(*p, from, to);
        ++i;
    }

    if (removed > 0)
        if (AlertHook hook = CopyHook(AlertHookSlot()))
            hook(RemovalReport(removed, noSource, twoInARow).String());
}

void Track::SortPhrases(bool propagate)
{
    if (!phrasesChanged) return;
    // A ghost holds no phrases of its own; a source hands the change on to its ghosts and theirs.
    if (propagate && song != nullptr && ghostOf == nullptr && render_pass::KnownGhostSource(*this) != 0)
    {
        for (Track* other : song->tracks)
        {
            if (other == nullptr || other == this || other->ghostOf != this) continue;
            other->MarkPhrasesChanged(true);
            song->RefreshGhostTracks(other);
        }
    }
    SortPhraseList(phrases);
    if (propagate) phrasesChanged = 0;
}

void Track::ExpandPhraseContainer(PhraseInstance* p)
{
    if (p == nullptr || !ContainsPhrase(p)) return;
    PhraseController* container = p->definition.note_generator.get();
    if (container == nullptr || (container->flags & kPhraseContainer) == 0) return;
    // The container keeps its inner phrases by value; the track gets copies of its own.
    std::vector<std::unique_ptr<ControllerCompanion>> inner = std::move(container->phrase_instances);
    container->phrase_instances.clear();
    for (const auto& companion : inner)
        if (PhraseInstance* phrase = PhraseInstanceOf(companion.get()))
            AddNewPhrase(std::make_unique<PhraseInstance>(*phrase, true), phrase->start);
    RemovePhrase(p, true, true);
}

// ---- selection and lookups

void Track::GetListOfSelectedPhrases(TList<PhraseInstance*>& out) const
{
    out.MakeEmpty();
    for (PhraseInstance* p : phrases)
        if (p->selected) out.AddItem(p);
}

TList<PhraseInstance*> Track::ListOfSelectedPhrases() const
{
    TList<PhraseInstance*> out;
    GetListOfSelectedPhrases(out);
    return out;
}

int32_t Track::SelectAllPhrases()
{
    int32_t changed = 0;
    for (PhraseInstance* p : phrases)
        if (!p->selected)
        {
            p->selected = 1;
            ++changed;
        }
    return changed;
}

int32_t Track::DeselectAllPhrases()
{
    int32_t changed = 0;
    for (PhraseInstance* p : phrases)
        if (p->selected)
        {
            p->selected = 0;
            ++changed;
        }
    return changed;
}

PhraseInstance* Track::GetPhrase(int32_t index) const
{
    return phrases.ItemAt(index);
}

bool Track::ContainsPhrase(const PhraseInstance* p) const
{
    return p != nullptr && phrases.IndexOf(const_cast<PhraseInstance*>(p)) >= 0;
}

PhraseInstance* Track::GetPhraseAt(int32_t tick) const
{
    for (PhraseInstance* p : phrases)
        if (p->start <= tick && tick < EndOf(p)) return p;
    return nullptr;
}

const Scale* Track::GetScaleAt(int32_t tick)
{
    const Scale* scale = song != nullptr ? song->GetScaleAt(tick) : nullptr;
    return scale != nullptr ? scale : &SongFragment::DefaultScale();
}

const BasicChord* Track::GetChordAt(int32_t tick)
{
    const BasicChord* chord = song != nullptr ? song->GetChordAt(tick) : nullptr;
    return chord != nullptr ? chord : &SongFragment::DefaultChord();
}
