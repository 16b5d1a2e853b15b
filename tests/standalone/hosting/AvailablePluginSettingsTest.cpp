// The scanned plug-ins survive a restart in the settings, and the older lists are taken over once.
#include "standalone/hosting/AvailablePluginSettings.h"

#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "library/InstrumentManager.h"

#include <gtest/gtest.h>

namespace
{
void ClearAvailable()
{
    InstrumentManager::AvailablePluginInfo info;
    while (InstrumentManager::Get()->AvailableAt(0, &info))
        InstrumentManager::Get()->RemoveAvailable(info.path.String());
}

TEST(AvailablePluginSettings, TheListComesBackAndTheOlderListsAreTakenOverOnce)
{
    ClearAvailable();
    InstrumentManager* manager = InstrumentManager::Get();
    manager->AddAvailable(available_kind::kVST2, true, "/usr/lib/vst/Kars-vst.so", "Kars",
                          "DISTRHO  (1 preset)", "4096", "2400");
    PMessage settings;
    StoreAvailablePlugins(settings);
    StoreAvailablePlugins(settings); // replaced, not added twice
    ClearAvailable();

    PBuffer older;
    older.AddUInt32(InstrumentManager::kLegacyVST3Tag);
    older.AddUInt8(1);
    older.AddInt16(1);
    for (const char* text : {"Old", "/old.vst3", "", "1", "3.6"})
        older.AddString(text);
    settings.AddData("vst3plugins", message_type::Raw, static_cast<uint32_t>(older.Length()), older.Data());
    PMessage vstList;
    vstList.AddString("path", "/older.so");
    settings.AddMessage("vstiplugins", vstList);

    ReadAvailablePlugins(settings);
    EXPECT_EQ(manager->CountAvailable(), 3);
    InstrumentManager::AvailablePluginInfo info;
    ASSERT_TRUE(manager->FindAvailable("Kars", &info));
    EXPECT_STREQ(info.info.String(), "DISTRHO  (1 preset)");
    ASSERT_TRUE(manager->FindAvailable("/old.vst3", &info));
    EXPECT_TRUE(info.isInstrument) << "version 1 lists only instruments";
    EXPECT_TRUE(manager->FindAvailable("/older.so"));
    const void* data = nullptr;
    uint32_t size = 0;
    EXPECT_NE(settings.FindData("vst3plugins", &data, &size), 0);
    PMessage gone;
    EXPECT_NE(settings.FindMessage("vstiplugins", &gone), 0);
    ClearAvailable();
}
} // namespace
