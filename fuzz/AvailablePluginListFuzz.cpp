// Any bytes as the settings' list of scanned plug-ins ('AvaI') and as the older 'VST3' list: the readers
// stop within the bytes, and what they keep is written back and read again to the same list.
#include "fuzz/FuzzLibrary.h"

#include "framework/PBuffer.h"
#include "library/InstrumentManager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    InstrumentManager* manager = InstrumentManager::Get();
    fuzz_library::ClearAvailablePlugins(manager);
    PBuffer in = PBuffer::Borrow(data, static_cast<int32_t>(size));
    manager->ReadAvailable(&in);
    PBuffer older = PBuffer::Borrow(data, static_cast<int32_t>(size));
    manager->ReadLegacyVST3List(&older);

    PBuffer written;
    manager->FlattenAvailable(&written);
    const int32_t count = manager->CountAvailable();
    fuzz_library::ClearAvailablePlugins(manager);
    PBuffer again = written.ReadingView();
    if (manager->ReadAvailable(&again) != 0 || manager->CountAvailable() != count) std::abort();
    PBuffer rewritten;
    manager->FlattenAvailable(&rewritten);
    if (rewritten.Length() != written.Length() ||
        std::memcmp(rewritten.Data(), written.Data(), static_cast<size_t>(written.Length())) != 0)
        std::abort();
    fuzz_library::ClearAvailablePlugins(manager);
    return 0;
}
