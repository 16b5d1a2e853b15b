/*
 * Drives an undo history through its states, its ids and the files it keeps beside a composition.
 * Entry 0 is a header that holds the current and the next id, and the states follow it. Open picks
 * memory or disk; on disk AddState keeps new data in memory until a flush, at most every ten
 * seconds, writes it to one file per state and updates the index. The fixture supplies the folder,
 * a clock the tests move by hand and a record of the alerts raised, so that timing and failures
 * can be checked exactly. Record and WriteIndex prepare index files that a session would not write
 * in that form.
 */
#include "model/song/CompositionHistory.h"

#include "framework/PBuffer.h"
#include "platform/os/PlatformAlert.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace composition_history_test
{

namespace
{
namespace fs = std::filesystem;

// A store in its own scratch folder: "Settings" holds LastSession.txt, compositions live beside it. Its
// clock is set by the test.
class CompositionHistoryTest : public ::testing::Test
{
protected:
    // The settings folder must exist and be named before a test opens the store, because Open
    // writes the session marker into it.
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        fs::create_directory(folder / "Settings");
        store.settingsFolder.SetTo((folder / "Settings").c_str());
        // The clock reads "now" at each call, so changing that member moves the store's time
        // without setting the clock again.
        store.clock = [this] { return now; };
    }

    std::string Composition(const char* name = "Song.vqCOMP") const { return folder / name; }
    // The history folder is the composition's path with ".history" added; the leaf is "index" or a
    // state's id. The composition file itself need not exist.
    std::string HistoryFile(const std::string& leaf) const { return Composition() + ".history/" + leaf; }

    // The size comes from the string, so no terminating zero is stored with the state.
    void Add(const char* label, const std::string& data)
    {
        store.AddState(label, reinterpret_cast<const uint8_t*>(data.data()),
                       static_cast<int32_t>(data.size()));
    }
    // Works on the time of day and leaves the date alone: ten seconds after 10:00:00 is 36010 and
    // becomes 10:00:10, and a sum past midnight wraps to 0:00.
    void AdvanceSeconds(int seconds)
    {
        int total = now.SecondsOfDay() + seconds;
        now.hour = total / 3600 % 24;
        now.minute = total / 60 % 60;
        now.second = total % 60;
    }
    // Copies the bytes out at once, so comparing several states does not depend on how long the
    // returned buffer keeps its content. A state without data gives an empty string.
    std::string Data(int32_t id)
    {
        const PBuffer& data = store.GetStateData(id);
        return std::string(reinterpret_cast<const char*>(data.Data()), static_cast<size_t>(data.Length()));
    }
    // Starts at 1 to leave out the header entry.
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (size_t i = 1; i < store.Entries().size(); ++i)
            ids.push_back(store.Entries()[i].id);
        return ids;
    }

    // Declared before the store, so the folder is destroyed after it.
    ScratchFolder folder;
    CompositionHistory store;
    HistoryTime now{2026, 12, 17, 10, 0, 0};
    vq::os::ScopedAlertCapture alerts;
};

// One index record as it is stored. For the header the same two fields mean something else: the id
// is the current state and the chain is the next id to give out, so Record(4, 6, 0, "") stands for
// current 4, next 6.
std::vector<uint8_t> Record(int32_t id, uint32_t chain, uint8_t flags, const char* label)
{
    HistoryEntry entry;
    entry.id = id;
    entry.chainId = chain;
    entry.flags = flags;
    entry.SetLabel(label);
    std::vector<uint8_t> bytes(HistoryEntry::kSize);
    entry.Encode(bytes.data());
    return bytes;
}

// Records follow each other without a separator or count, which is why the file's length alone
// tells how many there are.
void WriteIndex(const std::string& path, const std::vector<std::vector<uint8_t>>& records)
{
    std::string bytes;
    for (const auto& record : records)
        bytes.append(record.begin(), record.end());
    WriteTextFile(path, bytes);
}
} // namespace

