#include "SongRenderTestSupport.h"

#include "library/Instrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

// A small arrangement: a lead forwarding its high notes to a pad, a muted bass, a soloed folder holding a
// percussion track, a guitar track, instruments of three kinds on different channels, and a program change
// at the song start. Notes cross window boundaries at odd ticks.
class SongRenderWindowsTest : public SongRenderTest
{
protected:
    static constexpr int32_t kSpan = 6000;

    void SetUp() override
    {
        SongRenderTest::SetUp();
        lead = AddDirtyTrack();
        lead->SetChannel(0);
        lead->program = 5;
        pad = AddDirtyTrack();
        pad->SetChannel(1);
        pad->instrument.kind = InstrumentKind::kSoundFont;
        bass = AddDirtyTrack();
        bass->SetChannel(2);
        bass->SetMute(true);
        folder = AddDirtyTrack(Track::kTypeFolder);
        drums = AddDirtyTrack(Track::kTypePercussion);
        drums->SetChannel(9);
        drums->folderId = folder->id;
        drums->instrument.kind = InstrumentKind::kVSTInstrument;
        drums->SetSolo(true, nullptr); // the folder's only member: the folder is soloed with it
        guitar = AddDirtyTrack(Track::kTypeGuitarTab);
        guitar->SetChannel(3);

        lead->routes.Add(Forward(ForwardingRule::kForwardAbove, 72, pad));
        AddPhrase(lead, 0, 1024,
                  {{0, 300, 60}, {7, 255, 76}, {256, 129, 64}, {511, 513, 79}, {1000, 24, 67}});
        AddPhrase(lead, 1024, 2048, {{3, 1000, 74}, {500, 1, 62}, {1021, 1027, 71}});
        AddPhrase(lead, 4096, 1024, {{1, 1000, 77}, {998, 400, 65}}); // the last note ends past the span
        AddPhrase(pad, 2048, 2048, {{0, 2048, 48}, {1024, 1024, 52}});
        AddPhrase(bass, 0, 4096, {{0, 1023, 36}, {1024, 2047, 38}, {3071, 900, 41}});
        for (int32_t beat = 0; beat < kSpan; beat += 256)
            AddPhrase(drums, beat, 256, {{0, 32, 36}, {128, 31, 42}});
        AddPhrase(guitar, 512, 2048,
                  {{0, 500, 52}, {0, 500, 59}, {0, 500, 64}, {1024, 700, 55}, {1031, 693, 62}});
    }

    // The events of [0, kSpan) collected with one window per block of blockSize ticks, track by track.
    std::map<int32_t, std::vector<RenderedEvent>> CollectInBlocks(int32_t blockSize)
    {
        std::map<int32_t, std::vector<RenderedEvent>> byTrack;
        for (int32_t start = 0; start < kSpan; start += blockSize)
        {
            const int32_t end = std::min(start + blockSize, kSpan);
            song.RenderRange(start, end, 0);
            std::vector<RenderedEvent> events;
            AppendCurrentBuffers(song, events);
            for (const RenderedEvent& e : events)
                byTrack[e.track].push_back(e);
        }
        return byTrack;
    }

    Track* lead = nullptr;
    Track* pad = nullptr;
    Track* bass = nullptr;
    Track* folder = nullptr;
    Track* drums = nullptr;
    Track* guitar = nullptr;
};

// Playing a span block by block gives what one window over the span gives, in the same order, for every
// block size of at least 2 ticks (no note starts on the span's last tick, where a 1-tick last block would
// begin). Events at a block's start belong to that block, so none is lost or sent twice at a boundary.
TEST_F(SongRenderWindowsTest, BlocksOfEverySizeGiveTheEventsOfOneWindow)
{
    const std::map<int32_t, std::vector<RenderedEvent>> whole = CollectInBlocks(kSpan);
    ASSERT_EQ(whole.count(lead->id), 1u);
    ASSERT_FALSE(whole.at(pad->id).empty());
    const auto forwardedToPad =
        std::count_if(whole.at(pad->id).begin(), whole.at(pad->id).end(),
                      [](const RenderedEvent& e) { return e.status == 0x90 && e.data1 > 72; });
    EXPECT_EQ(forwardedToPad, 4) << "the lead's notes above 72 reach the pad";
    const auto leftOnLead =
        std::count_if(whole.at(lead->id).begin(), whole.at(lead->id).end(),
                      [](const RenderedEvent& e) { return e.status == 0x90 && e.data1 > 72; });
    EXPECT_EQ(leftOnLead, 0) << "forwarded notes sound on the pad only";
    EXPECT_FALSE(whole.at(bass->id).empty()) << "muted tracks are still collected; playback silences them";
    EXPECT_FALSE(whole.at(guitar->id).empty());
    EXPECT_EQ(whole.at(lead->id).front().status, 0xC0);

    for (int32_t blockSize = 2; blockSize <= 4096; ++blockSize)
    {
        const auto blocks = CollectInBlocks(blockSize);
        ASSERT_EQ(blocks, whole) << "block size " << blockSize;
    }
}

