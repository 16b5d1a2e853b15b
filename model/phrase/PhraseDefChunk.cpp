#include "model/phrase/PhraseDef.h"

#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/Chunk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

namespace
{
constexpr uint32_t kOlderDefControllerTag = FourCC("ctrp");
constexpr std::string_view kDummyName = "Dummy";

// Presence word of a generated phrase's tail, and of the trailer.
constexpr uint16_t kNotesFollow = 0x1;
constexpr uint16_t kGrooveFollows = 0x2;
constexpr uint16_t kCommentFollows = 0x1;
constexpr uint16_t kCurvesFollow = 0x2;

// Version 1 stored up to twenty unused words in front of the notes of a generated phrase.
constexpr int kVersion1SpareWords = 20;
// A "PhNo" chunk of the older plain layout takes at least its tag and its 32-bit version.
constexpr int32_t kMinEventChunkSize = 8;

struct Rename
{
    std::string_view from;
    std::string_view to;
};

// Applied in order, each to the result of the one before.
constexpr std::array kGeneratorRenames{
    Rename{"Melody Editor", "Motive Generator"},
    Rename{"Markov Generator", "DUVO Duvazozuriz"},
    Rename{"LineGen", "Line"},
};
constexpr std::array kRhythmRenames{
    Rename{"Simple Intervals", "Simple Divisions"},
    Rename{"Toggle Intervals", "Toggle Divisions"},
    Rename{"Bass Rhythm", "Retro Rhythm"},
};

// "Simple Intervals" kept its division as an index into a shorter menu.
constexpr std::string_view kSimpleIntervals = "Simple Intervals";
constexpr std::array<float, 14> kSimpleIntervalsDivision{19, 1, 3, 6, 9, 12, 15, 18, 8, 8, 11, 11, 14, 14};

template <size_t N> std::string CurrentName(std::string_view stored, const std::array<Rename, N>& renames)
{
    std::string name(stored);
    for (const Rename& rename : renames)
        if (name == rename.from) name = rename.to;
    return name;
}

std::atomic<PhraseDef::GeneratorLookup> gGeneratorLookup{nullptr};

bool ControllerChunkFollows(const PBuffer* in)
{
    return chunk::NextTagIs(in, chunk::kController) || chunk::NextTagIs(in, kOlderDefControllerTag);
}

std::unique_ptr<PhraseController> TemplateOrEmpty(TemplateKind kind, std::string_view name)
{
    if (auto controller = controller_templates::Create(kind, name)) return controller;
    // Read into an empty controller, a name nobody registered is kept as data and written back.
    return std::make_unique<PhraseController>();
}

std::unique_ptr<PhraseController> MakeDummy()
{
    if (auto dummy = controller_templates::Create(TemplateKind::Generator, kDummyName)) return dummy;
    auto dummy = std::make_unique<PhraseController>();
    dummy->name = PString(kDummyName.data(), static_cast<int>(kDummyName.size()));
    return dummy;
}

void ReadText(PBuffer* in, PString& out)
{
    PString text;
    chunk::ReadString(in, text);
    out = text;
}
} // namespace

void PhraseDef::SetGeneratorLookup(GeneratorLookup lookup)
{
    gGeneratorLookup.store(lookup);
}

// ---- writing

void PhraseDef::Flatten(PBuffer* out) const
{
    chunk::WriteHeader(out, chunk::kPhraseDef, chunk::VersionWidth::Byte, kChunkVersion);
    out->AddString(name.String());
    out->AddString(category.String());
    out->AddInt32(length);
    out->AddUInt32(flags);
    if ((flags & kGenerated) != 0)
    {
        if (note_generator) note_generator->Flatten(out);
        if ((flags & kRhythmGenerated) != 0)
        {
            out->AddUInt8(rhythm_generator ? 1 : 0);
            if (rhythm_generator)
                rhythm_generator->Flatten(out);
            else
                rhythm.Flatten(*out);
        }
        out->AddUInt16(kNotesFollow | kGrooveFollows);
        notes.Flatten(*out);
        groove.Get().Flatten(out);
    }
    else if ((flags & kAudio) != 0)
    {
        out->AddFloat(audio_tempo);
        out->AddString(audio_path.String());
    }
    else
    {
        notes.Flatten(*out);
    }
    const bool withCurves = curves && curves->HasPoints();
    out->AddUInt16(withCurves ? kCommentFollows | kCurvesFollow : kCommentFollows);
    out->AddString(comment.String());
    if (withCurves) curves->Flatten(out);
}

// ---- reading

int32_t PhraseDef::ReadHeader(PBuffer* in)
{
    int32_t version = 0;
    if (in == nullptr || !chunk::ReadHeader(in, chunk::kPhraseDef, chunk::VersionWidth::Byte, &version))
        return -1;
    if (version != 1 && version != 2) return -1;
    ReadText(in, name);
    ReadText(in, category);
    length = chunk::ReadInt32(in);
    flags = chunk::ReadUInt32(in);
    return 0;
}

int32_t PhraseDef::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (in == nullptr || !chunk::ReadHeader(in, chunk::kPhraseDef, chunk::VersionWidth::Byte, &version))
        return -1;
    if (version != 1 && version != 2) return -1;

    length = 0;
    name = nullptr;
    category = nullptr;
    flags = 0;
    rhythm.Clear();
    notes.Clear();
    rhythm_generator.reset();
    note_generator.reset();

    ReadText(in, name);
    ReadText(in, category);
    length = chunk::ReadInt32(in);
    flags = chunk::ReadUInt32(in);

    if ((flags & kGenerated) != 0)
    {
        if (ReadGenerated(in, version) != 0) return -1;
    }
    else if ((flags & kAudio) != 0)
    {
        audio_tempo = chunk::ReadFloat(in);
        ReadText(in, audio_path);
        // The pool entry follows the path read, not whatever this definition played before. A missing file
        // is reported and no reason to refuse the phrase: it keeps its path for later.
        audio_sample = 0;
        LoadAudio(audio_tempo);
    }
    else if (ReadPlainNotes(in) != 0)
    {
        return -1;
    }
    ReadTrailer(in);
    return 0;
}

