#include "fileio/AudioClipRequests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::vector<AudioClipRequests::Request> TakeAll(AudioClipRequests& requests)
{
    std::vector<AudioClipRequests::Request> taken;
    AudioClipRequests::Request request;
    while (requests.Take(&request))
        taken.push_back(request);
    return taken;
}

// A request still waiting is not posted again, so a phrase asking every block takes one slot; once taken, it
// can be posted again. Names and entries do not stand for each other.
TEST(AudioClipRequests, AWaitingRequestIsPostedOnce)
{
    AudioClipRequests requests;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(requests.PostName("/songs/a.wav"));
        EXPECT_TRUE(requests.PostEntry(7));
    }
    EXPECT_TRUE(requests.PostName("/songs/b.wav"));
    auto taken = TakeAll(requests);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].id, 0);
    EXPECT_EQ(taken[0].name, "/songs/a.wav");
    EXPECT_EQ(taken[1].id, 7);
    EXPECT_EQ(taken[1].name, "");
    EXPECT_EQ(taken[2].name, "/songs/b.wav");

    EXPECT_TRUE(requests.PostName("/songs/a.wav"));
    EXPECT_EQ(TakeAll(requests).size(), 1u);

    // The same name asked for a cleared pool and for the new one: the stale request, which the pool drops,
    // does not stand for the new one, and each is taken with its era.
    EXPECT_TRUE(requests.PostName("/songs/a.wav", 3));
    EXPECT_TRUE(requests.PostName("/songs/a.wav", 4));
    EXPECT_TRUE(requests.PostName("/songs/a.wav", 4));
    taken = TakeAll(requests);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].era, 3u);
    EXPECT_EQ(taken[1].era, 4u);
    EXPECT_EQ(taken[1].name, "/songs/a.wav");
}

// Full slots drop a request (the audio thread asks again next block); what cannot be a request is refused.
TEST(AudioClipRequests, FullSlotsAndUnfitRequestsAreRefused)
{
    AudioClipRequests requests;
    for (size_t i = 0; i < AudioClipRequests::kSlots; ++i)
        ASSERT_TRUE(requests.PostName(("/songs/" + std::to_string(i) + ".wav").c_str()));
    EXPECT_FALSE(requests.PostName("/songs/one-more.wav"));
    EXPECT_EQ(TakeAll(requests).size(), AudioClipRequests::kSlots);
    EXPECT_TRUE(requests.PostName("/songs/one-more.wav"));

    const std::string longest(AudioClipRequests::kMaxNameLength, 'a');
    EXPECT_TRUE(requests.PostName(longest.c_str()));
    EXPECT_FALSE(requests.PostName((longest + "a").c_str()));
    EXPECT_FALSE(requests.PostName(""));
    EXPECT_FALSE(requests.PostName(nullptr));
    EXPECT_FALSE(requests.PostEntry(0));
    auto taken = TakeAll(requests);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].name, longest);
}

} // namespace