TEST_F(CompositionHistoryTest, FirstStateCannotBeUndoneAndLaterOnesStepBackAndForth)
{
    store.Open(nullptr, true);
    // An empty history still has its header entry, so sizes here are one more than the number of
    // states.
    EXPECT_EQ(store.Entries().size(), 1u);
    EXPECT_EQ(store.GetPreviousId(-1), -1);
    EXPECT_EQ(store.GetNextId(), -1);

    // The first state is what the composition looked like when opened. It has nothing before it,
    // so GetPreviousId still answers -1.
    Add("Composition opened", "one");
    ASSERT_EQ(store.Entries().size(), 2u);
    EXPECT_EQ(store.Entries()[1].id, 1);
    EXPECT_EQ(store.Entries()[1].chainId, 0u);
    EXPECT_EQ(store.GetCurrentId(), 1);
    EXPECT_EQ(store.GetPreviousId(-1), -1);

    Add("Add track", "two");
    Add("Move phrase", "three");
    EXPECT_EQ(store.GetCurrentId(), 3);
    EXPECT_EQ(store.GetPreviousId(-1), 2);
    EXPECT_EQ(store.GetPreviousId(2), 1);
    EXPECT_EQ(store.GetNextId(), -1);

    // Stepping back moves only the current id. State 3 and its data stay for a redo until a new
    // edit arrives.
    store.SetCurrentId(2); // an undo
    EXPECT_EQ(store.GetNextId(), 3);
    EXPECT_EQ(Data(3), "three");

    // A new edit after the undo drops the redo state; ids are never reused.
    Add("Delete phrase", "four");
    // The new state follows 2, so 3 is gone, yet the next id is 4 and not 3 again.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(store.GetCurrentId(), 4);
    EXPECT_EQ(store.GetPreviousId(-1), 2);
    EXPECT_EQ(store.GetNextId(), -1);
    // An index is a place in the entries, not an id: header, 1, 2, 4 puts id 4 at place 3.
    EXPECT_EQ(store.FindIndex(4), 3);
    EXPECT_EQ(store.FindIndex(3), -1);
    EXPECT_TRUE(store.GetStateData(3).Length() == 0);
}