int32_t PhraseDef::ReadGenerated(PBuffer* in, int32_t version)
{
    if (ReadNoteGenerator(in) != 0) return -1;

    if ((flags & kRhythmGenerated) != 0 && !in->AtEnd())
    {
        if (chunk::ReadUInt8(in) != 0)
        {
            if (ReadRhythmGenerator(in) != 0) return -1;
        }
        else
        {
            // Stored without a rhythm generator: the registered generator's, which the lookup of the note
            // generator copied in, would replace the stored rhythm at the next run.
            rhythm_generator.reset();
            rhythm.Unflatten(*in);
        }
    }

    if (version == 1)
        for (int i = 0; i < kVersion1SpareWords && in->Remaining() >= 4; ++i)
            in->Skip(4);

    const uint16_t present = chunk::ReadUInt16(in);
    if ((present & kNotesFollow) != 0)
    {
        notes.Unflatten(*in);
        if (notes.length == 0 && length > 0) notes.length = length;
    }
    else
    {
        flags |= kRegenerate;
    }
    if ((present & kGrooveFollows) != 0)
    {
        // Read over the settings as they stand (a field the chunk does not store keeps its value).
        GrooveSettings read = groove.Get();
        read.Unflatten(in);
        groove.Keep(read);
    }
    return 0;
}

int32_t PhraseDef::ReadNoteGenerator(PBuffer* in)
{
    const PString keptName = name;
    const PString keptCategory = category;
    const int32_t keptLength = length;
    const uint32_t keptFlags = flags;

    const bool dummyName = name.IsEmpty() || name.View() == kDummyName;
    // A definition stored without a note generator has no "ctrl" chunk here.
    if (!ControllerChunkFollows(in))
    {
        if (dummyName) name = PString(kDummyName.data(), static_cast<int>(kDummyName.size()));
        return 0;
    }

    PString storedName;
    chunk::PeekNameBehindHeader(in, storedName);
    if (dummyName || storedName.View() == kDummyName)
    {
        note_generator = MakeDummy();
    }
    else
    {
        const std::string current = CurrentName(storedName.View(), kGeneratorRenames);
        if (GeneratorLookup lookup = gGeneratorLookup.load(); lookup != nullptr)
            lookup(current.c_str(), this);
        if (!note_generator) note_generator = TemplateOrEmpty(TemplateKind::Generator, current);
    }

    name = dummyName ? PString(kDummyName.data(), static_cast<int>(kDummyName.size())) : keptName;
    category = keptCategory;
    length = keptLength;
    flags = keptFlags;

    if (note_generator->Unflatten(in) != 0) return -1;
    // Neither a generator nor its panel meets a stored value its control could not have set.
    note_generator->ConstrainGeneratorValues();
    return 0;
}

int32_t PhraseDef::ReadRhythmGenerator(PBuffer* in)
{
    PString storedName;
    chunk::PeekNameBehindHeader(in, storedName);
    const std::string current = CurrentName(storedName.View(), kRhythmRenames);
    // "Manual Editing" and the rhythm generators of the phrase library are all registered by name, matched
    // without regard to case.
    rhythm_generator = TemplateOrEmpty(TemplateKind::RhythmGenerator, current);
    if (rhythm_generator->Unflatten(in) != 0) return -1;

    if (storedName.View() == kSimpleIntervals && !rhythm_generator->IsMissing())
    {
        if (PhraseParameter* division = rhythm_generator->ParameterAt(0))
        {
            const float value = division->value;
            // Truncated toward zero; NaN counts as the first entry.
            const int index = value >= 0.0f ? static_cast<int>(std::min(value, 13.0f)) : 0;
            division->value = kSimpleIntervalsDivision[static_cast<size_t>(index)];
        }
    }
    rhythm_generator->ConstrainGeneratorValues();
    return 0;
}

int32_t PhraseDef::ReadPlainNotes(PBuffer* in)
{
    if (chunk::NextTagIs(in, chunk::kPhraseNoteList))
    {
        if (notes.Unflatten(*in) != 0) return -1;
    }
    else
    {
        // The older layout: a count of "PhNo" chunks.
        const int32_t count = chunk::ReadInt32(in);
        if (count < 0 || count > in->Remaining() / kMinEventChunkSize) return -1;
        for (int32_t i = 0; i < count; ++i)
        {
            PhraseNoteEvent event;
            if (event.Unflatten(in) != 0) return -1;
            notes.AddEvent(event);
        }
        notes.length = length;
    }
    if (notes.length == 0 && length > 0) notes.length = length;
    return 0;
}

void PhraseDef::ReadTrailer(PBuffer* in)
{
    if (in->AtEnd())
    {
        curves.reset();
        return;
    }
    const uint16_t present = chunk::ReadUInt16(in);
    if ((present & kCommentFollows) != 0) ReadText(in, comment);
    curves.reset();
    if ((present & kCurvesFollow) != 0)
    {
        curves = std::make_unique<MIDICCCurveList>();
        // A refused curve list keeps the curves read before it; the phrase itself is whole.
        curves->Unflatten(in);
    }
}
