/*
 * Tests the two process-wide lists of InstrumentManager: the loaded plug-in instances and the
 * available plug-ins. Instances are added, found by id and flattened into records that
 * UnflattenContext reads back; the available list is written, read and filled from two older
 * forms. Byte tables fix both layouts, and the damage tests patch those tables at fixed offsets,
 * so a change of layout has to be carried into the offsets too. As the lists outlive a test, the
 * fixtures empty what the tests put in.
 */
#include "library/InstrumentManager.h"

#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace instrument_manager_test
{

namespace
{

// A hosted instance whose state bytes and effect list are set directly by the test, so that the
// exact record is known beforehand.
class FakeInstance : public HostedInstance
{
public:
    // Appends the bare bytes without a length. The four-byte length in front of them in the record
    // is therefore written by FlattenContext.
    void SaveState(PBuffer* out) const override
    {
        out->AddBytes(state.data(), static_cast<int32_t>(state.size()));
    }
    // A null result means that there is no effect list at all, which is different from a list with
    // no items.
    const TObjectList<FXInformation*>* Effects() const override { return withEffects ? &effects : nullptr; }

    std::vector<uint8_t> state;
    TObjectList<FXInformation*> effects;
    bool withEffects = false;
};

// Entries added by a test are removed again: the registry is process-wide.
class InstrumentManagerTest : public ::testing::Test
{
protected:
    // gtest also runs this when an ASSERT has ended the test body early, so a failed test leaves
    // no entries for the next one.
    void TearDown() override
    {
        for (instrument_id id : fAdded)
            InstrumentManager::Get()->RemoveLoadedPlugin(id);
    }

    // Tests add their entries through this helper and not directly, because only the ids noted
    // here are removed in TearDown. The instance may be null.
    InstrumentManager::LoadedPluginInfo* Add(instrument_id id, const char* name, HostedInstance* instance)
    {
        fAdded.push_back(id);
        return InstrumentManager::Get()->AddLoadedPlugin(id, name, instance);
    }

    std::vector<instrument_id> fAdded;
};

// An instance record as the layout gives it: id 0x20001234 stored without its low byte, name "Synth", two
// state bytes and an effect list of effect 7 (enabled) and effect 9 (disabled).
const std::vector<uint8_t> kGoldenRecord = {
    'n',  'i',  'M',  'I',              // 'IMin'
    0x01,                               // version
    0x00, 0x12, 0x00, 0x20,             // instance id, low 8 bits cleared
    'S',  'y',  'n',  't',  'h',  0x00, // name
    0x02, 0x00, 0x00, 0x00, 'A',  'B',  // state
    0x01,                               // effects follow
    'u',  'Q',  'X',  'F',  0x01,       // 'FXQu', version
    0x02, 0x00, 0x00, 0x00,             // count
    0x07, 0x00, 0x00, 0x00, 0x01,       // effect 7, enabled
    0x09, 0x00, 0x00, 0x00, 0x00,       // effect 9, disabled
};

// Borrow gets just a pointer and a length, so pass a named vector that lives longer than the
// returned buffer, as the callers here do.
PBuffer Reading(const std::vector<uint8_t>& bytes)
{
    return PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace

TEST_F(InstrumentManagerTest, FlattenContextWritesTheInstanceRecordAndCountsAUse)
{
    FakeInstance instance;
    instance.state = {'A', 'B'};
    instance.withEffects = true;
    instance.effects.AddItem(new FXInformation{7, true});
    instance.effects.AddItem(new FXInformation{9, false});
    InstrumentManager::LoadedPluginInfo* entry = Add(0x20001234, "Synth", &instance);

    PBuffer out;
    // Any id that differs only in the low byte finds the entry.
    ASSERT_EQ(InstrumentManager::Get()->FlattenContext(0x200012FF, &out), 0);
    // The entry was added as 0x20001234 and asked for as 0x200012FF, but the record holds
    // 0x20001200: the low byte of neither id is written.
    EXPECT_EQ(WrittenBytes(out), kGoldenRecord);
    // Adding the entry counts as the first use and flattening it as the second.
    EXPECT_EQ(entry->useCount, 2);
}

// A null instance is still a valid entry: its record is complete, with an empty state and no
// effect list.
TEST_F(InstrumentManagerTest, FlattenContextWithoutAStateOrEffects)
{
    Add(0x30000100, "Bare", nullptr);
    PBuffer out;
    ASSERT_EQ(InstrumentManager::Get()->FlattenContext(0x30000100, &out), 0);
    // The five zeros after the end of the name are the four-byte state length 0 and the flag byte
    // 0, which says that no effect list follows.
    const std::vector<uint8_t> expected = {'n', 'i', 'M', 'I', 1, 0x00, 0x01, 0x00, 0x30, 'B',
                                           'a', 'r', 'e', 0,   0, 0,    0,    0,    0};
    EXPECT_EQ(WrittenBytes(out), expected);
}

// The entry is looked up before anything is written, so a failed call leaves the buffer empty and
// adds no partial record.
TEST_F(InstrumentManagerTest, FlattenContextOfAnUnknownInstanceWritesNothing)
{
    PBuffer out;
    EXPECT_EQ(InstrumentManager::Get()->FlattenContext(0x20005500, &out), -1);
    EXPECT_EQ(out.Length(), 0);
}

TEST_F(InstrumentManagerTest, UnflattenContextReadsTheWholeRecordAndRestoresNothing)
{
    PBuffer in = Reading(kGoldenRecord);
    // Starts at a value other than 0, so that the check below proves the call has set it. The
    // result is 0 even though the record holds 0x20001200.
    instrument_id id = 77;
    EXPECT_EQ(InstrumentManager::Get()->UnflattenContext(&id, &in), 0);
    EXPECT_EQ(id, 0u);
    // The effect list is read through as well, so data stored after the record can be read next
    // from the same buffer.
    EXPECT_TRUE(in.AtEnd());
}

// The header is checked piece by piece: a wrong tag stops after its 4 bytes, a wrong version after
// 4 + 1 = 5.
TEST_F(InstrumentManagerTest, UnflattenContextOfAnotherTagOrVersionStopsEarly)
{
    std::vector<uint8_t> wrongVersion = kGoldenRecord;
    // Index 4 is the version byte, right behind the four tag bytes.
    wrongVersion[4] = 2;
    std::vector<uint8_t> wrongTag = kGoldenRecord;
    wrongTag[0] = 'x';
    const struct
    {
        const char* label;
        std::vector<uint8_t> bytes;
        int32_t consumed;
    } cases[] = {{"wrong version", wrongVersion, 5}, {"wrong tag", wrongTag, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PBuffer in = Reading(c.bytes);
        instrument_id id = 5;
        EXPECT_EQ(InstrumentManager::Get()->UnflattenContext(&id, &in), -1);
        EXPECT_EQ(id, 0u);
        // For a buffer being read, Length is the number of bytes consumed so far.
        EXPECT_EQ(in.Length(), c.consumed);
    }
}

// Tries each proper prefix of the record, from no bytes to one byte short. All are refused, so no
// trailing part of the record is optional once its flag announces it.
TEST_F(InstrumentManagerTest, TruncatedRecordsAreRefusedWithinTheirBytes)
{
    for (size_t cut = 0; cut < kGoldenRecord.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> part(kGoldenRecord.begin(),
                                        kGoldenRecord.begin() + static_cast<long>(cut));
        PBuffer in = Reading(part);
        instrument_id id = 1;
        EXPECT_EQ(InstrumentManager::Get()->UnflattenContext(&id, &in), -1);
        EXPECT_EQ(id, 0u);
        // The read position must not pass the end of the bytes, wherever the cut falls.
        EXPECT_LE(in.Length(), in.Capacity());
    }
}

TEST_F(InstrumentManagerTest, HugeLengthsAndCountsAreRefused)
{
    // Tag, version, id and name take 4 + 1 + 4 + 6 = 15 bytes, so the state length is at index 15
    // to 18, low byte first. Changing the name in the table would move these offsets.
    std::vector<uint8_t> hugeState = kGoldenRecord;
    hugeState[15] = 0xFF;
    hugeState[18] = 0x7F; // 0x7F0000FF state bytes
    std::vector<uint8_t> negativeState = kGoldenRecord;
    // The length becomes 0x80000002, which is negative as a signed 32-bit number.
    negativeState[18] = 0x80;
    // Two state bytes, the flag, the list tag and its version follow the state length, which puts
    // the effect count at index 27 to 30, with 30 as its high byte.
    std::vector<uint8_t> hugeCount = kGoldenRecord;
    hugeCount[30] = 0x10; // 0x10000002 effects
    for (const auto& bytes : {hugeState, negativeState, hugeCount})
    {
        PBuffer in = Reading(bytes);
        instrument_id id = 1;
        EXPECT_EQ(InstrumentManager::Get()->UnflattenContext(&id, &in), -1);
        // Unlike a wrong tag, a refused length or count leaves the buffer at its end, so nothing
        // behind it can be taken for further data.
        EXPECT_TRUE(in.AtEnd());
    }
}

// Needs no fixture, as it works on local lists only. The id -3 shows that ids are signed: it is
// stored as FD FF FF FF.
TEST(EffectList, ReadsWhatWriteEffectListWrites)
{
    TObjectList<FXInformation*> list;
    list.AddItem(new FXInformation{-3, true});
    list.AddItem(new FXInformation{12, false});
    PBuffer out;
    WriteEffectList(list, &out);
    const std::vector<uint8_t> expected = {'u',  'Q',  'X',  'F', 1,  2, 0, 0, 0, 0xFD,
                                           0xFF, 0xFF, 0xFF, 1,   12, 0, 0, 0, 0};
    ASSERT_EQ(WrittenBytes(out), expected);

    // Starts with an item of its own. If reading appended to it, the count would be 3 and item 0
    // would have id 99.
    TObjectList<FXInformation*> read;
    read.AddItem(new FXInformation{99, true}); // emptied first
    PBuffer in = out.ReadingView();
    ASSERT_EQ(ReadEffectList(&read, &in), 0);
    ASSERT_EQ(read.CountItems(), 2);
    EXPECT_EQ(read.ItemAt(0)->id, -3);
    EXPECT_TRUE(read.ItemAt(0)->enabled);
    EXPECT_EQ(read.ItemAt(1)->id, 12);
    EXPECT_FALSE(read.ItemAt(1)->enabled);
}

// The registry drops the low byte when it searches, but the entry keeps its whole id, and a preset
// has to match that exactly.
TEST_F(InstrumentManagerTest, LookupsByIdCompareWithoutTheLowByteButPresetsCompareWholeIds)
{
    FakeInstance instrumentInstance, effectInstance;
    Add(0x20001234, "Type 2", &instrumentInstance);
    Add(0x10005600, "Type 1", &effectInstance);
    InstrumentManager* registry = InstrumentManager::Get();

    EXPECT_NE(registry->FindLoadedPlugin(0x200012AB), nullptr);
    // Differs from the added id in the second byte: 0x20001300 against 0x20001200 once the low
    // byte is dropped.
    EXPECT_EQ(registry->FindLoadedPlugin(0x20001334), nullptr);

    // The first row meets all conditions: the VST kind, the whole id and an id of type 2. Each
    // later row breaks just one of them and must give null.
    const struct
    {
        int32_t kind;
        instrument_id id;
        HostedInstance* expected;
    } cases[] = {
        {InstrumentKind::kVSTInstrument, 0x20001234, &instrumentInstance},
        {InstrumentKind::kVSTInstrument, 0x200012AB, nullptr}, // the preset compares the whole id
        {InstrumentKind::kVSTInstrument, 0x10005600, nullptr}, // type 1 is not an instrument instance
        {InstrumentKind::kVST3Instrument, 0x20001234, nullptr},
        {InstrumentKind::kMIDI, 0x20001234, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id << " kind " << c.kind);
        Instrument preset;
        preset.kind = c.kind;
        preset.pluginInstance = c.id;
        EXPECT_EQ(preset.GetLoadedPlugin(), c.expected);
    }

    // Counting a use goes by the registry's rule, so 0x200012FF raises the entry added as
    // 0x20001234 from 1 to 2.
    registry->AddInstanceUse(0x200012FF);
    EXPECT_EQ(registry->FindLoadedPlugin(0x20001234)->useCount, 2);
}

namespace
{
// The available list as the settings keep it: one VST2 instrument and one VST3 effect.
const std::vector<uint8_t> kGoldenAvailable = {
    'I',  'a',  'v',  'A',  0x01,              // 'AvaI', version
    0x02, 0x00, 0x00, 0x00,                    // count
    0x01, 0x00, 0x00, 0x00, 0x01,              // VST2, instrument
    'K',  0,    '/',  'K',  '.',  's', 'o', 0, // name, path
    'i',  0,    '1',  0,    '2',  '4', 0,      // info, version, SDK version
    0x04, 0x00, 0x00, 0x00, 0x00,              // VST3, effect
    'V',  0,    '/',  'V',  0,    0,   0,   0, // name, path, info, version, SDK version
};

// The available list is process-wide: each test starts and ends with it empty.
class AvailableList : public ::testing::Test
{
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Takes out the first entry until there is none. The loop ends only because RemoveAvailable,
    // given an entry's path, shortens the list. It is also called in the middle of a test to drop
    // entries added earlier.
    static void Clear()
    {
        InstrumentManager* manager = InstrumentManager::Get();
        InstrumentManager::AvailablePluginInfo info;
        while (manager->AvailableAt(0, &info))
            manager->RemoveAvailable(info.path.String());
    }
};

TEST_F(AvailableList, IsWrittenAndReadAsTheSettingsKeepIt)
{
    InstrumentManager* manager = InstrumentManager::Get();
    // The path comes before the name in this call, but the name comes first in the written bytes.
    manager->AddAvailable(available_kind::kVST2, true, "/K.so", "K", "i", "1", "24");
    manager->AddAvailable(available_kind::kVST3, false, "/V", "V", "", "", "");
    PBuffer written;
    manager->FlattenAvailable(&written);
    EXPECT_EQ(WrittenBytes(written), kGoldenAvailable);

    // Without this the entries added above would still be there, and the checks below could pass
    // without anything having been read.
    Clear();
    PBuffer in = Reading(kGoldenAvailable);
    EXPECT_EQ(manager->ReadAvailable(&in), 0);
    ASSERT_EQ(manager->CountAvailable(), 2);
    InstrumentManager::AvailablePluginInfo info;
    // FindAvailable accepts a path, as here, or a name, as with "K" below.
    ASSERT_TRUE(manager->FindAvailable("/V", &info));
    EXPECT_EQ(info.kind, available_kind::kVST3);
    EXPECT_FALSE(info.isInstrument);
    ASSERT_TRUE(manager->FindAvailable("K", &info));
    EXPECT_STREQ(info.sdkVersion.String(), "24");
}

TEST_F(AvailableList, DamagedRecordsKeepWhatTheyCanAndRefuseTheRest)
{
    InstrumentManager* manager = InstrumentManager::Get();
    manager->AddAvailable(available_kind::kVST2, true, "/kept.so", "kept", "", "", "");
    // Another tag or version leaves the list as it was.
    for (size_t at : {size_t{0}, size_t{4}})
    {
        std::vector<uint8_t> wrong = kGoldenAvailable;
        // Flips one bit: the tag's 'I' becomes 'i', and version 1 becomes 0x21.
        wrong[at] ^= 0x20;
        PBuffer in = Reading(wrong);
        EXPECT_EQ(manager->ReadAvailable(&in), -1);
        // The old entry survives, so tag and version have to be checked before the list is
        // emptied.
        EXPECT_TRUE(manager->FindAvailable("/kept.so"));
    }
    // Cut inside the second entry: the first is read, the rest refused.
    const std::vector<uint8_t> cut(kGoldenAvailable.begin(), kGoldenAvailable.end() - 5);
    // Without its last five bytes the second entry ends in 'V', 0, '/', so its path has no
    // terminator.
    PBuffer in = Reading(cut);
    EXPECT_EQ(manager->ReadAvailable(&in), -1);
    // Once the header is accepted the old list is replaced: "/kept.so" is gone and only "/K.so"
    // remains.
    EXPECT_EQ(manager->CountAvailable(), 1);
    EXPECT_TRUE(manager->FindAvailable("/K.so"));
    // A count far beyond the data reads what is there.
    std::vector<uint8_t> huge = kGoldenAvailable;
    // The count is at index 5 to 8, low byte first, and becomes 0x007F7F7F, over eight million
    // entries.
    huge[5] = huge[6] = huge[7] = 0x7F;
    PBuffer hugeIn = Reading(huge);
    // The call reports failure when the data runs out, yet both complete entries stay in the list.
    EXPECT_EQ(manager->ReadAvailable(&hugeIn), -1);
    EXPECT_EQ(manager->CountAvailable(), 2);
}

// Covers a tagged binary list of VST3 plug-ins and a message with parallel lists of VST2 plug-ins.
// Neither carries a kind for its entries, so each reader supplies it.
TEST_F(AvailableList, TheOlderFormsAddTheirEntries)
{
    InstrumentManager* manager = InstrumentManager::Get();
    PBuffer vst3;
    vst3.AddUInt32(InstrumentManager::kLegacyVST3Tag);
    vst3.AddUInt8(2);
    vst3.AddInt16(1);
    for (const char* text : {"Fx", "/fx.vst3", "", "1", "3.7"})
        vst3.AddString(text);
    // This byte follows the strings, whereas in the current layout the instrument flag stands
    // before them.
    vst3.AddUInt8(0);
    PBuffer in = vst3.ReadingView();
    EXPECT_EQ(manager->ReadLegacyVST3List(&in), 0);
    InstrumentManager::AvailablePluginInfo info;
    ASSERT_TRUE(manager->FindAvailable("/fx.vst3", &info));
    EXPECT_EQ(info.kind, available_kind::kVST3);
    EXPECT_FALSE(info.isInstrument);

    // Names are matched to paths by index, and the paths decide how many entries there are.
    // "/b.so" is the second path but there is no second name, so it gets the fallback texts and is
    // still added.
    PMessage list;
    list.AddString("path", "/a.so");
    list.AddString("name", "A");
    list.AddString("path", "/b.so");
    manager->ReadLegacyVSTList(list);
    ASSERT_TRUE(manager->FindAvailable("/b.so", &info));
    EXPECT_EQ(info.kind, available_kind::kVST2);
    EXPECT_TRUE(info.isInstrument);
    EXPECT_STREQ(info.name.String(), "<unnamed>");
    EXPECT_STREQ(info.info.String(), "<no info>");
    ASSERT_TRUE(manager->FindAvailable("A"));
}
} // namespace
} // namespace instrument_manager_test
