#include "model/song/PublishedTempoMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
std::unique_ptr<TempoMap> MapOf(int segments, float tempo)
{
    auto map = std::make_unique<TempoMap>();
    for (int i = 0; i < segments; ++i)
    {
        TempoSegment segment;
        segment.start = i * 1024;
        segment.length = 1024;
        segment.tempo = tempo;
        map->segments.push_back(segment);
    }
    return map;
}
} // namespace

TEST(PublishedTempoMap, ReadsAnEmptyMapBeforeTheFirstPublishAndAfterANullOne)
{
    PublishedTempoMap published;
    EXPECT_TRUE(published.IsEmpty());
    published.Publish(MapOf(2, 90.0f));
    EXPECT_EQ(published.CountItems(), 2);
    EXPECT_FLOAT_EQ(published.Copy().Last().tempo, 90.0f);
    published.Publish(nullptr);
    EXPECT_TRUE(published.IsEmpty());
}

// A reader keeps the map it pinned while a publish on another thread replaces it; the publish cannot finish
// (and free that map) until the reader lets go. Under AddressSanitizer an early free shows as a
// use-after-free.
TEST(PublishedTempoMap, APublishWaitsForTheReadersOfTheMapItReplaces)
{
    PublishedTempoMap published;
    published.Publish(MapOf(1, 120.0f));

    std::atomic<bool> published2{false};
    std::thread publisher;
    {
        const PublishedTempoMap::Reader held = published.Read();
        publisher = std::thread(
            [&]
            {
                published.Publish(MapOf(3, 60.0f));
                published2.store(true);
            });
        // New readers see the new map as soon as it is swapped in...
        while (published.CountItems() != 3)
            std::this_thread::yield();
        // ...while the held one still reads the old map, which is not freed under it.
        EXPECT_EQ(held->Count(), 1);
        EXPECT_FLOAT_EQ(held->First().tempo, 120.0f);
        EXPECT_FALSE(published2.load());
    }
    publisher.join();
    EXPECT_TRUE(published2.load());
    EXPECT_EQ(published.CountItems(), 3);
}

// Readers that never stop arriving do not hold a publish up: each publish only waits for the readers that
// began before it.
TEST(PublishedTempoMap, ManyReadersAndPublishesAgree)
{
    PublishedTempoMap published;
    published.Publish(MapOf(1, 100.0f));
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};

    auto read = [&]
    {
        do
        {
            const PublishedTempoMap::Reader map = published.Read();
            // Every published map has as many segments as its tempo's hundreds digit says.
            const int expected = static_cast<int>(map->First().tempo) / 100;
            if (map->Count() != expected) badReads.fetch_add(1);
            for (const TempoSegment& s : map->segments)
                if (s.tempo != map->First().tempo) badReads.fetch_add(1);
        } while (!done.load());
    };
    std::thread readers[3] = {std::thread(read), std::thread(read), std::thread(read)};
    for (int i = 0; i < 3000; ++i)
    {
        const int segments = 1 + i % 4;
        published.Publish(MapOf(segments, static_cast<float>(segments * 100)));
    }
    done.store(true);
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(badReads.load(), 0);
}
