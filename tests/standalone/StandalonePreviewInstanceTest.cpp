// A preview slot on a hosted plug-in, across the running program's start and end: the settings name the
// slot's preset of our test instrument and keep its state; the start gives the slot an instance with that
// state, and the end writes the instance's state back.
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "library/InstrumentManager.h"
#include "model/song/Track.h"
#include "standalone/StandaloneApp.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST3InstrumentFile.h"

#include "tests/standalone/StandaloneRunFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace standalone_preview_instance_test
{

namespace
{
using namespace standalone_run;
namespace fs = std::filesystem;

// Builds a state for the test synth: a tag and value for the component, then a tag and value for
// the controller. The bytes are copied into the returned vector, since the buffer ends with the
// function.
std::vector<uint8_t> SynthState(int32_t component, int32_t controller)
{
    PBuffer out;
    out.AddInt32(0x54535954); // 'TSYT'
    out.AddInt32(component);
    out.AddInt32(0x54535945); // 'TSYE'
    out.AddInt32(controller);
    return {out.Data(), out.Data() + out.Length()};
}

// Copies the bytes stored under the key. A missing key gives an empty vector, which equals none of
// the states used here, so the comparison fails cleanly.
std::vector<uint8_t> StoredState(const PMessage& settings, const char* key)
{
    const void* data = nullptr;
    uint32_t size = 0;
    if (settings.FindData(key, &data, &size) != 0 || data == nullptr) return {};
    return {static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size};
}

// Runs in three steps that share one data folder: a first application writes the settings, the
// real program starts and ends on them, and a last application reads back what was left on disk.
TEST_F(StandaloneRun, APreviewSlotOnAHostedPluginStartsWithItsKeptStateAndKeepsItsLast)
{
    const std::string bundle = VQ_TEST_SYNTH_BUNDLE;
    const std::string data = scratch / "root/VelquorV6";
    fs::create_directories(data + "/Instruments");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // well before the program looks for it.
    std::ofstream(data + "/Instruments/VQ Test Synth.vst3.vqINST", std::ios::binary)
        << FormatVST3InstrumentFile(bundle, true);
    // All four numbers differ, so swapped halves or a state that never changed can't pass for the
    // right one.
    const std::vector<uint8_t> kept = SynthState(61, 62);
    const std::vector<uint8_t> changed = SynthState(71, 72);
    {
        // Confined to this block, so that it is gone before the program under test creates its own
        // application.
        PApplication writer("", false);
        writer.SetDataFolder(data.c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        // The list of available instruments is one raw block without field names. The order and
        // width of each value are its format, so an added or reordered line would shift everything
        // read after it.
        PBuffer available;
        available.AddUInt32(InstrumentManager::kAvailableTag);
        available.AddUInt8(1);
        available.AddInt32(1);
        available.AddInt32(4); // VST3
        available.AddUInt8(1); // an instrument
        for (const char* text : {"VQ Test Synth", bundle.c_str(), "", "1", "1"})
            available.AddString(text);
        writer.Settings().ReplaceData("AvInstr", message_type::Raw, static_cast<uint32_t>(available.Length()),
                                      available.Data());
        // The same name as the instrument file written above, without its ".vqINST" ending. The
        // slot finds its preset through this match.
        writer.Settings().SetString("chordpreviewgroup", "VQ Test Synth.vst3");
        writer.Settings().SetString("chordpreviewinstrument", "Default");
        writer.Settings().ReplaceData("chordpreviewstate", message_type::Raw,
                                      static_cast<uint32_t>(kept.size()), kept.data());
        // The program reads these settings from disk, so going on after a failed save would test
        // nothing.
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }

    uint32_t instance = 0;
    int32_t kind = -1;
    std::vector<uint8_t> started;
    RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            OnWindowThread(editor,
                           [&]
                           {
                               const Track* chord = editor->Previews().GetPreviewTrack(PreviewRole::Chord);
                               // Without a preview track the kind stays -1 and the instance 0,
                               // which the checks after the run report.
                               if (chord == nullptr) return;
                               kind = chord->instrument.kind;
                               instance = chord->instrument.pluginInstance;
                           });
            // Read before the new state is set below. The other way round it would return the
            // changed bytes and say nothing about the start.
            started = HostedInstruments::Get()->GetInstanceState(instance);
            // The user changes the instrument's sound before quitting.
            HostedInstruments::Get()->SetInstanceState(instance, changed.data(),
                                                       static_cast<int32_t>(changed.size()));
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(kind, 4);
    // Fatal, because the remaining checks all rest on a slot that really got an instance.
    ASSERT_NE(instance, 0u);
    // Masks out the preview bit and expects it to be set, which marks the instance as a preview
    // slot's own.
    EXPECT_EQ(instance & HostedInstruments::kPreviewBit, HostedInstruments::kPreviewBit);
    EXPECT_EQ(started, kept);

    // A new application loads the file again, so the checks see what the program wrote at its end
    // and not values left in memory.
    PApplication reader("", false);
    reader.SetDataFolder(data.c_str());
    reader.LoadSettings(reader.DefaultSettingsPath().String());
    // The snapshot is a temporary that lasts until the end of this statement. That is enough,
    // because StoredState returns a copy.
    EXPECT_EQ(StoredState(reader.Settings().Snapshot(), "chordpreviewstate"), changed);
    const PString group = reader.Settings().GetString("chordpreviewgroup", 0);
    EXPECT_STREQ(group.String(), "VQ Test Synth.vst3");

    EXPECT_EQ(HostedInstruments::Get()->GetReferenceCount(instance), 0) << "released at the end";
    // The list of available instruments is shared by the whole process, so the entry is removed
    // before other tests run.
    InstrumentManager::Get()->RemoveAvailable(bundle.c_str());
}
} // namespace
} // namespace standalone_preview_instance_test
