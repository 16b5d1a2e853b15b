#include "model/curves/MIDICCCurvePreset.h"

#include "framework/PBuffer.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace
{

MIDICCCurvePreset* NewBend(float end)
{
    auto* preset = new MIDICCCurvePreset;
    preset->rangeLow = preset->workingLow = -1.0f;
    preset->rangeHigh = preset->workingHigh = 1.0f;
    preset->curve.SetController(midicc::kPitchBend);
    preset->curve.SetChannel(16);
    preset->curve.AddPoint(0, 0.5f, 2.5f, 0);
    preset->curve.AddPoint(64, 0.625f, 0.4f, 3);
    preset->curve.AddPoint(253, end, 1.0f, 6);
    return preset;
}

std::string PresetBytes(const PBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.Data()), static_cast<size_t>(buffer.Length()));
}

std::string LittleEndian(float value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    return std::string(bytes, 4);
}

} // namespace

TEST(MIDICCCurvePreset, ChunkKeepsEverythingAndStartsAsTheFormatSays)
{
    std::unique_ptr<MIDICCCurvePreset> preset(NewBend(1.0f));
    preset->name.SetTo("Bend up");
    preset->group.SetTo("Pitch Bend");
    preset->tags.SetTo("creationdate=2026-12-17; ");
    PBuffer out;
    preset->Flatten(&out);

    const std::string head = std::string("pccc\x01", 5) + std::string("Bend up\0Pitch Bend\0", 19) +
                             std::string("creationdate=2026-12-17; \0", 26) + LittleEndian(-1.0f) +
                             LittleEndian(1.0f);
    EXPECT_EQ(PresetBytes(out).substr(0, head.size()), head);

    PBuffer in = out.ReadingView();
    MIDICCCurvePreset read;
    ASSERT_EQ(read.Unflatten(&in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.name, "Bend up");
    EXPECT_EQ(read.group, "Pitch Bend");
    EXPECT_EQ(read.tags, preset->tags);
    EXPECT_EQ(read.rangeLow, -1.0f);
    EXPECT_EQ(read.workingLow, -1.0f);
    EXPECT_EQ(read.workingHigh, 1.0f);
    EXPECT_EQ(read.curve.Controller(), midicc::kPitchBend);
    EXPECT_EQ(read.curve.Channel(), 16);
    ASSERT_EQ(read.curve.CountPoints(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const MIDICCPoint& a = preset->curve.PointAt(i);
        const MIDICCPoint& b = read.curve.PointAt(i);
        EXPECT_EQ(b.tick, a.tick);
        EXPECT_EQ(b.value, a.value);
        EXPECT_EQ(b.tension, a.tension);
        EXPECT_EQ(b.shape, a.shape);
        EXPECT_EQ(b.savedTick, a.tick);
        EXPECT_EQ(b.savedValue, a.value);
    }
}

TEST(MIDICCCurvePreset, UnreadableChunksAreSkipped)
{
    std::unique_ptr<MIDICCCurvePreset> preset(NewBend(1.0f));
    PBuffer good;
    preset->Flatten(&good);
    const std::string bytes = PresetBytes(good);

    const struct
    {
        const char* what;
        std::string data;
    } kCases[] = {
        {"empty", ""},
        {"wrong tag", "cccp" + bytes.substr(4)},
        {"only the tag", bytes.substr(0, 4)},
        {"version 2", bytes.substr(0, 4) + '\x02' + bytes.substr(5)},
        {"curve cut off", bytes.substr(0, bytes.size() - 12)},
    };
    for (const auto& c : kCases)
    {
        PBuffer in = PBuffer::Borrow(c.data.data(), static_cast<int32_t>(c.data.size()));
        MIDICCCurvePreset read;
        EXPECT_EQ(read.Unflatten(&in), record_result::kSkip) << c.what;
    }
}

class MIDICCCurvePresetDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fScratch.Ok());
        fFolder = fScratch / "CCEnvelopePresets";
        std::filesystem::create_directories(fFolder);
    }

    ScratchFolder fScratch;
    std::string fFolder;
};

TEST_F(MIDICCCurvePresetDBTest, StoredPresetsGetAFileInTheirGroupFolder)
{
    {
        MIDICCCurvePresetDB db(fFolder.c_str());
        EXPECT_EQ(GetMIDICCCurvePresetDB(), &db);
        ASSERT_GE(db.AddPreset(NewBend(0.9f), "Pitch Bend", "Bend up"), 0);
        ASSERT_GE(db.AddPreset(NewBend(1.0f), "Pitch Bend", "Bend up"), 0);
        ASSERT_GE(db.AddPreset(NewBend(0.2f), "Swells", "Bend up"), 0);
        EXPECT_EQ(db.CountRecords(), 2) << "the second store replaced the first";
    }
    EXPECT_EQ(GetMIDICCCurvePresetDB(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(fFolder + "/Pitch Bend/Bend up.vqCC"));
    EXPECT_TRUE(std::filesystem::exists(fFolder + "/Swells/Bend up.vqCC"));
    EXPECT_EQ(UnpackedContent(fFolder + "/Pitch Bend/Bend up.vqCC").substr(0, 8), std::string("VQBNpccc"));

    MIDICCCurvePresetDB db(fFolder.c_str());
    ASSERT_EQ(db.CountRecords(), 2);
    DatabaseRecord* bend = db.FindRecord("Bend up", "Pitch Bend");
    ASSERT_NE(bend, nullptr);
    EXPECT_STREQ(db.GetRecordGroup(bend), "Pitch Bend");
    const MIDICCCurvePreset* preset = MIDICCCurvePresetDB::PresetOf(bend);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->curve.PointAt(2).value, 1.0f) << "the replacing preset is the one on disk";
    EXPECT_EQ(preset->workingLow, -1.0f);
    EXPECT_FALSE(bend->tags->Get("creationdate").IsEmpty());

    db.RemovePreset("Bend up");
    EXPECT_EQ(db.FindRecord("Bend up", "Pitch Bend"), nullptr);
    EXPECT_NE(db.FindRecord("Bend up", "Swells"), nullptr) << "only the pitch-bend group is searched";
    EXPECT_FALSE(std::filesystem::exists(fFolder + "/Pitch Bend/Bend up.vqCC"));
    db.RemovePreset("Bend up");
    EXPECT_EQ(db.CountRecords(), 1);
}

