#include "generate/variations/VariationPreset.h"

#include "framework/PBuffer.h"
#include "generate/variations/VariationDB.h"
#include "model/controller/PhraseController.h"

#include <cstddef>
#include <cstdint>

namespace
{
constexpr size_t kFillerSize = 64;

void WritePresetHeader(PBuffer* out, int32_t count)
{
    out->AddUInt32(variation_preset::kTag);
    out->AddUInt8(variation_preset::kVersion);
    out->AddInt32(count);
}
} // namespace

void WriteVariationPreset(PBuffer* out, const std::vector<PhraseController*>& chain)
{
    if (out == nullptr) return;
    int32_t count = 0;
    for (const PhraseController* controller : chain)
        if (controller != nullptr) ++count;
    WritePresetHeader(out, count);
    for (const PhraseController* controller : chain)
        if (controller != nullptr) controller->Flatten(out);
}

void WriteVariationPreset(PBuffer* out, const std::vector<std::unique_ptr<PhraseController>>& chain)
{
    std::vector<PhraseController*> plain;
    plain.reserve(chain.size());
    for (const std::unique_ptr<PhraseController>& controller : chain)
        plain.push_back(controller.get());
    WriteVariationPreset(out, plain);
}

int32_t ReadVariationPreset(PBuffer* in, const VariationDB& library,
                            std::vector<std::unique_ptr<PhraseController>>* out)
{
    if (in == nullptr || out == nullptr || in->AtEnd()) return -1;
    uint32_t tag = 0;
    uint8_t version = 0;
    if (in->Remaining() < variation_preset::kHeaderSize || !in->ReadUInt32(&tag) ||
        tag != variation_preset::kTag || !in->ReadUInt8(&version) || version != variation_preset::kVersion)
        return -1;
    if (in->AtEnd()) return 0;
    int32_t count = 0;
    if (in->Remaining() < 4 || !in->ReadInt32(&count) || count < 0) return -1;
    // Every controller needs at least its tag and version: a count beyond that is damage, not a chain.
    if (count > in->Remaining() / PhraseController::kMinChunkSize) return -1;
    // The chunks carry no sizes, and a read past the end gives zeros that could pass for data: the
    // controllers are read from a copy followed by filler, so one that runs past the real end is seen.
    const int32_t available = in->Remaining();
    std::vector<uint8_t> padded(in->Data() + in->Length(), in->Data() + in->Length() + available);
    padded.resize(padded.size() + kFillerSize, 0xFF);
    PBuffer view = PBuffer::Borrow(padded.data(), static_cast<int32_t>(padded.size()));
    view.SetLength(0);
    std::vector<std::unique_ptr<PhraseController>> loaded;
    loaded.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // The stored name first: a controller without a template takes it from the chunk.
        const int32_t start = view.Length();
        PhraseController probe;
        if (probe.Unflatten(&view) != 0 || view.Length() > available || probe.name.IsEmpty()) return -1;
        std::unique_ptr<PhraseController> controller = library.FindVariation(probe.name.String());
        if (controller == nullptr) return -1;
        view.SetLength(start);
        if (controller->Unflatten(&view) != 0 || view.Length() > available) return -1;
        controller->ConstrainValues();
        loaded.push_back(std::move(controller));
    }
    in->SetLength(in->Length() + view.Length());
    for (std::unique_ptr<PhraseController>& controller : loaded)
        out->push_back(std::move(controller));
    return 0;
}
