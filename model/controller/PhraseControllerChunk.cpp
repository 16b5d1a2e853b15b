#include "model/controller/PhraseController.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/phrase/Chunk.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>

namespace
{
constexpr uint32_t kOlderControllerTag = FourCC("ctrp");
constexpr uint32_t kPercussionTag = FourCC("PrcG");
constexpr int32_t kPercussionVersion = 1;
// muted, locked, aux flag, note and offset words, then the 2-byte end word; the row's chunk follows.
constexpr int32_t kPercussionRowFixedSize = 5 * 4 + 2;
// The row count is stored once more as one byte in front of the "PrcG" chunk, where values above 127 read
// as "no rows": the byte only says that rows follow, the chunk holds the real count.
constexpr int32_t kMaxRowPresenceByte = 127;
// Version 1 kept the rhythm length in quarter notes.
constexpr int32_t kTicksPerQuarter = 256;
constexpr RandomState kVersion1Random{0x1234567812345678ull, 0xA123456781234567ull};
// Only so much of a stored name or key takes part in the legacy checks.
constexpr int kLegacyTextLimit = 255;

// Controllers nest through percussion rows and attached phrases; each thread counts its open reads.
thread_local int32_t gOpenReads = 0;

class NestingGuard
{
public:
    NestingGuard() { ++gOpenReads; }
    ~NestingGuard() { --gOpenReads; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool TooDeep() const { return gOpenReads > chunk::kMaxNesting; }
};

// Set while a kept chunk is being checked, so that the controllers nested in it are not checked again.
thread_local bool gCheckingStoredChunk = false;

// Whether the bytes read as one whole chunk when other bytes follow them. A chunk that was cut short, or
// that ended without its last field because the data ended, would swallow what a container writes behind
// it, so it must not be written back as it is.
bool ReadsAlone(const std::vector<uint8_t>& bytes)
{
    constexpr size_t kTrailer = 16;
    std::vector<uint8_t> padded(bytes);
    padded.insert(padded.end(), kTrailer, 0xFF);
    PBuffer in = PBuffer::Borrow(padded.data(), static_cast<int32_t>(padded.size()));
    PhraseController probe;
    gCheckingStoredChunk = true;
    const int32_t result = probe.Unflatten(&in);
    gCheckingStoredChunk = false;
    return result == 0 && in.Length() == static_cast<int32_t>(bytes.size());
}

PString LegacyPart(const PString& text)
{
    return text.Length() > kLegacyTextLimit ? PString(text.String(), kLegacyTextLimit) : text;
}

// A count of nested chunks that the remaining data could hold at all.
bool PlausibleCount(const PBuffer* in, int32_t count, int32_t minimumSize)
{
    return count >= 0 && count <= in->Remaining() / minimumSize;
}

// Creates a companion of the kind and reads its chunk; null when it cannot be made or is refused. Without a
// factory for the kind (no phrase library was made in this process), a copy of the one the controller holds
// from its template reads the chunk instead: a controller that writes a companion must read it back.
std::unique_ptr<ControllerCompanion> ReadCompanion(PBuffer* in, CompanionKind kind,
                                                   const ControllerCompanion* held = nullptr)
{
    std::unique_ptr<ControllerCompanion> companion = controller_companions::Create(kind);
    if (companion == nullptr && held != nullptr) companion = held->Clone();
    if (companion == nullptr || companion->Unflatten(in) != 0) return nullptr;
    return companion;
}

int32_t ReadCompanionList(PBuffer* in, CompanionKind kind, int32_t count,
                          std::vector<std::unique_ptr<ControllerCompanion>>& out)
{
    if (!PlausibleCount(in, count, PhraseController::kMinChunkSize)) return -1;
    for (int32_t i = 0; i < count; ++i)
    {
        std::unique_ptr<ControllerCompanion> item = ReadCompanion(in, kind);
        if (item == nullptr) return -1;
        out.push_back(std::move(item));
    }
    return 0;
}

void WriteCompanionList(PBuffer* out, const std::vector<std::unique_ptr<ControllerCompanion>>& items)
{
    const auto present =
        std::count_if(items.begin(), items.end(), [](const auto& item) { return item != nullptr; });
    out->AddInt32(static_cast<int32_t>(present));
    for (const auto& item : items)
        if (item) item->Flatten(out);
}
} // namespace

// ---- writing

int32_t PhraseController::Flatten(PBuffer* out) const
{
    if (fMissing && fStoredChunkWhole)
    {
        out->AddBytes(fStoredChunk.data(), static_cast<int32_t>(fStoredChunk.size()));
        return 0;
    }
    chunk::WriteHeader(out, chunk::kController, chunk::VersionWidth::Byte, kChunkVersion);
    out->AddString(name.String());
    out->AddUInt32(flags & PhraseControllerFlags::kStored);
    out->AddInt32(rhythm_length);
    out->AddInt32(rhythm_length_fixed);
    out->AddUInt8(stretch_to_length);
    out->AddInt32(repeat_variations);
    out->AddUInt32(repeat_variation_amount);
    out->AddUInt64(random_state.s0);
    out->AddUInt64(random_state.s1);
    out->AddUInt8(note_list ? 1 : 0);
    if (note_list) note_list->Flatten(*out);
    out->AddUInt8(0);
    out->AddInt32(CountParameters());
    for (const PhraseParameter& parameter : parameters)
    {
        out->AddString(parameter.key.String());
        parameter.Flatten(out);
    }
    const bool block = (flags & PhraseControllerFlags::kStoresBlock) != 0;
    out->AddUInt8(block ? 1 : 0);
    if (block) WriteBlock(out);
    if (percussion_tracks && !percussion_tracks->IsEmpty())
    {
        out->AddUInt8(static_cast<uint8_t>(std::min(percussion_tracks->CountItems(), kMaxRowPresenceByte)));
        WritePercussionTracks(out);
    }
    else
    {
        out->AddUInt8(0);
    }
    out->AddUInt8(phrase_def ? 1 : 0);
    if (phrase_def) phrase_def->Flatten(out);
    out->AddUInt8(melody_settings ? 1 : 0);
    if (melody_settings) melody_settings->Flatten(out);
    out->AddUInt16(static_cast<uint16_t>((markov ? 1 : 0) | (accent_model ? 2 : 0)));
    if (markov) markov->Flatten(out);
    if (accent_model) accent_model->Flatten(out);
    return 0;
}

void PhraseController::WriteBlock(PBuffer* out) const
{
    out->AddUInt64(random_state2.s0);
    out->AddUInt64(random_state2.s1);
    for (int32_t value : block_values)
        out->AddInt32(value);
    out->AddInt32(track_transpose);
    // The reader takes a definition count of 0 as the end of the block, so instances are only stored
    // together with definitions.
    if (phrase_defs.empty())
    {
        out->AddInt32(0);
        return;
    }
    WriteCompanionList(out, phrase_defs);
    WriteCompanionList(out, phrase_instances);
}

int32_t PhraseController::WritePercussionTracks(PBuffer* out) const
{
    chunk::WriteHeader(out, kPercussionTag, chunk::VersionWidth::Int32, kPercussionVersion);
    out->AddInt32(percussion_tracks ? percussion_tracks->CountItems() : 0);
    if (percussion_tracks)
    {
        for (const PercussionTrackInfo* row : *percussion_tracks)
        {
            out->AddInt32(row->muted ? 1 : 0);
            out->AddInt32(row->locked ? 1 : 0);
            out->AddInt32(row->aux_flag ? 1 : 0);
            out->AddInt32(row->note);
            out->AddInt32(row->offset);
            out->AddUInt16(0);
            row->controller->Flatten(out);
        }
    }
    out->AddUInt16(0);
    return 0;
}

// ---- reading

int32_t PhraseController::Unflatten(PBuffer* in)
{
    if (in == nullptr || in->AtEnd()) return -1;
    const int32_t start = in->Length();
    const bool withoutTemplate = fMissing || (name.IsEmpty() && parameters.empty());
    {
        NestingGuard guard;
        if (guard.TooDeep()) return -1;
        if (in->Remaining() < 4) return -1;
        const uint32_t tag = chunk::ReadUInt32(in);
        if (tag != chunk::kController && tag != kOlderControllerTag) return -1;
        if (in->AtEnd()) return -1;
        const int32_t version = chunk::ReadUInt8(in);
        if (version < 1 || version > kChunkVersion) return -1;
        if (ReadBody(in, version, withoutTemplate) != 0) return -1;
    }
    if (withoutTemplate)
    {
        fMissing = true;
        fStoredChunk.assign(in->Data() + start, in->Data() + in->Length());
        fStoredChunkWhole = gCheckingStoredChunk || ReadsAlone(fStoredChunk);
    }
    return 0;
}

int32_t PhraseController::ReadBody(PBuffer* in, int32_t version, bool withoutTemplate)
{
    PString storedName;
    chunk::ReadString(in, storedName);
    if (withoutTemplate) name = storedName;

    flags =
        (flags & ~PhraseControllerFlags::kStored) | (chunk::ReadUInt32(in) & PhraseControllerFlags::kStored);
    rhythm_length = chunk::ReadInt32(in);
    if (version == 1)
    {
        rhythm_length = static_cast<int32_t>(static_cast<int64_t>(rhythm_length) * kTicksPerQuarter);
        rhythm_length_fixed = 0;
        stretch_to_length = 0;
        repeat_variations = 0;
        repeat_variation_amount = kDefaultRepeatAmount;
        random_state = kVersion1Random;
    }
    else
    {
        rhythm_length_fixed = chunk::ReadInt32(in);
        stretch_to_length = chunk::ReadUInt8(in);
        repeat_variations = chunk::ReadInt32(in);
        repeat_variation_amount = chunk::ReadUInt32(in);
        random_state.s0 = chunk::ReadUInt64(in);
        random_state.s1 = chunk::ReadUInt64(in);
    }

    if (chunk::ReadUInt8(in) != 0)
    {
        if (!note_list) note_list = std::make_unique<PhraseNoteList>(PhraseNoteList::kEmpty);
        if (note_list->Unflatten(*in) != 0) return -1;
    }
    chunk::ReadUInt8(in);
    if (ReadParameters(in, storedName, withoutTemplate) != 0) return -1;

    phrase_defs.clear();
    phrase_instances.clear();
    RandomSeed(&random_state2);
    block_values.fill(kNoBlockValue);

    bool block = false;
    if (version == 3)
    {
        block = chunk::ReadInt8(in) > 0;
    }
    else if (version == 1)
    {
        // Version 1 has no presence byte: a block opens with a positive byte, anything else is skipped.
        int32_t next = 0;
        if (!in->AtEnd()) next = static_cast<int8_t>(in->Data()[in->Length()]);
        if (next > 0)
            block = true;
        else
            chunk::ReadUInt8(in);
    }
    if (block && ReadBlock(in) != 0) return -1;

    if (chunk::ReadInt8(in) > 0 && ReadPercussionTracks(in) != 0) return -1;
    if (chunk::ReadInt8(in) > 0)
    {
        phrase_def = ReadCompanion(in, CompanionKind::PhraseDef, phrase_def.get());
        if (phrase_def == nullptr) return -1;
    }
    if (chunk::ReadInt8(in) > 0)
    {
        melody_settings = ReadCompanion(in, CompanionKind::Melody, melody_settings.get());
        if (melody_settings == nullptr) return -1;
    }
    if (in->AtEnd()) return 0;
    const uint16_t companions = chunk::ReadUInt16(in);
    if ((companions & 1) != 0)
    {
        if (!markov) markov = controller_companions::Create(CompanionKind::Markov);
        if (!markov || markov->Unflatten(in) != 0) return -1;
    }
    if ((companions & 2) != 0)
    {
        if (!accent_model) accent_model = controller_companions::Create(CompanionKind::AccentModel);
        if (!accent_model || accent_model->Unflatten(in) != 0) return -1;
    }
    return 0;
}

int32_t PhraseController::ReadParameters(PBuffer* in, const PString& storedName, bool withoutTemplate)
{
    const int32_t count = chunk::ReadInt32(in);
    if (count < 0 || count > kMaxStoredParameters) return -1;
    if (withoutTemplate) parameters.clear();
    const PString legacyName = LegacyPart(storedName);
    const bool probabilistic = legacyName == "Probabilistic Rhythm";
    // Each stored parameter starts with its key, which takes at least its terminating byte, so the loop ends
    // with the data whatever the count claims.
    for (int32_t i = 0; i < count && !in->AtEnd(); ++i)
    {
        PString key;
        chunk::ReadString(in, key);
        key = LegacyPart(key);
        const bool oldInterval = key == "interval" && (probabilistic || legacyName == "Simple Divisions");
        if (oldInterval) key = "division";

        if (withoutTemplate)
        {
            PhraseParameter& parameter = AddParameter();
            parameter.key = key;
            // Keep every stored flag in view: nothing is written back from these descriptors.
            parameter.envelope_flags =
                PhraseParameter::kEditSwitchesToSingle | PhraseParameter::kOffersEnvelope;
            parameter.Unflatten(in);
            continue;
        }
        PhraseParameter* target = ParameterAt(FindParameter(key.View()));
        if (target == nullptr)
        {
            PhraseParameter scratch;
            scratch.key = key;
            scratch.Unflatten(in);
            continue;
        }
        // A refused parameter leaves the rest of the controller readable.
        if (target->Unflatten(in) == 0 && oldInterval && probabilistic)
        {
            // The old "interval" menu listed its first and third choices the other way round.
            if (target->value == 0.0f)
                target->value = 2.0f;
            else if (target->value == 2.0f)
                target->value = 0.0f;
        }
    }
    return 0;
}

int32_t PhraseController::ReadBlock(PBuffer* in)
{
    random_state2.s0 = chunk::ReadUInt64(in);
    random_state2.s1 = chunk::ReadUInt64(in);
    for (int32_t& value : block_values)
        value = chunk::ReadInt32(in);
    track_transpose = chunk::ReadInt32(in);
    const int32_t definitions = chunk::ReadInt32(in);
    if (definitions == 0) return 0;
    if (ReadCompanionList(in, CompanionKind::PhraseDef, definitions, phrase_defs) != 0) return -1;
    return ReadCompanionList(in, CompanionKind::PhraseInstance, chunk::ReadInt32(in), phrase_instances);
}

int32_t PhraseController::ReadPercussionTracks(PBuffer* in)
{
    int32_t version = 0;
    if (in == nullptr || in->Remaining() < 8) return -1;
    if (!chunk::ReadHeader(in, kPercussionTag, chunk::VersionWidth::Int32, &version)) return -1;
    if (version != kPercussionVersion) return -1;
    const int32_t count = chunk::ReadInt32(in);
    if (count > kMaxPercussionRows || !PlausibleCount(in, count, kPercussionRowFixedSize)) return -1;

    if (!percussion_tracks) percussion_tracks = std::make_unique<PercussionTrackList>();
    percussion_tracks->MakeEmpty();
    for (int32_t i = 0; i < count; ++i)
    {
        auto row = std::make_unique<PercussionTrackInfo>();
        row->muted = chunk::ReadInt32(in) != 0;
        row->locked = chunk::ReadInt32(in) != 0;
        row->aux_flag = chunk::ReadInt32(in) != 0;
        row->note = static_cast<int16_t>(chunk::ReadInt32(in));
        row->offset = chunk::ReadInt32(in);
        chunk::ReadUInt16(in);
        PString rowName;
        chunk::PeekNameBehindHeader(in, rowName);
        if (auto generator = controller_templates::Create(TemplateKind::RhythmGenerator, rowName.View()))
            row->controller = std::move(generator);
        // A row chunk that is refused leaves the cursor inside the rows, where nothing further can be told
        // apart; the rows are refused with it rather than read out of step.
        if (row->controller->Unflatten(in) != 0) return -1;
        percussion_tracks->AddItem(row.release());
    }
    chunk::ReadUInt16(in);
    return 0;
}
