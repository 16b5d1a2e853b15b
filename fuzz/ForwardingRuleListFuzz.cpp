// Any bytes as a note forwarding preset's rule list. The reader must stay inside the bytes, and a list it
// accepted must write and read back to the same bytes.
#include "framework/PBuffer.h"
#include "model/song/ForwardingRuleList.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    TArray<ForwardingRule> rules;
    const int32_t result = ReadForwardingRuleList(&in, &rules);
    if (in.Length() > static_cast<int32_t>(size)) std::abort();
    if (result != 0) return 0;
    // Nothing is kept that the bytes do not hold: every rule kept was read whole.
    if (static_cast<size_t>(rules.CountItems()) * (ForwardingRule::kChunkSize - 1) > size) std::abort();

    PBuffer first;
    WriteForwardingRuleList(&first, rules);
    PBuffer again = first.ReadingView();
    TArray<ForwardingRule> back;
    if (ReadForwardingRuleList(&again, &back) != 0 || back.CountItems() != rules.CountItems()) std::abort();
    PBuffer second;
    WriteForwardingRuleList(&second, back);
    if (second.Length() != first.Length() ||
        std::vector<uint8_t>(first.Data(), first.Data() + first.Length()) !=
            std::vector<uint8_t>(second.Data(), second.Data() + second.Length()))
        std::abort();
    return 0;
}
