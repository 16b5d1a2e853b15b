/*
 * Moves the list of available plug-ins between the settings message and the instrument manager.
 * Reading takes the current entry first, then feeds in each older list that is present and deletes
 * its entry, so a later read of the same settings finds only the current one. Storing flattens the
 * manager's list over the current entry.
 */
#include "standalone/hosting/AvailablePluginSettings.h"

#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "library/InstrumentManager.h"

namespace
{
constexpr const char* kAvailableKey = "AvInstr";
constexpr const char* kLegacyVST3Key = "vst3plugins";
constexpr const char* kLegacyVSTKey = "vstiplugins";

// A view of the raw entry's bytes; false when there is none or it is empty.
bool RawEntry(const PMessage& settings, const char* key, PBuffer* view)
{
    const void* data = nullptr;
    uint32_t size = 0;
    if (settings.FindData(key, &data, &size) != 0 || data == nullptr || size == 0) return false;
    *view = PBuffer::Borrow(data, static_cast<int32_t>(size));
    return true;
}
} // namespace

void ReadAvailablePlugins(PMessage& settings)
{
    InstrumentManager* manager = InstrumentManager::Get();
    PBuffer available;
    if (RawEntry(settings, kAvailableKey, &available)) manager->ReadAvailable(&available);
    PBuffer vst3;
    if (RawEntry(settings, kLegacyVST3Key, &vst3))
    {
        manager->ReadLegacyVST3List(&vst3);
        // Removed only after the manager has read it, because the buffer is a view of the bytes
        // this entry holds.
        settings.RemoveName(kLegacyVST3Key);
    }
    PMessage vst;
    if (settings.FindMessage(kLegacyVSTKey, &vst) == 0)
    {
        manager->ReadLegacyVSTList(vst);
        settings.RemoveName(kLegacyVSTKey);
    }
}

void StoreAvailablePlugins(PMessage& settings)
{
    PBuffer list;
    InstrumentManager::Get()->FlattenAvailable(&list);

    settings.ReplaceData(kAvailableKey, message_type::Raw, static_cast<uint32_t>(list.Length()), list.Data());
}