// Two states merge when their labels are equal, start with a star and lie less than two seconds
// apart. The merged state keeps the id of the first and takes the data and time of the second.
TEST_F(CompositionHistoryTest, StarLabelsWithinTwoSecondsMergeIntoTheLastState)
{
    struct Case
    {
        const char* name;
        HistoryTime first;
        int secondsLater;
        const char* firstLabel;
        const char* secondLabel;
        // States expected afterwards, without the header. As ids start at 1, this is also the
        // expected current id.
        size_t records;
    };
    const Case cases[] = {
        {"one second apart",
         {2026, 1, 1, 10, 0, 0},
         1,
         "*Values changed by mouse wheel",
         "*Values changed by mouse wheel",
         1},
        {"two seconds apart",
         {2026, 1, 1, 10, 0, 0},
         2,
         "*Values changed by mouse wheel",
         "*Values changed by mouse wheel",
         2},
        {"without a star", {2026, 1, 1, 10, 0, 0}, 0, "Values changed", "Values changed", 2},
        {"other label", {2026, 1, 1, 10, 0, 0}, 0, "*Volume", "*Pan", 2},
        // The time of day restarts at midnight, so a late state of the evening still merges.
        {"across midnight",
         {2026, 1, 1, 23, 59, 59},
         5,
         "*Values changed by mouse wheel",
         "*Values changed by mouse wheel",
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompositionHistory local;
        // Captured by reference, so the assignment further down changes the time the store sees.
        HistoryTime clockTime = c.first;
        local.clock = [&clockTime] { return clockTime; };
        local.Open(nullptr, true);
        // Longer than the data that follows, so a merge that left old bytes behind would show in
        // the length.
        local.AddState(c.firstLabel, reinterpret_cast<const uint8_t*>("old data"), 8);
        // For the midnight case 86399 + 5 = 86404 becomes 0:00:04. The seconds of the day then go
        // from 86399 to 4, a negative difference, which counts as less than two.
        int total = clockTime.SecondsOfDay() + c.secondsLater;
        clockTime = {2026, 1, 2, total / 3600 % 24, total / 60 % 60, total % 60};
        local.AddState(c.secondLabel, reinterpret_cast<const uint8_t*>("new"), 3);

        ASSERT_EQ(local.Entries().size(), c.records + 1);
        const HistoryEntry& last = local.Entries().back();
        EXPECT_EQ(last.data->Length(), 3);
        EXPECT_EQ(std::memcmp(last.data->Data(), "new", 3), 0);
        EXPECT_EQ(last.hour, clockTime.hour);
        EXPECT_EQ(last.second, clockTime.second);
        // The date moves to the 2nd in each case, so a merged state must have taken over the later
        // time, not kept its first one.
        EXPECT_EQ(last.day, 2);
        EXPECT_EQ(local.GetCurrentId(), static_cast<int32_t>(c.records));
    }
}

TEST_F(CompositionHistoryTest, LabelKeepsItsFirst63Bytes)
{
    store.Open(nullptr, true);
    std::string label(80, 'x');
    // Place 62 is the last byte that fits. Marking it shows a cut that comes one byte too early,
    // which a row of equal letters would show only by its length.
    label[62] = 'E';
    Add(label.c_str(), "data");
    const HistoryEntry& entry = store.Entries()[1];
    EXPECT_EQ(std::string(entry.label), label.substr(0, 63));
}

// The stored record, written from its layout: id 5, chain 3, branch flag, 17 Dec 2026 10:20:30, "Edit".
TEST_F(CompositionHistoryTest, IndexRecordHasTheStoredLayout)
{
    // Id and chain are at 0 and 4, the flags at 24, date and time in single bytes from 25 to 30,
    // and the label from 31 on. Bytes 8 to 23 and the rest behind the label are 0.
    const std::vector<uint8_t> expected = []
    {
        std::vector<uint8_t> bytes(96, 0);
        bytes[0] = 5;
        bytes[4] = 3;
        bytes[24] = 1;
        bytes[25] = 126; // 2026 - 1900
        bytes[26] = 12;
        bytes[27] = 17;
        bytes[28] = 10;
        bytes[29] = 20;
        bytes[30] = 30;
        std::memcpy(&bytes[31], "Edit", 4);
        return bytes;
    }();

    HistoryEntry entry = HistoryEntry::Decode(expected.data());
    EXPECT_EQ(entry.id, 5);
    EXPECT_EQ(entry.chainId, 3u);
    EXPECT_EQ(entry.flags, HistoryEntry::kStartsBranch);
    EXPECT_EQ(entry.SecondsOfDay(), 10 * 3600 + 20 * 60 + 30);
    EXPECT_STREQ(entry.label, "Edit");
    EXPECT_EQ(entry.data, nullptr);

    // Filled with 0xEE so that a byte Encode leaves unwritten differs from the expected 0.
    std::vector<uint8_t> written(96, 0xEE);
    // The entry gets data in memory before it is encoded; the record must come out the same as
    // without it.
    entry.data = std::make_unique<PBuffer>();
    entry.data->AddBytes("masked", 6);
    entry.Encode(written.data());
    EXPECT_EQ(written, expected); // the data reference never reaches the file
}

TEST_F(CompositionHistoryTest, OnDiskStoreWritesStatesIndexAndLastSession)
{
    store.Open(Composition().c_str(), false);
    // The marker holds the composition's path with its terminating zero, while ReadLastSession
    // returns the path without it.
    EXPECT_EQ(ReadTextFile(folder / "Settings/LastSession.txt"), Composition() + std::string(1, '\0'));
    // Opening writes an index with the header alone.
    EXPECT_EQ(ReadTextFile(HistoryFile("index")).size(), 96u);
    EXPECT_EQ(store.ReadLastSession(), PString(Composition().c_str()));

    Add("Composition opened", "first state");
    // The first state reaches the disk at once (ten seconds since the last flush have passed).
    EXPECT_EQ(ReadTextFile(HistoryFile("1")), "first state");
    // Once its file is written a state's data leaves memory and is read from disk when asked for.
    EXPECT_EQ(store.Entries()[1].data, nullptr);
    Add("Add track", "second state");
    EXPECT_FALSE(fs::exists(HistoryFile("2"))); // within ten seconds: kept in memory
    // Moves the clock to exactly ten seconds after the last flush, which is enough: adding the
    // third state writes the second one as well.
    AdvanceSeconds(10);
    Add("Add track", "third state");
    EXPECT_EQ(ReadTextFile(HistoryFile("2")), "second state");
    EXPECT_EQ(ReadTextFile(HistoryFile("3")), "third state");

    std::string index = ReadTextFile(HistoryFile("index"));
    // The header and three states. The header is record 0, so state 2 starts at byte 192 and the
    // label of state 3 at 288 + 31.
    ASSERT_EQ(index.size(), 4u * 96);
    EXPECT_EQ(index[0], 3); // current id
    EXPECT_EQ(index[4], 4); // next id
    EXPECT_EQ(index[96 * 2], 2);
    EXPECT_EQ(std::string(&index[96 * 3 + 31]), "Add track");

    // A new store on the same composition continues the history; data comes back from the files.
    CompositionHistory reopened;
    reopened.settingsFolder = store.settingsFolder;
    // Reading the index is enough to know current and previous ids; the data of state 2 is fetched
    // from its file on request.
    reopened.Open(Composition().c_str(), false);
    ASSERT_EQ(reopened.Entries().size(), 4u);
    EXPECT_EQ(reopened.GetCurrentId(), 3);
    EXPECT_EQ(reopened.GetPreviousId(-1), 2);
    const PBuffer& second = reopened.GetStateData(2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.Data()), second.Length()), "second state");

    // Closing removes the marker, so a marker that is still there tells of a session that was not
    // closed.
    store.CloseSession();
    EXPECT_FALSE(fs::exists(folder / "Settings/LastSession.txt"));
    EXPECT_TRUE(store.ReadLastSession().IsEmpty());
    EXPECT_TRUE(fs::exists(HistoryFile("index"))); // the history files stay
    EXPECT_TRUE(alerts.Alerts().empty());
}

