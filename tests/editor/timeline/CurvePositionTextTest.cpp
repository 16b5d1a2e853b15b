// The curve editor's position texts follow the timeline's primary format on the editor's song.
#include "editor/timeline/CurvePositionText.h"
#include "editor/TESKEditor.h"
#include "editor/timeline/ActiveTimelineSettings.h"
#include "editor/timeline/TimeFormat.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
struct CurvePositions : ::testing::Test
{
    TimelineSettings settings;
    // The settings are registered by address, so a test switches format just by assigning
    // settings.primaryFormat. TearDown clears the pointer before the fixture and its settings go
    // away.
    void SetUp() override { SetActiveTimelineSettings(&settings); }
    void TearDown() override { SetActiveTimelineSettings(nullptr); }
    static int32_t Parsed(const char* text)
    {
        // A refused text comes back as -1, which no expected position here uses.
        int32_t tick = -1;
        return CurvePositionText::Parse(text, &tick) ? tick : -1;
    }
};

TEST_F(CurvePositions, FormatAndParseInThePrimaryFormat)
{
    struct row
    {
        const char* what;
        int format;
        int32_t tick;
        const char* text;
    };
    // Bars and beats count from 1, ticks from 0, with 256 ticks to a beat and four beats to a bar:
    // 1290 = 1024 + 256 + 10 gives 2.2.010. The hundredths row stays on a beat because 10 ticks
    // are 3.9 hundredths, which two digits can't carry back exactly.
    const row rows[] = {{"bars.beats.ticks", time_format::kBarsBeatsTicks, 1290, "2.2.010"},
                        {"bars.beats.hundredths", time_format::kBarsBeatsHundredths, 1280, "2.2.00"},
                        {"beats.ticks", time_format::kBeatsTicks, 1290, "6.010"}};
    for (const row& r : rows)
    {
        settings.primaryFormat = r.format;
        EXPECT_EQ(CurvePositionText::Format(r.tick), r.text) << r.what;
        EXPECT_EQ(Parsed(r.text), r.tick) << r.what;
    }
    // A text without a number is no position.
    EXPECT_EQ(Parsed("abc"), -1);
    EXPECT_EQ(Parsed(""), -1);
}

TEST_F(CurvePositions, BarsFollowTheEditorsSongSignature)
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    auto song = std::make_unique<Song>();
    song->rootFragment->signature = TimeSignature(3, 4);
    auto* part = new SongFragment;
    song->rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    auto* slot = new SongFragment;
    // Four bars of 3/4 at 768 ticks each, so both positions checked below lie inside the song.
    slot->length = 768 * 4;
    line->AddChild(slot);
    song->SetStructureChanged(false);
    song->UpdateStructure();
    editor.SetSong(song.get());
    settings.primaryFormat = time_format::kBarsBeatsTicks;
    // One 768-tick bar plus one beat; in 4/4 the same tick 1024 would read 2.1.000.
    EXPECT_EQ(CurvePositionText::Format(768 + 256), "2.2.000");
    EXPECT_EQ(Parsed("3.1.000"), 1536);
    // The song is declared after the editor and destroyed first, so the editor must let go of it
    // here.
    editor.SetSong(nullptr);
}
} // namespace