// A window shorter than 2 ticks sends no note-ons (phrase event collection), so 1-tick blocks differ from
// one window exactly by the note-ons: everything else arrives as in the whole window, in order.
TEST_F(SongRenderWindowsTest, OneTickBlocksSendEverythingButTheNoteOns)
{
    auto withoutNoteOns = [](std::map<int32_t, std::vector<RenderedEvent>> byTrack)
    {
        for (auto& [track, events] : byTrack)
            std::erase_if(events, [](const RenderedEvent& e) { return e.status == 0x90; });
        return byTrack;
    };
    const auto whole = CollectInBlocks(kSpan);
    const auto ticks = CollectInBlocks(1);
    for (const auto& [track, events] : ticks)
        for (const RenderedEvent& e : events)
            EXPECT_NE(e.status, 0x90) << e;
    EXPECT_EQ(withoutNoteOns(ticks), withoutNoteOns(whole));
}

// Mute and solo do not change what is collected; they decide which collected tracks playback hears
// (Track::IsMuted, read by the renderer under the same lock). Channels stay with their tracks: every event
// carries its track's id, from which the renderer takes the channel.
TEST_F(SongRenderTest, MuteAndSoloDecideWhichCollectedTracksAreHeard)
{
    Track* a = AddDirtyTrack();
    Track* b = AddDirtyTrack();
    Track* folder = AddDirtyTrack(Track::kTypeFolder);
    Track* member = AddDirtyTrack();
    member->folderId = folder->id;
    Track* preview = AddDirtyTrack();
    preview->id = Track::kPreviewTrackId;
    const std::vector<Track*> all = {a, b, folder, member, preview};
    for (Track* t : all)
        if (t != folder) AddPhrase(t, 0, 1024, {{0, 256, 60}});
    a->SetChannel(0);
    b->SetChannel(9);
    member->SetChannel(16 + 4); // bus 1, channel 5
    preview->SetChannel(15);

    struct Case
    {
        std::string name;
        std::set<Track*> muted;
        std::set<Track*> soloed;
        std::set<Track*> heard;
    };
    const std::vector<Case> cases = {
        {"nothing muted", {}, {}, {a, b, folder, member, preview}},
        {"one muted", {b}, {}, {a, folder, member, preview}},
        {"the folder's only member muted mutes the folder", {member}, {}, {a, b, preview}},
        {"solo silences all but the soloist, folders and the preview", {}, {a}, {a, folder, preview}},
        {"muted preview stays muted under a solo", {preview}, {a}, {a, folder}},
        {"a soloed track plays even when muted", {a}, {a}, {a, folder, preview}},
        {"soloing a folder member", {}, {member}, {member, folder, preview}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (Track* t : all)
        {
            t->SetSolo(false, nullptr);
            t->SetMute(false);
        }
        for (Track* t : c.muted)
            t->SetMute(true);
        for (Track* t : c.soloed)
            t->SetSolo(true, nullptr);
        song.InvalidateTracks(0, Song::kWholeSongEnd, false);
        ASSERT_GT(song.RenderRange(0, 1024, 0), 0);

        std::set<Track*> heard;
        for (Track* t : all)
        {
            const TimedEventList& buffer = t->eventBuffers[song.eventBufferIndex];
            ASSERT_EQ(buffer.CountEvents(), t == folder ? 0 : 2) << t->id << ": every track is collected";
            for (const TimedEvent& e : buffer.events)
                EXPECT_EQ(e.source, t->id);
            if (!t->IsMuted()) heard.insert(t);
        }
        EXPECT_EQ(heard, c.heard);
    }
    EXPECT_EQ(a->GetChannel(), 0);
    EXPECT_EQ(b->GetChannel(), 9);
    EXPECT_EQ(member->GetChannel(), 20);
}

} // namespace
