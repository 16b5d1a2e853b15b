#include "framework/SettingsStore.h"

#include "framework/RealTimeScope.h"
#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The names of the message's entries in their order.
std::vector<std::string> EntryNames(const PMessage& message)
{
    std::vector<std::string> names;
    for (int i = 0; i < message.CountEntries(); ++i)
        names.emplace_back(message.EntryAt(i)->name);
    return names;
}

} // namespace

// A reader of a key that a writer is changing waits for the change and then reads all of it, never the
// entry half replaced (without the lock it reads on at once, into storage the writer frees).
TEST(SettingsStore, AReaderOfAKeyWaitsForTheWriterChangingIt)
{
    SettingsStore store;
    store.SetString("ui_font", "Roboto");
    const std::string longer(200, 'x');

    std::atomic<uint32_t> readerId{0};
    std::atomic<bool> read{false};
    PString seen;
    bool waited = false;
    std::thread reader;
    store.Update(
        [&](PMessage& settings)
        {
            reader = std::thread(
                [&]
                {
                    readerId = vq::os::OsThread::CurrentThreadId();
                    store.FindString("ui_font", &seen);
                    read = true;
                });
            while (readerId == 0)
                std::this_thread::yield();
            waited = WaitUntilAsleep(readerId, [&] { return read.load(); });
            // Growing storage and a replaced text: what a reader without the lock would trip over.
            for (int i = 0; i < 64; ++i)
                settings.AddInt32("padding", i);
            settings.SetString("ui_font", longer.c_str());
        });
    reader.join();

    EXPECT_TRUE(waited) << "the reader did not wait for the writer";
    EXPECT_EQ(std::string(seen.View()), longer);
}

// The audio thread reads the copy published after the last change and never waits, even while a writer
// holds the lock for a long change.
TEST(SettingsStore, ARealTimeReaderNeverWaitsForAWriter)
{
    SettingsStore store;
    store.SetInt32("chord_notation", 1);

    std::future<int32_t> read;
    bool finishedUnderTheWriter = false;
    store.Update(
        [&](PMessage& settings)
        {
            settings.SetInt32("chord_notation", 0);
            read = std::async(std::launch::async,
                              [&]
                              {
                                  RealTimeScope scope;
                                  int32_t value = -1;
                                  store.FindInt32("chord_notation", &value);
                                  return value;
                              });
            finishedUnderTheWriter = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        });

    ASSERT_TRUE(finishedUnderTheWriter) << "the real-time reader waited for the writer";
    EXPECT_EQ(read.get(), 1) << "the copy published before the change";
    RealTimeScope scope;
    EXPECT_EQ(store.GetInt32("chord_notation"), 0) << "the change, once published";
}

// Many changes while real-time readers read: each reader sees a whole published copy, and copies are freed
// only once no reader holds them (the thread checker and AddressSanitizer see any overlap).
TEST(SettingsStore, RealTimeReadersAndWritersOfOneKeyRunTogether)
{
    SettingsStore store;
    store.SetString("base_note", "C");
    std::atomic<bool> stop{false};
    std::atomic<int32_t> bad{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back(
            [&, r]
            {
                while (!stop)
                {
                    if (r == 0)
                    {
                        RealTimeScope scope;
                        int32_t count = -1;
                        if (store.FindInt32("count", &count) == 0 && count < 0) ++bad;
                    }
                    const PString text = store.GetString("base_note");
                    if (!(text == "C") && !(text == "C sharp, which is a longer text than the first")) ++bad;
                }
            });
    for (int i = 0; i < 300; ++i)
    {
        store.SetString("base_note", i % 2 == 0 ? "C sharp, which is a longer text than the first" : "C");
        store.SetInt32("count", i);
        store.AddInt32("grows", i);
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
}

// An edit works on a copy with no lock held; it writes back only the names it changed, each where it stood,
// and keeps what others wrote meanwhile to the names it left alone.
TEST(SettingsStore, AnEditWritesBackOnlyTheNamesItChanged)
{
    SettingsStore store;
    store.AddInt32("first", 1);
    store.AddInt32("second", 2);
    store.AddInt32("list", 1);
    store.AddInt32("list", 2);
    store.AddInt32("gone", 3);
    PMessage nested;
    nested.AddString("name", "Dark V5");
    store.AddMessage("theme", nested);

    store.Edit(
        [&](PMessage& settings)
        {
            // Another thread's change while the edit runs: the store is free meanwhile.
            store.SetInt32("second", 20);
            settings.SetInt32("first", 10);
            settings.RemoveName("gone");
            settings.AddInt32("list", 3);
            settings.AddString("new", "added");
            // The same content again is no change.
            settings.RemoveName("theme");
            settings.AddMessage("theme", nested);
        });

    const PMessage result = store.Snapshot();
    EXPECT_EQ(EntryNames(result),
              (std::vector<std::string>{"first", "second", "list", "list", "list", "theme", "new"}));
    EXPECT_EQ(result.GetInt32("first"), 10);
    EXPECT_EQ(result.GetInt32("second"), 20) << "the other writer's value, which the edit did not touch";
    int32_t third = 0;
    EXPECT_EQ(result.FindInt32("list", &third, 2), 0);
    EXPECT_EQ(third, 3);
    EXPECT_EQ(std::string(result.GetString("new", 0)), "added");
}

// Texts and bytes come out as copies that outlive any later change of the key.
TEST(SettingsStore, TextsAndBytesAreCopiesThatOutliveAChange)
{
    SettingsStore store;
    store.SetString("lastver", "v6.2.0 and a text too long for any inline room");
    const uint8_t bytes[] = {1, 2, 3};
    store.AddData("instrmenuusg", message_type::Raw, 3, bytes);

    const PString text = store.GetString("lastver");
    PString found;
    ASSERT_EQ(store.FindString("lastver", &found), 0);
    std::vector<uint8_t> data;
    ASSERT_EQ(store.FindData("instrmenuusg", &data), 0);
    store.SetString("lastver", "v1.0");
    store.RemoveName("instrmenuusg");
    store.Replace(PMessage());

    EXPECT_EQ(std::string(text.View()), "v6.2.0 and a text too long for any inline room");
    EXPECT_EQ(std::string(found.View()), "v6.2.0 and a text too long for any inline room");
    EXPECT_EQ(data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(store.FindString("lastver", &found), -1);
}

// The getters with a default store it, as the message's own do, and a stored value of the type wins.
TEST(SettingsStore, GettersWithADefaultStoreItOnce)
{
    SettingsStore store;
    store.AddString("hostapi", "JACK");
    EXPECT_EQ(std::string(store.GetString("hostapi", "Windows MME").View()), "JACK");
    EXPECT_EQ(std::string(store.GetString("audiodevice", "").View()), "");
    EXPECT_EQ(store.IndexOf("audiodevice", message_type::String), 1);
    store.AddString("samplerate", "not a number");
    EXPECT_EQ(store.GetInt32("samplerate", -1), -1);
    EXPECT_EQ(store.GetInt32("samplerate"), -1) << "the text gave way to the default";
    EXPECT_FLOAT_EQ(store.GetFloat("sf2_gain", 0.3f), 0.3f);
    EXPECT_EQ(std::string(store.GetString("missing", nullptr).View()), "");
    EXPECT_EQ(store.IndexOf("missing", message_type::Any), -1) << "a null default adds nothing";
}
