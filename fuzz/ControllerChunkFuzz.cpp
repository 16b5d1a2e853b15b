// Any bytes as a stored phrase controller. The reader must stay inside the bytes, and a controller it
// accepted must write and read back to the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// A variation and a percussion-row generator with the parameter kinds whose stored forms differ, so that
// template matching is reached as well as the path of unknown names.
std::unique_ptr<PhraseController> MakeControllerTemplate(const char* name)
{
    auto controller = std::make_unique<PhraseController>();
    controller->name = name;
    const int32_t kinds[] = {parameter_kind::kSlider, parameter_kind::kMenu, parameter_kind::kRhythmDrop,
                             parameter_kind::kNoteSelection};
    const char* keys[] = {"amount", "division", "pattern", "lastnote"};
    for (int i = 0; i < 4; ++i)
    {
        PhraseParameter& parameter = controller->AddParameter();
        parameter.key = keys[i];
        parameter.kind = kinds[i];
        parameter.envelope_flags = static_cast<uint32_t>(i & 3);
    }
    // The current coding of "lastnote" marks itself with value3 2; stored 0 means the older coding.
    controller->parameters[3].value3 = 2.0f;
    controller->flags = PhraseControllerFlags::kStoresBlock;
    return controller;
}

void RegisterTemplates()
{
    controller_templates::Register(TemplateKind::Variation, "Probabilistic Rhythm",
                                   [] { return MakeControllerTemplate("Probabilistic Rhythm"); });
    controller_templates::Register(TemplateKind::RhythmGenerator, "Simple Divisions",
                                   [] { return MakeControllerTemplate("Simple Divisions"); });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterTemplates(), true);
    (void)registered;

    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    int32_t result = -1;
    std::unique_ptr<PhraseController> controller =
        controller_templates::Read(TemplateKind::Variation, &in, &result);
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    if (controller == nullptr) return 0;

    PBuffer first;
    controller->Flatten(&first);
    PBuffer again = first.ReadingView();
    std::unique_ptr<PhraseController> back =
        controller_templates::Read(TemplateKind::Variation, &again, &result);
    if (back == nullptr || again.Length() != first.Length()) std::abort();
    PBuffer second;
    back->Flatten(&second);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
    return 0;
}
