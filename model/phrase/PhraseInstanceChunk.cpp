#include "model/phrase/PhraseInstance.h"

#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/Chunk.h"

#include <cstring>

namespace
{
// Trailer presence word.
constexpr uint16_t kFlagsFollow = 0x1;
constexpr uint16_t kNameFollows = 0x2;
constexpr uint16_t kExtrasFollow = 0x4;

// Far above the at most 15 versions a history keeps; a larger stored count is damage.
constexpr int32_t kMaxHistoryEntries = 100'000;

// Instances nest through the phrases that controllers carry, and those through definitions and their
// controllers; each thread counts its open instance reads.
thread_local int32_t gOpenInstanceReads = 0;

class InstanceNestingGuard
{
public:
    InstanceNestingGuard() { ++gOpenInstanceReads; }
    ~InstanceNestingGuard() { --gOpenInstanceReads; }
    InstanceNestingGuard(const InstanceNestingGuard&) = delete;
    InstanceNestingGuard& operator=(const InstanceNestingGuard&) = delete;
    bool TooDeep() const { return gOpenInstanceReads > chunk::kMaxNesting; }
};

// A phrase that never had a chord or scale of its own writes the major one. Reading those bytes back leaves
// the value unheld, as it was when written: a long song then holds no chord and scale (some 2.5 KB) for
// each phrase that never uses one. True when the bytes were the default's and have been passed.
template <typename T> bool PassStoredDefault(PBuffer* in, const PhraseOwnHarmony<T>& value)
{
    if (value.IsHeld()) return false;
    static const PBuffer stored = []
    {
        PBuffer out;
        PhraseOwnHarmony<T>::Default().Flatten(&out);
        return out;
    }();
    const int32_t size = stored.Length();
    if (in->Remaining() < size || std::memcmp(in->Data() + in->Length(), stored.Data(), size) != 0)
        return false;
    return in->Skip(size);
}

void ReadInstanceText(PBuffer* in, PString& out)
{
    PString text;
    chunk::ReadString(in, text);
    out = text;
}
} // namespace

// ---- writing

void PhraseInstance::Flatten(PBuffer* out) const
{
    const bool ghost = IsGhost();
    chunk::WriteHeader(out, chunk::kPhrase, chunk::VersionWidth::Byte, kChunkVersion);
    out->AddInt32(start);
    out->AddInt32(length);
    out->AddInt32(0);
    out->AddInt32(0);
    out->AddInt32(transpose_amount);
    out->AddInt32(transpose_mode);
    out->AddInt32(id);
    // An instance read but not yet linked by its song still names its source.
    out->AddInt32(source != nullptr ? source->id : link_id);
    out->AddInt32(controller_set);
    out->AddInt32(articulation_set);
    out->AddInt32(articulation_hash);
    out->AddInt32(phrase_articulation);
    out->AddInt32(setting_a);
    out->AddInt32(magnet_mode);
    out->AddInt32(magnet_transpose);
    out->AddInt32(muted);
    out->AddInt32(0);
    out->AddInt32(0);
    out->AddInt32(lock_to_scale);
    out->AddInt32(inhibit_copying_variations);
    out->AddInt32(0);
    out->AddInt32(voicing_kind);
    out->AddInt32(voicing_source);
    out->AddInt32(voicing_apply_on_chord);
    out->AddString(voicing_name.String());
    out->AddInt32(use_own_chord);
    out->AddInt32(use_own_scale);
    own_chord.Get().Flatten(out);
    own_scale.Get().Flatten(out);

    // A ghost's notes come from its source.
    out->AddUInt8(ghost ? 0 : 1);
    if (!ghost) definition.Flatten(out);

    out->AddInt32(GetVariationCount());
    for (const auto& variation : variations)
        variation->Flatten(out);

    const bool withRhythmMap = rhythm_map.CountEvents() > 0;
    out->AddUInt8(withRhythmMap ? 1 : 0);
    if (withRhythmMap) rhythm_map.Flatten(*out);

    WriteHistory(out);

    out->AddUInt16(ghost ? kFlagsFollow | kNameFollows | kExtrasFollow : kFlagsFollow | kExtrasFollow);
    out->AddUInt32(flags);
    if (ghost) out->AddString(definition.name.String());
    out->AddInt32(forward_source);
    out->AddInt32(chord_editor_value);
}

void PhraseInstance::WriteHistory(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kHistory, chunk::VersionWidth::Byte, kHistoryChunkVersion);
    if (!definition.IsGenerated())
    {
        out->AddInt32(0);
        return;
    }
    PAutoLock lock(fHistoryLock);
    out->AddInt32(static_cast<int32_t>(fHistory.size()));
    if (fHistory.empty()) return;
    out->AddInt32(history_index);
    for (const auto& version : fHistory)
        version->Flatten(out);
}

// ---- reading

int32_t PhraseInstance::Unflatten(PBuffer* in)
{
    return ReadChunk(in, false);
}

