// Any bytes as a "PDef" chunk, on their own and behind a valid header. The reader must stay inside the bytes;
// a definition it accepted must give its generators' shown parameters values their controls can hold, write
// bytes that read back whole, and the written form must settle after one pass, also through a copy.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/Chunk.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// A slider first, then one control of each list kind and a hidden choice that keeps what it reads.
std::unique_ptr<PhraseController> MakeDefTemplate(const char* name)
{
    auto controller = std::make_unique<PhraseController>();
    controller->name = name;
    PhraseParameter& first = controller->AddParameter();
    first.key = "division";
    first.flags = PhraseParameter::kSingleValue;
    struct Shown
    {
        const char* key;
        int32_t kind;
        float max;
        const char* label;
        uint32_t flags;
    };
    const Shown shown[] = {
        {"box", parameter_kind::kCheckBox, 1, "Box", 0},
        {"menu", parameter_kind::kMenu, 5, "Menu|A|B|-|C", 0},
        {"row", parameter_kind::kToggles, 31, "Row|A|B|C", 0},
        {"hidden", parameter_kind::kChoices, 1, "Hidden", PhraseParameter::kHidden},
    };
    for (const Shown& one : shown)
    {
        PhraseParameter& parameter = controller->AddParameter();
        parameter.key = one.key;
        parameter.kind = one.kind;
        parameter.max = one.max;
        parameter.label = one.label;
        parameter.flags = one.flags;
    }
    return controller;
}

bool SameValue(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Whether every shown value and envelope point of a generator read with its template, its percussion rows'
// included, is one its control could have set.
bool HoldsOnlyControlValues(const PhraseController* controller)
{
    if (controller == nullptr || controller->IsMissing()) return true;
    for (const PhraseParameter& parameter : controller->parameters)
    {
        if ((parameter.flags & PhraseParameter::kHidden) != 0) continue;
        if (!SameValue(parameter.Constrain(parameter.value), parameter.value)) return false;
        if (!parameter.HasValueEnvelope()) continue;
        for (int point = 0; point < parameter.curve.CountPoints(); ++point)
        {
            const float value = parameter.curve.PointAt(point).value;
            if (parameter.ConstrainPoint(value) != value) return false;
        }
    }
    if (controller->percussion_tracks)
        for (const PhraseController::PercussionTrackInfo* row : *controller->percussion_tracks)
            if (!HoldsOnlyControlValues(row->controller.get())) return false;
    return true;
}

// One known generator and one known rhythm generator, so both the template and the kept-as-data paths run.
void Setup()
{
    static const bool done = []
    {
        controller_templates::Register(TemplateKind::Generator, "G", [] { return MakeDefTemplate("G"); });
        controller_templates::Register(TemplateKind::RhythmGenerator, "Simple Divisions",
                                       [] { return MakeDefTemplate("Simple Divisions"); });
        InstallPhraseDefCompanion();
        return true;
    }();
    (void)done;
}

void ReadAndRewriteDef(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    PhraseDef def;
    const int32_t result = def.Unflatten(&in);
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    if (result != 0) return;
    if (!HoldsOnlyControlValues(def.note_generator.get()) ||
        !HoldsOnlyControlValues(def.rhythm_generator.get()))
        std::abort();

    // What was read writes bytes that read back whole. One pass may still settle a value (stored notes of
    // length 0 take the phrase's length), so the written form is stable from the second pass on.
    PBuffer first;
    def.Flatten(&first);
    PBuffer firstIn = first.ReadingView();
    PhraseDef again;
    if (again.Unflatten(&firstIn) != 0) std::abort();
    if (!firstIn.AtEnd()) std::abort();
    PBuffer second;
    again.Flatten(&second);
    PBuffer secondIn = second.ReadingView();
    PhraseDef settled;
    if (settled.Unflatten(&secondIn) != 0 || !secondIn.AtEnd()) std::abort();
    PBuffer third;
    settled.Flatten(&third);
    if (fuzz_buffer::Bytes(second) != fuzz_buffer::Bytes(third)) std::abort();

    const PhraseDef copy(settled);
    PBuffer fourth;
    copy.Flatten(&fourth);
    if (fuzz_buffer::Bytes(third) != fuzz_buffer::Bytes(fourth)) std::abort();

    PBuffer header = third.ReadingView();
    PhraseDef listed;
    if (listed.ReadHeader(&header) != 0) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    Setup();
    ReadAndRewriteDef(data, size);

    PBuffer header;
    chunk::WriteHeader(&header, chunk::kPhraseDef, chunk::VersionWidth::Byte, PhraseDef::kChunkVersion);
    std::vector<uint8_t> tagged(static_cast<size_t>(header.Length()) + size);
    std::memcpy(tagged.data(), header.Data(), static_cast<size_t>(header.Length()));
    if (size > 0) std::memcpy(tagged.data() + header.Length(), data, size);
    ReadAndRewriteDef(tagged.data(), tagged.size());
    return 0;
}