// The program's end writes what the ten-second rule still held back and lets go of every state, but leaves
// the session marker to the shutdown, which removes it last.
TEST_F(CompositionHistoryTest, UnloadWritesHeldBackStatesAndEmptiesTheStore)
{
    store.Open(Composition().c_str(), false);
    Add("Composition opened", "first state");
    Add("Add track", "second state");
    // Confirms that the second state is still held back; otherwise the check after Unload would
    // prove nothing.
    ASSERT_FALSE(fs::exists(HistoryFile("2")));

    store.Unload();
    EXPECT_EQ(ReadTextFile(HistoryFile("2")), "second state");
    // The index is written too, with 2 as the current id.
    EXPECT_EQ(ReadTextFile(HistoryFile("index"))[0], 2);
    // Even the header entry is gone, unlike after Open, which leaves one entry.
    EXPECT_TRUE(store.Entries().empty());
    EXPECT_TRUE(store.compositionPath.IsEmpty());
    EXPECT_TRUE(fs::exists(folder / "Settings/LastSession.txt"));

    // A memory-only store has nothing to write and is emptied the same way.
    CompositionHistory memory;
    memory.settingsFolder = store.settingsFolder;
    memory.Open(nullptr, true);
    memory.AddState("Composition opened", reinterpret_cast<const uint8_t*>("x"), 1);
    memory.Unload();
    EXPECT_TRUE(memory.Entries().empty());
}

TEST_F(CompositionHistoryTest, IndexFileLengthGivesTheRecordCount)
{
    fs::create_directory(Composition() + ".history");
    // 250 bytes: the header and one state, the partial third record ignored.
    std::vector<uint8_t> header = Record(1, 2, 0, "");
    std::string bytes(header.begin(), header.end());
    std::vector<uint8_t> state = Record(1, 0, 0, "Composition opened");
    bytes.append(state.begin(), state.end());
    // 96 + 96 + 58 makes 250 bytes, and 250 / 96 is 2 whole records.
    bytes.append(58, 'z');
    WriteTextFile(HistoryFile("index"), bytes);
    store.Open(Composition().c_str(), false);
    EXPECT_EQ(store.Entries().size(), 2u);
    EXPECT_EQ(store.GetCurrentId(), 1);

    // 50 bytes count as no index: the history starts afresh with the header alone.
    WriteTextFile(HistoryFile("index"), std::string(50, 'z'));
    CompositionHistory fresh;
    fresh.settingsFolder = store.settingsFolder;
    fresh.Open(Composition().c_str(), false);
    EXPECT_EQ(fresh.Entries().size(), 1u);
    // No state yet, so the current id is 0, and the unusable index has been replaced by one new
    // header record.
    EXPECT_EQ(fresh.GetCurrentId(), 0);
    EXPECT_EQ(ReadTextFile(HistoryFile("index")).size(), 96u);
}

TEST_F(CompositionHistoryTest, FlushKeepsTheLastNStatesOnDisk)
{
    // This many states are kept before the current one, which comes on top of them.
    store.keepLastEntries = 50;
    store.Open(Composition().c_str(), false);
    for (int i = 1; i <= 120; ++i)
        Add("Edit", "state " + std::to_string(i));
    // The argument forces the flush; the clock has not moved since the first state, so the
    // ten-second rule would hold it back.
    store.Flush(true);

    std::vector<int32_t> kept;
    // With 120 as the current state the 50 before it reach back to 70, which makes 51 states and,
    // with the header, 52 records.
    for (int32_t id = 70; id <= 120; ++id)
        kept.push_back(id);
    EXPECT_EQ(Ids(), kept);
    // State 1 was written when it was added, so its missing file shows that trimming deletes files
    // and not only records.
    EXPECT_FALSE(fs::exists(HistoryFile("1")));
    EXPECT_FALSE(fs::exists(HistoryFile("69")));
    EXPECT_EQ(ReadTextFile(HistoryFile("70")), "state 70");
    EXPECT_EQ(ReadTextFile(HistoryFile("120")), "state 120");
    EXPECT_EQ(ReadTextFile(HistoryFile("index")).size(), 52u * 96);
    // State 70 is now the oldest and has no undo, just like a first state.
    EXPECT_EQ(store.GetPreviousId(70), -1);

    CompositionHistory memory;
    memory.Open(nullptr, true);
    for (int i = 1; i <= 120; ++i)
        memory.AddState("Edit", reinterpret_cast<const uint8_t*>("x"), 1);
    // A history in memory is not trimmed, even by a forced flush: 120 states and the header
    // remain.
    memory.Flush(true);
    EXPECT_EQ(memory.Entries().size(), 121u);
}

TEST_F(CompositionHistoryTest, MissingDataFileLeavesTheStateUnreachable)
{
    store.Open(Composition().c_str(), false);
    Add("One", "1");
    Add("Two", "2");
    store.Flush(true);
    // Both states are on disk only, so removing the file takes away the last copy. Reading it
    // gives an empty buffer, the same answer as for the unknown id 99, and state 2 is not
    // affected.
    fs::remove(HistoryFile("1"));
    EXPECT_EQ(store.GetStateData(1).Length(), 0);
    EXPECT_EQ(Data(2), "2");
    EXPECT_EQ(store.GetStateData(99).Length(), 0);
}

