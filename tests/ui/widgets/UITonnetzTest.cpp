#include "ui/widgets/UITonnetz.h"

#include "framework/PDrawSurface.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{

// The triad a set of three pitch classes forms, worked out from the intervals alone: {root, minor} or
// {-1, false} when the set is no major or minor triad.
std::pair<int, bool> TriadOf(std::set<int> pcs)
{
    for (int root = 0; root < 12; ++root)
    {
        if (pcs == std::set<int>{root, (root + 4) % 12, (root + 7) % 12}) return {root, false};
        if (pcs == std::set<int>{root, (root + 3) % 12, (root + 7) % 12}) return {root, true};
    }
    return {-1, false};
}

struct TonnetzRig
{
    explicit TonnetzRig(int key = 0)
    {
        root->SetFrame(PRect(0, 0, 800, 600));
        window.Adopt(root);
        tonnetz = new UITonnetz(nullptr);
        root->AddChild(tonnetz);
        tonnetz->SetFrame(PRect(0, 0, 800, 600));
        Scale scale("Major", 0, nullptr);
        scale.root = static_cast<int16_t>(key);
        tonnetz->SetScale(scale);
        tonnetz->LayoutNodes();
    }
    ~TonnetzRig() { delete root; }

    // The pitch class of the node at the point, -1 when none.
    int PitchClassAt(PPoint p)
    {
        const tonnetz_node* node = tonnetz->FindNode(p);
        return node != nullptr ? node->pitchClass : -1;
    }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, nullptr, 0, 0);
    UITonnetz* tonnetz = nullptr;
    const PPoint centre{400, 300};
};

TEST(UITonnetz, ZoomSixGeometryAndZoomLimits)
{
    TonnetzRig rig;
    EXPECT_EQ(rig.tonnetz->NodeDistance(), 100);
    EXPECT_EQ(rig.tonnetz->RowHeight(), 86);
    EXPECT_EQ(rig.tonnetz->NodeRadius(), 20);
    const std::vector<tonnetz_node> nodes = rig.tonnetz->Nodes();
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                            [](const tonnetz_node& n)
                            { return n.x == 400 && n.y == 300 && n.radius == 20; }));
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                            [](const tonnetz_node& n) { return n.x == 350 && n.y == 386; }));

    int target = 0;
    rig.tonnetz->fZoomTarget = &target;
    rig.tonnetz->fZoom = 24;
    rig.tonnetz->MouseWheel(rig.centre, 1, 0);
    EXPECT_EQ(rig.tonnetz->fZoom, 24);
    EXPECT_EQ(target, 24);
    rig.tonnetz->fZoom = 1;
    rig.tonnetz->MouseWheel(rig.centre, -1, 0);
    rig.tonnetz->MouseWheel(rig.centre, 0, 0);
    EXPECT_EQ(rig.tonnetz->fZoom, 1);
    EXPECT_EQ(rig.tonnetz->NodeDistance(), 50);
}

TEST(UITonnetz, NeighboursOfEveryKeyCentre)
{
    // (dx, dy) from the centre in units of half a node distance and rows, and the semitones above the key.
    struct Neighbour
    {
        float dx;
        float dy;
        int semitones;
    };
    const Neighbour neighbours[] = {{2, 0, 7}, {-2, 0, 5}, {1, -1, 4}, {-1, -1, 9},
                                    {1, 1, 3}, {-1, 1, 8}, {0, 0, 0}};
    for (int key = 0; key < 12; ++key)
    {
        TonnetzRig rig(key);
        for (const Neighbour& n : neighbours)
        {
            const PPoint p(rig.centre.x + n.dx * 50, rig.centre.y + n.dy * 86);
            EXPECT_EQ(rig.PitchClassAt(p), (key + n.semitones) % 12)
                << "key " << key << " at " << n.dx << "," << n.dy;
        }
    }
}

