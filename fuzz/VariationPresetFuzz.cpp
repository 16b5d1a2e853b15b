// Any bytes as a variation preset read over the built-in variations. The reader must stay inside the bytes,
// leave the list alone when it refuses them, give every parameter a value its control can hold, and a chain
// it accepted must write and read back to the same bytes.
#include "fuzz/FuzzBuffer.h"

#include "framework/PBuffer.h"
#include "generate/variations/VariationDB.h"
#include "generate/variations/VariationPreset.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstanceCompanion.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
bool SamePresetValue(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Whether every value and envelope point is one that the parameter's control could have set.
bool HoldsOnlyControlValues(const PhraseController& controller)
{
    for (const PhraseParameter& parameter : controller.parameters)
    {
        if (!SamePresetValue(parameter.Constrain(parameter.value), parameter.value)) return false;
        if (!parameter.HasValueEnvelope()) continue;
        for (int point = 0; point < parameter.curve.CountPoints(); ++point)
        {
            const float value = parameter.curve.PointAt(point).value;
            if (parameter.ConstrainPoint(value) != value) return false;
        }
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The program reads presets with the phrase companions installed (its built-ins register them): a
    // variation's own phrase definition is read through them, on the way in and when read back.
    static const VariationDB library = []
    {
        InstallPhraseDefCompanion();
        InstallPhraseInstanceCompanion();
        return VariationDB(nullptr);
    }();
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    std::vector<std::unique_ptr<PhraseController>> loaded;
    const int32_t result = ReadVariationPreset(&in, library, &loaded);
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    if (result != 0)
    {
        if (!loaded.empty()) std::abort();
        return 0;
    }
    for (const std::unique_ptr<PhraseController>& controller : loaded)
        if (!HoldsOnlyControlValues(*controller)) std::abort();
    PBuffer first;
    WriteVariationPreset(&first, loaded);
    PBuffer again = first.ReadingView();
    std::vector<std::unique_ptr<PhraseController>> back;
    if (ReadVariationPreset(&again, library, &back) != 0 || back.size() != loaded.size()) std::abort();
    PBuffer second;
    WriteVariationPreset(&second, back);
    if (fuzz_buffer::Bytes(first) != fuzz_buffer::Bytes(second)) std::abort();
    return 0;
}