TEST_F(CompositionHistoryTest, DeletingFollowingStatesTakesBranchesOfDeletedStates)
{
    // 1 - 2 on the main line; 3 branches from 2 and 4 follows it; 5 branches from 1.
    fs::create_directory(Composition() + ".history");
    // A state's chain is the id its branch left from, or 0 on the main line, and the flag marks
    // the first state of a branch. So 3 steps back to its chain, 2, while 4 has the same chain
    // without the flag and steps back to 3.
    WriteIndex(HistoryFile("index"), {Record(4, 6, 0, ""), Record(1, 0, 0, "a"), Record(2, 0, 0, "b"),
                                      Record(3, 2, HistoryEntry::kStartsBranch, "c"), Record(4, 2, 0, "d"),
                                      Record(5, 1, HistoryEntry::kStartsBranch, "e")});
    for (const char* id : {"1", "2", "3", "4", "5"})
        WriteTextFile(HistoryFile(id), id);
    store.Open(Composition().c_str(), false);
    EXPECT_EQ(store.GetPreviousId(4), 3);
    EXPECT_EQ(store.GetPreviousId(3), 2);
    EXPECT_EQ(store.GetPreviousId(5), 1);

    // State 2 follows 1 and goes; 3 left from 2 and goes with it, and 4 follows 3. State 5 left
    // from 1, which stays, so it stays too.
    store.DeleteFollowingStates(1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 5}));
    // The current state was 4, so the store falls back to the state the deletion started from.
    EXPECT_EQ(store.GetCurrentId(), 1); // the current state was deleted
    EXPECT_FALSE(fs::exists(HistoryFile("3")));
    EXPECT_TRUE(fs::exists(HistoryFile("5")));
    EXPECT_EQ(ReadTextFile(HistoryFile("index")).size(), 3u * 96);
}

TEST_F(CompositionHistoryTest, TrimBeforeRefusesAStateOffTheCurrentLine)
{
    store.Open(nullptr, true);
    for (int i = 0; i < 5; ++i)
        Add("Edit", "x");
    // With 3 as the current state, the walk back passes 2 and 1 but not 4.
    store.SetCurrentId(3);
    EXPECT_EQ(store.TrimBefore(4), -1); // 4 comes after the current state
    // A refused trim removes nothing: five states and the header are still there.
    EXPECT_EQ(store.Entries().size(), 6u);
    EXPECT_EQ(store.TrimBefore(2), 0); // keeps 2 and everything that follows it, redo states included
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3, 4, 5}));
}