TEST(UITonnetz, TheSixTrianglesAroundANodeAreItsTriads)
{
    TonnetzRig rig;
    std::vector<std::pair<int, bool>> reported;
    rig.tonnetz->fOnChord = [&](UITonnetz*, BasicChord chord, bool) {
        reported.push_back({chord.root, chord.GetTriadKind() != kTriadMajor});
    };
    const PPoint c = rig.centre;
    const PPoint around[6] = {PPoint(c.x + 100, c.y), PPoint(c.x + 50, c.y - 86), PPoint(c.x - 50, c.y - 86),
                              PPoint(c.x - 100, c.y), PPoint(c.x - 50, c.y + 86), PPoint(c.x + 50, c.y + 86)};
    std::set<std::pair<int, bool>> expected;
    for (int i = 0; i < 6; ++i)
    {
        const PPoint a = around[i], b = around[(i + 1) % 6];
        const PPoint centroid((c.x + a.x + b.x) / 3, (c.y + a.y + b.y) / 3);
        const std::pair<int, bool> triad =
            TriadOf({rig.PitchClassAt(c), rig.PitchClassAt(a), rig.PitchClassAt(b)});
        ASSERT_GE(triad.first, 0) << i;
        expected.insert(triad);
        int16_t root = 0, third = 0, fifth = 0;
        ASSERT_TRUE(rig.tonnetz->DetectTriad(centroid, &root, &third, &fifth)) << i;
        EXPECT_EQ(root, triad.first) << i;
        EXPECT_EQ(third - root, triad.second ? 3 : 4) << i;
        EXPECT_EQ(fifth - root, 7) << i;
        rig.tonnetz->MouseDown(centroid, 1, 1, 0);
        ASSERT_EQ(reported.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(reported.back(), triad) << i;
    }
    // For C: C, Cm, Am, F, Fm and Ab.
    EXPECT_EQ(expected, (std::set<std::pair<int, bool>>{
                            {0, false}, {0, true}, {9, true}, {5, false}, {5, true}, {8, false}}));
}

TEST(UITonnetz, TheNeighboursOfAMajorTriadAreItsParallelRelativeAndLeadingToneChords)
{
    TonnetzRig rig;
    const PPoint c = rig.centre, e(c.x + 50, c.y - 86), g(c.x + 100, c.y);
    const PPoint a(c.x - 50, c.y - 86), eb(c.x + 50, c.y + 86), b(c.x + 150, c.y - 86);
    auto triadAt = [&](PPoint p, PPoint q, PPoint r)
    {
        int16_t root = 0, third = 0, fifth = 0;
        const PPoint centroid((p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3);
        EXPECT_TRUE(rig.tonnetz->DetectTriad(centroid, &root, &third, &fifth));
        return std::pair<int, bool>(root % 12, third - root == 3);
    };
    EXPECT_EQ(triadAt(c, e, g), (std::pair<int, bool>{0, false}));
    EXPECT_EQ(triadAt(c, g, eb), (std::pair<int, bool>{0, true})); // P
    EXPECT_EQ(triadAt(c, e, a), (std::pair<int, bool>{9, true}));  // R
    EXPECT_EQ(triadAt(e, g, b), (std::pair<int, bool>{4, true}));  // L
}

TEST(UITonnetz, AClickWhereTheNearestNodesFormNoTriadReportsNothing)
{
    TonnetzRig rig;
    int chords = 0;
    rig.tonnetz->fOnChord = [&](UITonnetz*, BasicChord, bool) { ++chords; };
    // Far past the left edge the three nearest nodes lie in one column of the lattice.
    const PPoint far(-2000, 300);
    int16_t root, third, fifth;
    EXPECT_FALSE(rig.tonnetz->DetectTriad(far, &root, &third, &fifth));
    int indices[3];
    EXPECT_FALSE(rig.tonnetz->FindTriangle(far, indices));
    rig.tonnetz->MouseDown(far, 1, 1, 0);
    EXPECT_EQ(chords, 0);
}

TEST(UITonnetz, NoteClicksSayWhetherTheNoteWouldBeAdded)
{
    TonnetzRig rig;
    BasicChord chord;
    chord.SetTriad(0, false);
    rig.tonnetz->SetChord(chord);
    rig.tonnetz->LayoutNodes();
    struct Note
    {
        int pc;
        bool add;
        bool second;
    };
    std::vector<Note> notes;
    rig.tonnetz->fOnNote = [&](UITonnetz*, int pc, bool add, bool second) {
        notes.push_back({pc, add, second});
    };
    rig.tonnetz->MouseDown(PPoint(rig.centre.x + 5, rig.centre.y), 1, 1, 0);   // C, in the chord
    rig.tonnetz->MouseDown(PPoint(rig.centre.x - 100, rig.centre.y), 2, 1, 0); // F, not in it
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].pc, 0);
    EXPECT_FALSE(notes[0].add);
    EXPECT_FALSE(notes[0].second);
    EXPECT_EQ(notes[1].pc, 5);
    EXPECT_TRUE(notes[1].add);
    EXPECT_TRUE(notes[1].second);
    int released = 0;
    rig.tonnetz->fOnRelease = [&](UITonnetz*) { ++released; };
    rig.tonnetz->MouseUp(rig.centre);
    EXPECT_EQ(released, 1);
}

TEST(UITonnetz, HoverFollowsNodesAndTriangles)
{
    TonnetzRig rig;
    rig.tonnetz->MouseMoved(rig.centre, UI_TRANSIT_INSIDE, nullptr);
    EXPECT_EQ(rig.tonnetz->HoveredNode().x, 400);
    const PPoint downCentroid(rig.centre.x + 50, rig.centre.y + 29);
    rig.tonnetz->MouseMoved(downCentroid, UI_TRANSIT_INSIDE, nullptr);
    EXPECT_EQ(rig.tonnetz->HoveredNode().x, -1);
    EXPECT_EQ(rig.tonnetz->HoveredTriangle().x, 400);
    EXPECT_TRUE(rig.tonnetz->HoveredTriangleDown());
    rig.tonnetz->MouseMoved(downCentroid, UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(rig.tonnetz->HoveredTriangle().x, -1);
}

TEST(UITonnetz, DrawingKeepsTheNodesItDrew)
{
    TonnetzRig rig;
    BasicChord chord;
    chord.SetTriad(0, false);
    rig.tonnetz->SetChord(chord);
    PDrawSurface surface;
    ASSERT_TRUE(surface.InitFromRect(PRect(0, 0, 800, 600)));
    rig.tonnetz->Draw(&surface);
    const std::vector<tonnetz_node> nodes = rig.tonnetz->Nodes();
    const auto centre = std::find_if(nodes.begin(), nodes.end(),
                                     [](const tonnetz_node& n) { return n.x == 400 && n.y == 300; });
    ASSERT_NE(centre, nodes.end());
    EXPECT_EQ(centre->flags, UITonnetz::kInScale | UITonnetz::kInChord);
}

} // namespace
