#include "model/phrase/PhraseNoteGroups.h"

#include "PhraseNoteListTransformsTestSupport.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <vector>

namespace phrase_note_groups_test
{

namespace
{
using namespace transform_test;

struct GroupView
{
    int start;
    int length;
    int end;
    std::vector<int> events;

    bool operator==(const GroupView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GroupView& g)
{
    out << "{" << g.start << ", " << g.length << ", " << g.end << ", [";
    for (const int e : g.events)
        out << e << " ";
    return out << "]}";
}

std::vector<GroupView> Views(const TArray<PhraseNoteGroup>& groups)
{
    std::vector<GroupView> views;
    for (const PhraseNoteGroup& g : groups)
        views.push_back({g.start, g.length, g.end, {g.events.begin(), g.events.end()}});
    return views;
}

TEST(PhraseNoteGroups, Table)
{
    struct Case
    {
        const char* label;
        PhraseNoteList list;
        bool startToStart;
        std::vector<GroupView> groups;
        std::vector<int> rests;
    };
    const std::vector<Case> cases = {
        {"notes at 0, 10 and 30: the first two are one group",
         MakeList(1024, {Abs(0, 300, 60), Abs(10, 100, 64), Abs(30, 400, 67)}),
         true,
         {{0, 30, 300, {0, 1}}, {30, 994, 430, {2}}},
         {}},
        {"a group ending at 300 followed at 310 lasts up to it, no rest",
         MakeList(1024, {Abs(0, 300, 60), Abs(310, 100, 62)}),
         false,
         {{0, 310, 310, {0}}, {310, 100, 410, {1}}},
         {614}},
        {"followed at 400 the rest of 100 is recorded",
         MakeList(1024, {Abs(0, 300, 60), Abs(400, 100, 62)}),
         false,
         {{0, 300, 300, {0}}, {400, 100, 500, {1}}},
         {100, 524}},
        {"a leading rest, and a last group close to the end reaches it",
         MakeList(1024, {Abs(100, 100, 60), Abs(500, 514, 62)}),
         false,
         {{100, 100, 200, {0}}, {500, 524, 1024, {1}}},
         {100, 300}},
        {"the list is sorted first",
         MakeList(1024, {Abs(512, 100, 62), Abs(0, 100, 60)}),
         true,
         {{0, 512, 100, {0}}, {512, 512, 612, {1}}},
         {}},
        {"no events", MakeList(1024, {}), false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.list;
        TArray<PhraseNoteGroup> groups;
        TArray<int> rests;
        GetNoteGroups(list, groups, rests, c.startToStart);
        EXPECT_EQ(Views(groups), c.groups);
        EXPECT_EQ(std::vector<int>(rests.begin(), rests.end()), c.rests);
    }
}

} // namespace
} // namespace phrase_note_groups_test
