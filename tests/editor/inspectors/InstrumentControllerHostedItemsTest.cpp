// The instrument selector's plug-in items through the hooks a hosting program installs: a loaded instance's
// item is marked by the instance number without its low byte and its pick is recorded, a new instance's pick
// is not, and an instance that fails is told under its own title while the default instrument takes over.
#include "editor/inspectors/UIInstrumentController.h"

#include "editor/MenuUsage.h"
#include "editor/inspectors/InstrumentMenus.h"
#include "framework/PMessage.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "platform/os/PlatformAlert.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace instrument_controller_hosted_items_test
{
namespace
{
constexpr int32_t kPlayingId = 0x30000105; // the instance as it plays: its low byte set
constexpr int32_t kListedId = 0x30000100;  // the same instance as the menu lists it

UIMenuItem* ItemLabelled(const UIPopUp& menu, const std::string& label)
{
    for (UIMenuItem* item : menu.Items())
        if (label == item->Label().String()) return item;
    return nullptr;
}

class InstrumentControllerHostedItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        std::filesystem::create_directories(scratch / "Instruments");
        instruments = std::make_unique<InstrumentDB>((scratch / "Instruments").c_str());
        MenuUsage::Process().Clear();
        SetHostedInstrumentSections(
            [](UIPopUp* menu)
            {
                PMessage loaded(instrument_menu_code::kInstance3);
                loaded.AddInt32("id", kListedId);
                menu->AddItem(new UIMenuItem("Synth Instance 1", &loaded, 0, 0));
                PMessage fresh(instrument_menu_code::kNewInstance3);
                fresh.AddString("dllname", "/plugins/Synth.vst3");
                menu->AddItem(new UIMenuItem("Synth", &fresh, 0, 0));
            });
        UIInstrumentController::hosting_hooks hooks;
        hooks.apply =
            [this](Instrument& target, int64_t role, const PMessage& item, PString* error, PString* useName)
        {
            applied.push_back(item.what);
            roles.push_back(role);
            if (item.what == instrument_menu_code::kNewInstance3)
            {
                error->SetTo("The plug-in crashed.");
                return false;
            }
            // Plays on the listed instance, under the library's host record (the selector marks by record).
            target.CopyFrom(instruments->DefaultTrackPreset());
            target.kind = InstrumentKind::kVST3Instrument;
            target.pluginInstance = kPlayingId;
            useName->SetTo("Synth");
            return true;
        };
        UIInstrumentController::SetHostingHooks(std::move(hooks));
        vq::os::SetAlertHandler([this](vq::os::AlertKind, std::string_view caption, std::string_view text)
                                { alerts.push_back(std::string(caption) + ": " + std::string(text)); });
        controller = std::make_unique<UIInstrumentController>("", "Instrument:", 3, -61435, nullptr);
        controller->instrument = &target;
        controller->borrowed = true;
        controller->onChange = [this](UIInstrumentController*) { ++changes; };
    }
    void TearDown() override
    {
        controller.reset();
        UIInstrumentController::SetHostingHooks({});
        SetHostedInstrumentSections({});
        vq::os::SetAlertHandler(nullptr);
        MenuUsage::Process().Clear();
        instruments.reset();
    }
    UIPopUp& Groups() { return *controller->instrumentMenu->GetPopUp(); }

    ScratchFolder scratch;
    std::unique_ptr<InstrumentDB> instruments;
    Instrument target;
    std::unique_ptr<UIInstrumentController> controller;
    std::vector<uint32_t> applied;
    std::vector<int64_t> roles;
    std::vector<std::string> alerts;
    int changes = 0;
};

TEST_F(InstrumentControllerHostedItemsTest, ALoadedInstanceIsMarkedAndItsPickRecorded)
{
    ASSERT_EQ(Groups().ItemAt(0)->Label(), PString("Synth Instance 1")) << "ahead of every other section";
    controller->InstrumentChosen(ItemLabelled(Groups(), "Synth Instance 1"));
    EXPECT_EQ(applied, std::vector<uint32_t>{instrument_menu_code::kInstance3});
    EXPECT_EQ(roles, std::vector<int64_t>{-61435});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(ItemLabelled(Groups(), "Synth Instance 1")->IsMarked())
        << "the low byte is no part of the id";
    EXPECT_FALSE(ItemLabelled(Groups(), "Synth")->IsMarked()) << "a new instance's item is never marked";
    EXPECT_EQ(std::string(controller->instrumentMenu->Label().String()), "Synth Instance 1");
    ASSERT_NE(MenuUsage::Process().Items(InstrumentKind::kVST3Instrument), nullptr);
    ASSERT_EQ(MenuUsage::Process().Items(InstrumentKind::kVST3Instrument)->size(), 1u);
    EXPECT_EQ(MenuUsage::Process().Items(InstrumentKind::kVST3Instrument)->at(0).name, PString("Synth"));
    EXPECT_TRUE(alerts.empty());
    // A VST3 instrument has no Edit and Save here: only a loaded VST2 plug-in has.
    EXPECT_TRUE(controller->editHidden);
}

TEST_F(InstrumentControllerHostedItemsTest, ANewInstanceThatFailsIsToldAndTheDefaultPlays)
{
    controller->InstrumentChosen(ItemLabelled(Groups(), "Synth"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "VST3 plug-in could not be loaded: The plug-in crashed.");
    EXPECT_EQ(target.record, instruments->DefaultTrackPreset()->record);
    EXPECT_EQ(target.pluginInstance, 0u);
    EXPECT_EQ(changes, 1) << "the owner hears of the fallback";
    EXPECT_FALSE(MenuUsage::Process().HasItems(InstrumentKind::kVST3Instrument));
}
} // namespace
} // namespace instrument_controller_hosted_items_test