// BeginCollapse remembers the current state, and EndCollapse removes the states between it and the
// state current at the end, so that one undo covers the run.
TEST_F(CompositionHistoryTest, ACollapsedRunOfEditsIsOneUndoStep)
{
    const struct
    {
        const char* name;
        int edits;      // states added after the start
        int undoBefore; // undo steps taken before the end (a new edit then follows)
        bool collapsed;
        std::vector<int32_t> ids;
    } rows[] = {
        {"three edits", 3, 0, true, {1, 2, 5}},
        {"one edit: nothing between", 1, 0, false, {1, 2, 3}},
        {"no edit", 0, 0, false, {1, 2}},
        {"an undo past the start", 2, 3, false, {1, 5}},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        CompositionHistory history;
        history.Open(nullptr, true);
        auto add = [&history](const char* label)
        { history.AddState(label, reinterpret_cast<const uint8_t*>(label), 1); };
        add("Composition opened");
        add("Add track");
        // Comes after "Add track", so the start is state 2 and that state survives the collapse.
        history.BeginCollapse();
        EXPECT_EQ(history.CollapseStart(), 2);
        for (int i = 0; i < r.edits; ++i)
            add("Notes changed");
        for (int i = 0; i < r.undoBefore; ++i)
            history.SetCurrentId(history.GetPreviousId(-1));
        if (r.undoBefore > 0) add("Notes deleted");
        EXPECT_EQ(history.EndCollapse(), r.collapsed);
        // The start is forgotten by EndCollapse whether or not it removed something.
        EXPECT_EQ(history.CollapseStart(), -1);
        std::vector<int32_t> ids;
        for (size_t i = 1; i < history.Entries().size(); ++i)
            ids.push_back(history.Entries()[i].id);
        EXPECT_EQ(ids, r.ids);
        if (r.collapsed)
        {
            EXPECT_EQ(history.GetPreviousId(-1), 2) << "one undo goes back to before the run";
            EXPECT_EQ(history.GetCurrentId(), r.ids.back());
        }
    }
    // Without a start, the end removes nothing; nor does a start made in the history of the composition
    // open before (its ids start again at 1).
    store.Open(nullptr, true);
    for (int i = 0; i < 4; ++i)
        Add("Edit", "x");
    EXPECT_FALSE(store.EndCollapse());
    // The start is state 4 of the first history. If Open kept it, the six states added below would
    // lose state 5.
    store.BeginCollapse();
    store.Open(nullptr, true);
    for (int i = 0; i < 6; ++i)
        Add("Edit", "x");
    EXPECT_FALSE(store.EndCollapse());
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(CompositionHistoryTest, TrimmingACraftedIndexWithABranchCycleEnds)
{
    // State 2 branches from itself and 3 from 4, which branches from 3: walking back from either never
    // reaches 1. The first edit flushes, and flushing trims the states before the last 50.
    fs::create_directory(Composition() + ".history");
    // The header makes 2 current, so the first trim starts inside the one-state loop.
    WriteIndex(HistoryFile("index"),
               {Record(2, 5, 0, ""), Record(1, 0, 0, "a"), Record(2, 2, HistoryEntry::kStartsBranch, "loop"),
                Record(3, 4, HistoryEntry::kStartsBranch, "b"),
                Record(4, 3, HistoryEntry::kStartsBranch, "c")});
    store.Open(Composition().c_str(), false);

    // Runs on another thread, so that a walk without end can be noticed here instead of stopping
    // the test run.
    auto trims = std::async(std::launch::async,
                            [this]
                            {
                                std::vector<int32_t> results{store.TrimBefore(1)};
                                // Moves to the second loop, where 4 leads to 3 and 3 back to 4.
                                store.SetCurrentId(4);
                                results.push_back(store.TrimBefore(1));
                                Add("Edit", "x");
                                return results;
                            });
    if (trims.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    {
        ADD_FAILURE() << "walking back through the cycle never ends";
        // A future made by std::async waits for its task when destroyed. Returning from the test
        // would therefore hang on the endless walk, so the process ends at once.
        std::_Exit(1);
    }
    // Both trims are refused because the walk back does not meet state 1.
    EXPECT_EQ(trims.get(), (std::vector<int32_t>{-1, -1}));
    // The edit is added as 5, and the trim during its flush removes none of the states.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(CompositionHistoryTest, MemoryHistoryMovesToDiskWhenTheCompositionIsSaved)
{
    store.Open(nullptr, true);
    EXPECT_TRUE(store.memoryOnly);
    // An untitled composition has no place for files yet, so the move waits for the first save.
    EXPECT_TRUE(store.moveToDiskPending);
    Add("Composition opened", "a");
    Add("Add track", "b");
    // Without a file there is nothing to reopen, so no session marker is written.
    EXPECT_FALSE(fs::exists(folder / "Settings/LastSession.txt"));

    // An older history at the new path is removed first.
    fs::create_directories(Composition() + ".history");
    // An id the new history does not use, so the file cannot vanish merely by being overwritten.
    WriteTextFile(HistoryFile("77"), "stale");

    store.OnCompositionSaved(Composition().c_str());
    EXPECT_FALSE(store.memoryOnly);
    EXPECT_FALSE(store.moveToDiskPending);
    EXPECT_FALSE(fs::exists(HistoryFile("77")));
    // States added before the save are written out by it, with no flush by the test.
    EXPECT_EQ(ReadTextFile(HistoryFile("1")), "a");
    EXPECT_EQ(ReadTextFile(HistoryFile("2")), "b");
    EXPECT_EQ(ReadTextFile(HistoryFile("index")).size(), 3u * 96);
    EXPECT_EQ(ReadTextFile(folder / "Settings/LastSession.txt"), Composition() + std::string(1, '\0'));

    // Saved under another name in on-disk mode: the history re-opens memory-only for it, moving later.
    store.OnCompositionSaved(Composition("Other.vqCOMP").c_str());
    EXPECT_TRUE(store.memoryOnly);
    EXPECT_TRUE(store.moveToDiskPending);
    // The states belong to the old path; under the new name only a header is left until new states
    // come.
    EXPECT_EQ(store.Entries().size(), 1u);
}

// A long song's state is megabytes: in memory it is kept packed, and it reads back, steps back and forth,
// merges and reaches the disk as the bytes it was added with. A small one is kept as it is.
TEST_F(CompositionHistoryTest, ALargeStateIsKeptPackedAndReadsBackAsAdded)
{
    // Each piece is 10 or 11 bytes, so 20000 of them give at least 200,000. The text repeats every
    // 97 pieces and therefore packs very well, and the seed makes the three bodies differ.
    const auto large = [](char seed)
    {
        std::string body;
        for (int i = 0; i < 20000; ++i)
            body += std::string("phrase ") + seed + std::to_string(i % 97) + ";";
        return body;
    };
    const std::string first = large('a'), second = large('b'), merged = large('c');
    ASSERT_GE(first.size(), 200'000u);
    store.Open(nullptr, true);
    Add("Composition opened", first);
    Add("Add track", "small");
    Add("*Values changed by mouse wheel", second);
    // Same star label at an unchanged clock, so this replaces the state before it. Three states
    // and the header remain, and the packed data of the third must be that of the merge.
    Add("*Values changed by mouse wheel", merged);
    ASSERT_EQ(store.Entries().size(), 4u);
    for (size_t i : {size_t{1}, size_t{3}})
    {
        const HistoryEntry& entry = store.Entries()[i];
        // An entry holds its bytes either plain or packed, not both. HasData has to be true for
        // the packed form as well.
        EXPECT_EQ(entry.data, nullptr);
        ASSERT_NE(entry.packed, nullptr);
        // Less than a tenth of the original size, so the state was really compressed and not just
        // moved to the other field.
        EXPECT_LT(entry.packed->Length(), static_cast<int32_t>(first.size() / 10));
        EXPECT_TRUE(entry.HasData());
    }
    ASSERT_NE(store.Entries()[2].data, nullptr);
    EXPECT_EQ(store.Entries()[2].packed, nullptr);

    // Read in turn, each comes back whole, not the one read before it.
    EXPECT_EQ(Data(1), first);
    EXPECT_EQ(Data(3), merged);
    EXPECT_EQ(Data(2), "small");
    // State 1 is read a second time, after others have been unpacked in between.
    EXPECT_EQ(Data(1), first);

    store.OnCompositionSaved(Composition().c_str());
    // The files hold the unpacked bytes; packing is a matter of memory only.
    EXPECT_EQ(ReadTextFile(HistoryFile("1")), first);
    EXPECT_EQ(ReadTextFile(HistoryFile("2")), "small");
    EXPECT_EQ(ReadTextFile(HistoryFile("3")), merged);
    for (size_t i = 1; i < store.Entries().size(); ++i)
    {
        // After the move both forms are released, so the last read of state 3 has to come from its
        // file.
        EXPECT_EQ(store.Entries()[i].data, nullptr);
        EXPECT_EQ(store.Entries()[i].packed, nullptr);
    }
    EXPECT_EQ(Data(3), merged);
    EXPECT_TRUE(alerts.Alerts().empty());
}

TEST_F(CompositionHistoryTest, ClearUntitledHistoryEmptiesTheFolderBesideSettings)
{
    // The folder is found from the settings folder's parent; the store has not been opened here.
    std::string untitled = folder / "Untitled.vqCOMP.history";
    // A nested folder with a file in it: emptying has to go down into subfolders. The untitled
    // folder itself stays.
    fs::create_directories(untitled + "/sub");
    WriteTextFile(untitled + "/1", "state");
    WriteTextFile(untitled + "/sub/x", "x");
    store.ClearUntitledHistory();
    EXPECT_TRUE(fs::is_directory(untitled));
    EXPECT_TRUE(fs::is_empty(untitled));
}

TEST_F(CompositionHistoryTest, FailedWritesAreReportedAndKeepTheDataInMemory)
{
    // A file where the history folder should be: nothing can be written inside it.
    WriteTextFile(Composition() + ".history", "in the way");
    // Opening raises no alert of its own although the index cannot be written; the first alert
    // seen below concerns the data file.
    store.Open(Composition().c_str(), false);
    Add("Composition opened", "kept");

    std::string dataFile = HistoryFile("1");
    std::vector<vq::os::ScopedAlertCapture::Alert> seen = alerts.Alerts();
    // One for creating the data file, one for writing it and one for the index, in this order. The
    // data file's message names the full path.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].caption, "History Error");
    EXPECT_EQ(seen[0].text, "Could not create data file:\n" + dataFile);
    EXPECT_EQ(seen[1].caption, "History Error");
    EXPECT_EQ(seen[1].text, "Could not write data file:\n" + dataFile);
    EXPECT_EQ(seen[2].caption, "History Error #2");
    EXPECT_EQ(seen[2].text, "Could not write index file:\n" + HistoryFile("index"));
    // The data is released only after a successful write, so the failed state can still be undone
    // to.
    EXPECT_EQ(Data(1), "kept");

    store.Flush(true);
    seen = alerts.Alerts();
    // The forced flush tries again and adds three more. Its index message differs from the earlier
    // one in both caption and text.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[5].caption, "History Error");
    EXPECT_EQ(seen[5].text, "Could not create index file:\n" + HistoryFile("index"));
}

// A store re-opened memory-only on a composition whose folder holds a history, then moved to disk there: the
// folder is emptied first, so the states whose data lived only in those files leave the index with them.
TEST_F(CompositionHistoryTest, MovingToDiskDropsStatesWhoseFilesWereRemoved)
{
    store.Open(Composition().c_str(), false);
    Add("One", "1");
    Add("Two", "2");
    // Puts both states on disk, after which memory holds no copy of their data.
    store.Flush(true);
    store.CloseSession();

    store.Open(Composition().c_str(), true);
    // Opening in memory mode still reads the index that is there, so both old states are listed
    // with their data only in the files.
    ASSERT_EQ(store.Entries().size(), 3u);
    AdvanceSeconds(60);
    Add("Three", "3");
    // The same path as before, so the folder being emptied is the one the old states live in.
    // State 3 has its data in memory and can be written again.
    store.OnCompositionSaved(Composition().c_str());

    // State 3 keeps its id although it is now the only one, and the index shrinks to the header
    // and one record.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{3}));
    EXPECT_EQ(store.GetCurrentId(), 3);
    EXPECT_FALSE(fs::exists(HistoryFile("1")));
    EXPECT_EQ(ReadTextFile(HistoryFile("3")), "3");
    EXPECT_EQ(ReadTextFile(HistoryFile("index")).size(), 2u * 96);
    EXPECT_EQ(Data(3), "3");
}

// An index that is there but cannot be read is not replaced by a fresh one: it goes aside as
// "index.damaged" with a warning, and the states' files of the old history stay as they are, the fresh
// history giving out ids after theirs. An index that cannot be moved aside either leaves the history of the
// session in memory, writing nothing over the old one.
TEST_F(CompositionHistoryTest, AnUnreadableIndexIsKeptAsideWithTheOldStates)
{
    const std::string history = Composition() + ".history";
    const std::string index = HistoryFile("index");
    const std::string kept = index + CompositionHistory::kDamagedIndexSuffix;
    struct Case
    {
        // Puts the unreadable index in place, once the folder and the old states' files have been
        // made afresh.
        const char* label;
        std::function<void()> make;
        // False when the index cannot be renamed, which leads to the memory-only outcome.
        bool movable;
    };
    const Case cases[] = {
        {"empty", [&] { WriteTextFile(index, ""); }, true},
        {"shorter than a record", [&] { WriteTextFile(index, std::string(50, 'z')); }, true},
        {"a link that loops", [&] { ASSERT_EQ(::symlink(index.c_str(), index.c_str()), 0); }, true},
        {"a folder in its place", [&] { fs::create_directory(index); }, true},
        {"over the size limit",
         [&]
         {
             // Starts from a valid index and then only makes it longer, so its size is the sole
             // reason for not reading it.
             WriteIndex(index, {Record(3, 4, 0, ""), Record(1, 0, 0, "a"), Record(2, 1, 0, "b")});
             fs::resize_file(index,
                             std::uintmax_t(CompositionHistory::kMaxRecords + 1) * HistoryEntry::kSize + 1);
         },
         true},
        {"a folder that cannot go aside",
         [&]
         {
             fs::create_directory(index);
             fs::create_directory(kept);
             // A file inside the target folder makes it non-empty, and a folder cannot be renamed
             // onto one that is not empty.
             WriteTextFile(kept + "/older", "x");
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The cases share one path, so what an earlier case left behind, such as the index put
        // aside, has to go first.
        fs::remove_all(history);
        fs::create_directory(history);
        // The ids have a gap, so a next id taken from the number of files would be 4 and not 8.
        for (const char* id : {"1", "2", "7"})
            WriteTextFile(history + "/" + id, std::string("state ") + id);
        c.make();
        struct stat before;
        // lstat looks at the entry itself; stat would follow the looping link and fail.
        ASSERT_EQ(::lstat(index.c_str(), &before), 0);
        // The capture gathers alerts over all cases, so each one compares with the count before
        // its own Open.
        const size_t alertsBefore = alerts.Alerts().size();

        CompositionHistory reopened;
        reopened.settingsFolder = store.settingsFolder;
        reopened.clock = [this] { return now; };
        reopened.Open(Composition().c_str(), false);
        EXPECT_EQ(reopened.Entries().size(), 1u) << "the history starts afresh";
        ASSERT_EQ(alerts.Alerts().size(), alertsBefore + 1);
        const auto alert = alerts.Alerts().back();
        EXPECT_EQ(alert.caption, CompositionHistory::kDamagedIndexCaption);

        reopened.AddState("Composition opened", reinterpret_cast<const uint8_t*>("new"), 3);
        reopened.Flush(true);
        struct stat after;
        if (c.movable)
        {
            EXPECT_NE(alert.text.find(kept), std::string::npos) << alert.text;
            ASSERT_EQ(::lstat(kept.c_str(), &after), 0);
            // Renaming keeps the inode, whereas a copy written under the new name would have
            // another one.
            EXPECT_EQ(after.st_ino, before.st_ino) << "the unreadable index itself was kept";
            EXPECT_EQ(after.st_size, before.st_size);
            // The highest old file is 7, so the first new state is 8 and overwrites none of them.
            EXPECT_EQ(reopened.GetCurrentId(), 8) << "the fresh ids start after the old states' files";
            EXPECT_EQ(ReadTextFile(history + "/8"), "new");
            EXPECT_EQ(ReadTextFile(index).size(), 2u * HistoryEntry::kSize);
        }
        else
        {
            ASSERT_EQ(::lstat(index.c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the index stays where it was";
            EXPECT_TRUE(fs::is_directory(index));
            // No temporary file either: in this case nothing is written into the old history's
            // folder.
            EXPECT_FALSE(fs::exists(history + "/1.tmp"));
            // A history in memory cannot collide with the old files, so its ids start at 1 again.
            EXPECT_EQ(reopened.GetCurrentId(), 1) << "the session's states are kept in memory";
        }
        // Checked for both outcomes: the old states' files keep their content, whichever way the
        // index went.
        for (const char* id : {"1", "2", "7"})
            EXPECT_EQ(ReadTextFile(history + "/" + id), std::string("state ") + id) << id;
        // Takes the session marker away before the next case opens the same composition.
        reopened.CloseSession();
    }
}
} // namespace composition_history_test