std::unique_ptr<PhraseInstance> PhraseInstance::ReadNew(PBuffer* in, Track* owner)
{
    std::unique_ptr<PhraseInstance> instance(new PhraseInstance(ForReading{}));
    instance->track = owner;
    if (instance->ReadChunk(in, true) != 0) return nullptr;
    instance->track = owner;
    return instance;
}

int32_t PhraseInstance::ReadChunk(PBuffer* in, bool fresh)
{
    InstanceNestingGuard guard;
    if (guard.TooDeep()) return -1;

    int32_t version = 0;
    if (in == nullptr || !chunk::ReadHeader(in, chunk::kPhrase, chunk::VersionWidth::Byte, &version))
        return -1;
    if (version != kChunkVersion) return -1;

    start = chunk::ReadInt32(in);
    length = chunk::ReadInt32(in);
    chunk::ReadInt32(in);
    chunk::ReadInt32(in);
    transpose_amount = chunk::ReadInt32(in);
    transpose_mode = chunk::ReadInt32(in);
    id = chunk::ReadInt32(in);
    link_id = chunk::ReadInt32(in);
    controller_set = chunk::ReadInt32(in);
    articulation_set = chunk::ReadInt32(in);
    articulation_hash = chunk::ReadInt32(in);
    phrase_articulation = chunk::ReadInt32(in);
    setting_a = chunk::ReadInt32(in);
    magnet_mode = chunk::ReadInt32(in);
    magnet_transpose = chunk::ReadInt32(in);
    muted = chunk::ReadInt32(in);
    chunk::ReadInt32(in);
    chunk::ReadInt32(in);
    lock_to_scale = chunk::ReadInt32(in);
    inhibit_copying_variations = chunk::ReadInt32(in);
    chunk::ReadInt32(in);
    voicing_kind = chunk::ReadInt32(in);
    voicing_source = chunk::ReadInt32(in);
    voicing_apply_on_chord = chunk::ReadInt32(in);
    ReadInstanceText(in, voicing_name);
    use_own_chord = chunk::ReadInt32(in);
    use_own_scale = chunk::ReadInt32(in);
    // A damaged chord or scale leaves the instance's own; the phrase itself still reads. A new instance
    // reads its scale over a plain one, which a damaged stored one leaves as it is.
    if (!PassStoredDefault(in, own_chord)) own_chord.Edit().Unflatten(in);
    if (!PassStoredDefault(in, own_scale))
    {
        if (fresh) own_scale = Scale();
        if (own_scale.Edit().Unflatten(in) != 0 && fresh) own_scale.Edit().SetMajor();
    }

    if (chunk::ReadUInt8(in) != 0)
    {
        if (definition.Unflatten(in) != 0) return -1;
        edit_notes = definition.notes;
    }

    if (ReadVariations(in) != 0) return -1;

    if (chunk::ReadUInt8(in) != 0) rhythm_map.Unflatten(*in);

    if (ReadHistory(in) != 0) return -1;
    if (in->AtEnd()) return 0;

    const uint16_t present = chunk::ReadUInt16(in);
    if ((present & kFlagsFollow) != 0) flags = chunk::ReadUInt32(in);
    if ((present & kNameFollows) != 0) ReadInstanceText(in, definition.name);
    if ((present & kExtrasFollow) != 0)
    {
        forward_source = chunk::ReadInt32(in);
        chord_editor_value = chunk::ReadInt32(in);
    }
    return 0;
}

int32_t PhraseInstance::ReadVariations(PBuffer* in)
{
    // The chunk replaces the chain: reading into a used instance must not append to what it held.
    ClearVariations();
    const int32_t count = chunk::ReadInt32(in);
    if (count <= 0) return 0;
    if (count > in->Remaining() / PhraseController::kMinChunkSize) return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        // A name nobody registered reads as a controller kept as data, written back as it was read.
        int32_t result = -1;
        std::unique_ptr<PhraseController> variation =
            controller_templates::Read(TemplateKind::Variation, in, &result);
        if (result != 0 || !variation) return -1;
        variations.push_back(std::move(variation));
    }
    return 0;
}

// The "hist" chunk must follow; a chunk ending right after its version byte holds no history.
int32_t PhraseInstance::ReadHistory(PBuffer* in)
{
    ClearHistory();
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kHistory, chunk::VersionWidth::Byte, &version)) return -1;
    if (version != kHistoryChunkVersion) return -1;
    if (in->AtEnd()) return 0;

    const int32_t count = chunk::ReadInt32(in);
    if (count <= 0) return 0;
    if (count > kMaxHistoryEntries) return -1;
    history_index = chunk::ReadInt32(in);
    for (int32_t i = 0; i < count && !in->AtEnd(); ++i)
    {
        // A version that cannot be read is left out; the others still are history. An entry that fails
        // without consuming anything would fail again: the rest of the count is then data that is not there.
        const int32_t before = in->Length();
        auto entry = std::make_unique<PhraseDef>();
        if (entry->Unflatten(in) == 0)
            AppendHistory(std::move(entry));
        else if (in->Length() == before)
            break;
    }
    return 0;
}