TEST_F(MIDICCCurvePresetDBTest, BrokenFilesGiveNoRecord)
{
    {
        MIDICCCurvePresetDB db(fFolder.c_str());
        ASSERT_GE(db.AddPreset(NewBend(1.0f), "", "Whole"), 0);
    }
    const std::string whole = fFolder + "/Whole.vqCC";
    PBuffer file;
    ASSERT_EQ(file.ReadFile(whole.c_str()), 0);
    PBuffer unpacked;
    ASSERT_EQ(unpacked.Decompress(file), 0);
    const std::string raw(reinterpret_cast<const char*>(unpacked.Data()),
                          static_cast<size_t>(unpacked.Capacity()));
    WriteTextFile(fFolder + "/Cut.vqCC", raw.substr(0, raw.size() - 9));
    WriteTextFile(fFolder + "/Version.vqCC", raw.substr(0, 8) + '\x02' + raw.substr(9));
    WriteTextFile(fFolder + "/Packed.vqCC", std::string(reinterpret_cast<const char*>(file.Data()), 20));
    WriteTextFile(fFolder + "/Text.vqCC", "name=\"Not binary\";\r\n");
    WriteTextFile(fFolder + "/Empty.vqCC", "");

    MIDICCCurvePresetDB db(fFolder.c_str());
    ASSERT_NE(db.FindRecord("Whole"), nullptr);
    for (const DatabaseRecord* record : db.Records())
    {
        if (record->name != "Whole" && record->name != "Text")
            ADD_FAILURE() << "a broken file gave the record " << record->name.String();
    }
    // A text file is a record without a preset: the loader's pitch-bend check looks for exactly that.
    const DatabaseRecord* text = db.FindRecord("Text");
    EXPECT_TRUE(text == nullptr || MIDICCCurvePresetDB::PresetOf(text) == nullptr);
    EXPECT_GE(db.LoadReport().size(), 4u);
}

TEST_F(MIDICCCurvePresetDBTest, ASavedSelectionBecomesAPresetFromItsFirstPoint)
{
    MIDICCCurve curve(midicc::kPitchBend);
    curve.SetChannel(3);
    curve.AddPoint(0, 0.1f, 1.0f, 0);
    curve.AddPoint(480, 0.5f, 2.0f, 1);
    curve.AddPoint(720, 0.75f, 1.0f, 0);
    curve.AddPoint(960, 0.9f, 1.0f, 0);

    EXPECT_FALSE(curve.SaveSelectionAsPreset("Rise", "Swells", -1.0f, 1.0f)) << "no library";
    MIDICCCurvePresetDB db(fFolder.c_str());
    EXPECT_FALSE(curve.SaveSelectionAsPreset("Rise", "Swells", -1.0f, 1.0f)) << "nothing selected";
    EXPECT_EQ(db.CountRecords(), 0);

    curve.SelectIndexRange(1, 2);
    ASSERT_TRUE(curve.SaveSelectionAsPreset("Rise", "Swells", -1.0f, 1.0f));
    EXPECT_TRUE(std::filesystem::exists(fFolder + "/Swells/Rise.vqCC"));

    MIDICCCurvePresetDB reread(fFolder.c_str());
    const MIDICCCurvePreset* preset = MIDICCCurvePresetDB::PresetOf(reread.FindRecord("Rise", "Swells"));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->rangeLow, -1.0f);
    EXPECT_EQ(preset->rangeHigh, 1.0f);
    EXPECT_EQ(preset->curve.Controller(), midicc::kPitchBend);
    EXPECT_EQ(preset->curve.Channel(), 3);
    ASSERT_EQ(preset->curve.CountPoints(), 2);
    EXPECT_EQ(preset->curve.PointAt(0).tick, 0);
    EXPECT_EQ(preset->curve.PointAt(0).value, 0.5f);
    EXPECT_EQ(preset->curve.PointAt(0).tension, 2.0f);
    EXPECT_EQ(preset->curve.PointAt(1).tick, 240);
    EXPECT_EQ(preset->curve.PointAt(1).savedValue, 0.75f);
}
