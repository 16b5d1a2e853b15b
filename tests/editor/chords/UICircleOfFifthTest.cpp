/*
 * Checks the circle-of-fifths widget against a second, independent working-out of its sectors,
 * then drives it with clicks, hovers, repaints and colour schemes. Expected builds a list of plain
 * Records from scale arithmetic, the fixture turns the widget's arcs into the same form, and the
 * two are compared index by index, so the order of records is part of the contract. Hit testing
 * gets a separate model based on atan2. The tests share one fixture widget per test and normally
 * go through Show, which leaves the arc list freshly built before a test searches it.
 */
#include "editor/chords/UICircleOfFifth.h"

#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace ui_circle_of_fifth_test
{

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;

std::string Text(const PString& text)
{
    return std::string(text.View());
}

// The darkening of the odd positions.
uint32_t ScaleShade(uint32_t c)
{
    // Alpha passes through unshaded; the loop scales the three colour bytes by 246/256 and rounds
    // down. For 0xFFFFBBBB, 255 * 246 >> 8 is 245 (F5) and 187 * 246 >> 8 is 179 (B3), giving
    // 0xFFF5B3B3.
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((((c >> shift) & 0xFF) * 246) >> 8) << shift;
    return out;
}

// Folds a number of semitones into 0 .. 11. The extra + 12 is for negative input, where C++ %
// keeps the sign: -1 % 12 is -1, and the result here is 11. The note-name tables are indexed with
// this result.
int Wrap(int v)
{
    return ((v % 12) + 12) % 12;
}

// What one record must hold, as the table of a layout lists it.
struct Record
{
    int ring;
    int position;
    int pitchClass;
    int kind;
    std::string label;
    float start;
    float end;
    float inner;
    float outer;
};

// Lets the failure message of ExpectSame print both records in full, as that check reduces the
// comparison to a single bool.
std::ostream& operator<<(std::ostream& out, const Record& r)
{
    return out << "ring " << r.ring << " pos " << r.position << " pc " << r.pitchClass << " kind " << r.kind
               << " '" << r.label << "' " << r.start << "-" << r.end << " " << r.inner << "-" << r.outer;
}

// The expected records, worked out from the positions (position i from 75 - 30 i degrees, plus a turn from
// position 3 on), the pitch classes on the key circle (root + 7 i) and on the relative-minor one (root + 9 +
// 7 i), and the scale's triad flags.
struct Expected
{
    // The scales are borrowed, so they must outlive this object. minor may be null only while
    // Plain and ChordRings are used; the two relative-minor layouts dereference it.
    const Scale& key;
    const Scale* minor;
    bool flats;
    std::vector<Record> records;

    // Angles run anticlockwise from 3 o'clock, so position 0 covers 75 .. 105 degrees and sits
    // centred at the top. Position 3 would start at -15 and becomes 345 .. 375, the one sector
    // that reaches past a full turn; position 11 becomes 105 .. 135.
    static float Start(int i)
    {
        float a = 5 * kPi / 12 - static_cast<float>(i) * kPi / 6;
        if (i >= 3) a += 2 * kPi;
        return a;
    }
    // Gives the index of the first interval that lands on pc, or -1 when the note is outside the
    // scale. In C major, pc 7 is interval 7 at index 4, hence the numeral V.
    static int Degree(const Scale& s, int pc)
    {
        for (int i = 0; i < s.intervals.Count(); ++i)
            if (Wrap(s.root + s.intervals[i]) == pc) return i;
        return -1;
    }
    // The lowest set flag decides: major, minor, diminished, augmented as 0 .. 3. With no flag the
    // caller's value comes back, because position 0 and the other positions treat that case
    // differently.
    static int Kind(uint8_t flags, int none)
    {
        return (flags & 1) ? 0 : (flags & 2) ? 1 : (flags & 4) ? 2 : (flags & 8) ? 3 : none;
    }
    std::string Name(int pc) const
    {
        return flats ? kUnicodeFlatNoteNames[static_cast<size_t>(pc)]
                     : kUnicodeSharpNoteNames[static_cast<size_t>(pc)];
    }
    // The tonic takes its label through Kind, so the lowest flag wins there. Elsewhere the ifs
    // overwrite one another and the highest flag wins: flags 3 at degree 1 give "IIm", although
    // Kind says 0. Off position 0 the degree must not be -1, since it indexes the numeral table.
    static std::string DegreeLabel(int position, int degree, uint8_t flags)
    {
        if (position == 0)
        {
            const char* tonic[] = {"I", "Im", "I\u25E6", "I+"};
            const int k = Kind(flags, -1);
            return k < 0 ? "???" : tonic[k];
        }
        std::string label = "???";
        const std::string numeral = kRomanNumerals[static_cast<size_t>(degree)];
        if (flags & 1) label = numeral;
        if (flags & 2) label = numeral + "m";
        if (flags & 4) label = numeral + "\u25E6";
        if (flags & 8) label = numeral + "+";
        return label;
    }
    void Add(int ring, int i, int pc, int kind, std::string label, float inner, float outer)
    {
        records.push_back({ring, i, pc, kind, std::move(label), Start(i), Start(i) + kPi / 6, inner, outer});
    }
    // The full-circle record uses ring 0 and position -1, the same position Actual reports for
    // ring 0, so the two sides compare equal.
    void Closing(float inner, float outer, int kind)
    {
        records.push_back({0, -1, Wrap(key.root), kind, "", 0, 2 * kPi, inner, outer});
    }
    // Note ring and degree ring of one circle; noFlag is the kind of a flagless position 0.
    void NotesAndDegrees(const Scale& s, int first, int noteRing, float ni, float no, int degreeRing,
                         float di, float dO, int noFlag)
    {
        for (int i = 0; i < 12; ++i)
        {
            const int pc = Wrap(first + 7 * i);
            const int d = i == 0 ? 0 : Degree(s, pc);
            const uint8_t flags = d >= 0 ? s.GetTriadFlags(d) : 0;
            const int kind = Kind(flags, i == 0 ? noFlag : 0);
            Add(noteRing, i, pc, kind, Name(pc), ni, no);
            if (d >= 0) Add(degreeRing, i, pc, kind, DegreeLabel(i, d, flags), di, dO);
        }
    }
    void Plain() { NotesAndDegrees(key, key.root, 1, 0.50f, 0.85f, 2, 0.30f, 0.50f, 0); }
    // The major and minor chord on one root are neighbours in the list, and the closing ring comes
    // last: 25 records. Both chord sectors share ring 1, so only their kind and radii tell them
    // apart.
    void ChordRings()
    {
        for (int i = 0; i < 12; ++i)
        {
            const int pc = Wrap(key.root + 7 * i);
            Add(1, i, pc, 0, Name(pc), 0.60f, 0.85f);
            Add(1, i, pc, 1, Name(pc) + "m", 0.35f, 0.59f);
        }
        Closing(0.35f, 0.60f, 1);
    }
    // The key's own notes and degrees take the outer half, the relative minor the inner half. The
    // thin closing ring between them is coloured by the key's tonic triad and must be listed
    // between the two circles, not at the end.
    void RelativeMinor()
    {
        NotesAndDegrees(key, key.root, 1, 0.60f, 0.80f, 2, 0.80f, 0.995f, -1);
        Closing(0.59f, 0.60f, Kind(key.GetTriadFlags(0), -1));
        NotesAndDegrees(*minor, minor->root, 3, 0.40f, 0.59f, 4, 0.20f, 0.40f, -1);
    }
    // Chord sectors have a fixed kind, 0 on the key circle and 1 on the minor one, whatever triad
    // the scale has on that root. Only the degree sectors beside them take their kind from the
    // triad flags.
    void ChordRingRelativeMinor()
    {
        for (int i = 0; i < 12; ++i)
        {
            const int pc = Wrap(key.root + 7 * i);
            const int d = i == 0 ? 0 : Degree(key, pc);
            Add(1, i, pc, 0, Name(pc), 0.60f, 0.80f);
            if (d >= 0)
            {
                const uint8_t flags = key.GetTriadFlags(d);
                Add(2, i, pc, Kind(flags, i == 0 ? -1 : 0), DegreeLabel(i, d, flags), 0.80f, 0.995f);
            }
        }
        Closing(0.59f, 0.60f, Kind(key.GetTriadFlags(0), -1));
        for (int i = 0; i < 12; ++i)
        {
            const int pc = Wrap(minor->root + 7 * i);
            const int d = i == 0 ? 0 : Degree(*minor, pc);
            Add(3, i, pc, 1, Name(pc) + "m", 0.40f, 0.59f);
            if (d >= 0)
            {
                const uint8_t flags = minor->GetTriadFlags(d);
                Add(4, i, pc, Kind(flags, i == 0 ? -1 : 0), DegreeLabel(i, d, flags), 0.20f, 0.40f);
            }
        }
    }
};

class CircleOfFifth : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedChords();
        circle.SetFrame(PRect(0, 0, 200, 200));
    }

    Scale Key(int root, int mode)
    {
        Scale scale(mode);
        scale.root = static_cast<int16_t>(root);
        scale.UpdateDegreeTable();
        return scale;
    }
    // The two layout options are plain fields, so writing them tells the widget nothing; MarkDirty
    // must follow them, and UpdateArcs then builds the list at once instead of at the next Draw.
    // Tests that change colourScheme directly also rely on this by setting it before calling Show.
    void Show(int root, int mode, bool parallel, bool rings)
    {
        circle.SetRoot(static_cast<int16_t>(root));
        circle.SetScale(Key(root, mode));
        circle.showParallelMinor = parallel;
        circle.showMajorMinorRings = rings;
        circle.MarkDirty();
        circle.UpdateArcs();
    }
    // An arc stores no position, so it is recovered from the start angle. Starts lie 30 degrees
    // (about 0.52 radians) apart, so the 1e-4 tolerance cannot match two of them. An angle that
    // fits none leaves -1 and shows up as a mismatch.
    std::vector<Record> Actual() const
    {
        std::vector<Record> out;
        for (int i = 0; i < circle.arcs.CountItems(); ++i)
        {
            const circle_arc_rendering* a = circle.arcs.ItemAt(i);
            int position = -1;
            if (a->ring != 0)
                for (int p = 0; p < 12; ++p)
                    if (std::fabs(Expected::Start(p) - a->startAngle) < 1e-4f) position = p;
            out.push_back({a->ring, position, a->pitchClass, a->chordKind, Text(a->label), a->startAngle,
                           a->endAngle, a->innerRadius, a->outerRadius});
        }
        return out;
    }
    static void ExpectSame(const std::vector<Record>& actual, const std::vector<Record>& expected)
    {
        // The size check must be fatal, as the loop indexes both lists by the same i. ASSERT_EQ
        // leaves only this helper; the calling test carries on with its next layout.
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const Record& a = actual[i];
            const Record& e = expected[i];
            const bool same = a.ring == e.ring && a.position == e.position && a.pitchClass == e.pitchClass &&
                              a.kind == e.kind && a.label == e.label &&
                              std::fabs(a.start - e.start) < 1e-4f && std::fabs(a.end - e.end) < 1e-4f &&
                              std::fabs(a.inner - e.inner) < 1e-6f && std::fabs(a.outer - e.outer) < 1e-6f;
            EXPECT_TRUE(same) << "record " << i << ": " << a << " expected " << e;
        }
    }
    // The middle of a record, where its label goes.
    PPoint Middle(const circle_arc_rendering* a) const
    {
        return circle.PolarToPoint((a->innerRadius + a->outerRadius) / 2, (a->startAngle + a->endAngle) / 2);
    }
    // Returns the first match in list order, or null. The default kind -9 means any kind; -1 could
    // not serve, being a kind that a record may hold. On the chord rings a pitch class occurs
    // twice in ring 1, so pass the kind there. The result is an item of circle.arcs, so look it up
    // again after a rebuild.
    const circle_arc_rendering* Find(int ring, int pitchClass, int kind = -9) const
    {
        for (int i = 0; i < circle.arcs.CountItems(); ++i)
        {
            const circle_arc_rendering* a = circle.arcs.ItemAt(i);
            if (a->ring == ring && a->pitchClass == pitchClass && (kind == -9 || a->chordKind == kind))
                return a;
        }
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse, so the scale library and the theme
    // exist for the whole life of the widget.
    TestScaleLibrary scales;
    ThemeScope theme{"Dark V5"};
    UICircleOfFifth circle;
};

TEST_F(CircleOfFifth, EachLayoutIsTheTableItsRulesGive)
{
    struct KeyRow
    {
        const char* what;
        int root;
        int mode;
    };
    // Mode 0 rows have a relative minor at root + 9: C gives 9 (A), F sharp gives Wrap(15) = 3.
    // The A minor row has mode 5 and shows that the option is ignored outside mode 0; the minor
    // scale prepared for it goes unread.
    for (const KeyRow& k : {KeyRow{"C major", 0, 0}, KeyRow{"F sharp major", 6, 0}, KeyRow{"A minor", 9, 5}})
    {
        SCOPED_TRACE(k.what);
        const Scale key = Key(k.root, k.mode);
        Scale minor("Minor", 0, nullptr);
        scales.FindScale("Minor", &minor);
        minor.root = static_cast<int16_t>(Wrap(k.root + 9));
        minor.UpdateDegreeTable();
        for (bool flats : {true, false})
        {
            circle.SetUseFlats(flats);
            for (bool rings : {false, true})
            {
                SCOPED_TRACE(rings ? "chord rings" : "notes and degrees");
                // The relative-minor option only counts in the major mode: A minor gets the plain layouts.
                Show(k.root, k.mode, true, rings);
                Expected expected{key, &minor, flats, {}};
                if (k.mode == 0)
                    rings ? expected.ChordRingRelativeMinor() : expected.RelativeMinor();
                else
                    rings ? expected.ChordRings() : expected.Plain();
                ExpectSame(Actual(), expected.records);

                Show(k.root, k.mode, false, rings);
                // A null minor is fine here because neither ChordRings nor Plain reads it.
                Expected withoutMinor{key, nullptr, flats, {}};
                rings ? withoutMinor.ChordRings() : withoutMinor.Plain();
                ExpectSame(Actual(), withoutMinor.records);
            }
        }
    }
}

TEST_F(CircleOfFifth, TheDegreeLabelsOfCMajorAndItsRelativeMinor)
{
    circle.SetUseFlats(true);
    Show(0, 0, false, false);
    const std::vector<std::pair<int, std::string>> plain = {
        {0, "I"}, {7, "V"}, {2, "IIm"}, {9, "VIm"}, {4, "IIIm"}, {11, "VII\u25E6"}, {5, "IV"}};
    for (const auto& [pc, label] : plain)
    {
        ASSERT_NE(Find(2, pc), nullptr) << pc;
        EXPECT_EQ(Text(Find(2, pc)->label), label);
    }
    for (int pc : {6, 1, 8, 3, 10})
        EXPECT_EQ(Find(2, pc), nullptr) << "no degree sector outside the key: " << pc;
    Show(0, 0, true, false);
    const std::vector<std::pair<int, std::string>> minor = {
        {9, "Im"}, {4, "Vm"}, {11, "II\u25E6"}, {0, "III"}, {7, "VII"}, {2, "IVm"}, {5, "VI"}};
    for (const auto& [pc, label] : minor)
    {
        ASSERT_NE(Find(4, pc), nullptr) << pc;
        EXPECT_EQ(Text(Find(4, pc)->label), label);
    }
}

TEST_F(CircleOfFifth, EverySectorCentreFindsItsRecordAndTheNearEdgesFollowThePixelRule)
{
    for (bool parallel : {false, true})
        for (bool rings : {false, true})
        {
            Show(0, 0, parallel, rings);
            for (int i = 0; i < circle.arcs.CountItems(); ++i)
            {
                const circle_arc_rendering* a = circle.arcs.ItemAt(i);
                // The closing ring is skipped because its centre does not have to find itself.
                // With chord rings it spans 0.35 .. 0.60, the same band as the minor chords, which
                // come earlier in the list and win.
                if (a->ring == 0) continue;
                EXPECT_EQ(circle.FindArcAt(Middle(a)), a) << i;
            }
        }
    // The plain layout's G note sector at position 1 (45 .. 75 degrees): from ro + 1 it still hits, at ro + 2
    // it does not; half a pixel inside the inner edge hits at 45 degrees but not straight above the centre.
    Show(0, 0, false, false);
    const PPoint c = circle.Centre();
    const float ro = 0.85f * circle.radius, ri = 0.50f * circle.radius;
    const float a = 60 * kPi / 180;
    const circle_arc_rendering* g = Find(1, 7);
    EXPECT_EQ(circle.FindArcAt(PPoint(c.x + (ro + 1) * std::cos(a), c.y - (ro + 1) * std::sin(a))), g);
    EXPECT_EQ(circle.FindArcAt(PPoint(c.x + (ro + 2) * std::cos(a), c.y - (ro + 2) * std::sin(a))), nullptr);
    const float d = 45 * kPi / 180;
    // At 45 degrees dx + dy is about 1.41 times the distance, so the point passes the note ring's
    // inner limit even half a pixel inside it. The angle is also the shared border of positions 1
    // and 2, which is why only the ring is checked and not the record.
    const circle_arc_rendering* onDiagonal =
        circle.FindArcAt(PPoint(c.x + (ri - 0.5f) * std::cos(d), c.y - (ri - 0.5f) * std::sin(d)));
    ASSERT_NE(onDiagonal, nullptr);
    EXPECT_EQ(onDiagonal->ring, 1);
    const circle_arc_rendering* above = circle.FindArcAt(PPoint(c.x, c.y - (ri - 0.5f)));
    EXPECT_TRUE(above == nullptr || above->ring != 1) << "dx + dy is below the inner radius there";
    // Position 3 crosses 3 o'clock: hit just above and just below it.
    const circle_arc_rendering* across = Find(1, 9);
    const float mid = 0.7f * circle.radius;
    // Two pixels above the centre line the angle is just over 0 and matches 345 .. 375 only after
    // a full turn is added; two pixels below, it is just under 360 and matches directly.
    EXPECT_EQ(circle.FindArcAt(PPoint(c.x + mid, c.y - 2)), across);
    EXPECT_EQ(circle.FindArcAt(PPoint(c.x + mid, c.y + 2)), across);
}

// Every pixel of the frame, in each layout: the hit test answers the first record whose radius band and angle
// range take the pixel by the rule itself (the angle from atan2), however the widget reaches its answer.
TEST_F(CircleOfFifth, EveryPixelHitsTheRecordTheAngleRuleGives)
{
    // List order settles overlaps: the one-pixel tolerance makes neighbouring bands share pixels,
    // and the first record wins. The dx + dy lower limit is more than a shortcut, since near the
    // axes it rejects points that the distance test would accept.
    const auto ruleAt = [this](float x, float y) -> const circle_arc_rendering*
    {
        const PPoint c = circle.Centre();
        for (int i = 0; i < circle.arcs.CountItems(); ++i)
        {
            const circle_arc_rendering* arc = circle.arcs.ItemAt(i);
            const float ri = arc->innerRadius * circle.radius, ro = arc->outerRadius * circle.radius;
            const float dx = std::fabs(x - c.x), dy = std::fabs(y - c.y);
            if (dx + dy < ri || dx + dy > 1.5f * ro) continue;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < ri - 1 || d > ro + 1) continue;
            float a = std::atan2(c.y - y, x - c.x);
            if (a < 0) a += 2 * kPi;
            // The second clause serves the sector that passes 360 degrees: a pixel at 10 degrees
            // is tried again as 370 and falls within 345 .. 375.
            if ((arc->startAngle <= a && a <= arc->endAngle) ||
                (arc->endAngle > 2 * kPi && arc->startAngle <= a + 2 * kPi && a + 2 * kPi <= arc->endAngle))
                return arc;
        }
        return nullptr;
    };
    for (int root : {0, 6})
        for (bool parallel : {false, true})
            for (bool rings : {false, true})
            {
                SCOPED_TRACE(::testing::Message()
                             << "root " << root << " parallel " << parallel << " rings " << rings);
                Show(root, 0, parallel, rings);
                const PRect frame = circle.GetFrame();
                int wrong = 0;
                // Mismatches are all counted, but only the first three are reported by pixel, so a
                // systematic error does not flood the log.
                for (float y = frame.top; y < frame.bottom; y += 1)
                    for (float x = frame.left; x < frame.right; x += 1)
                        if (circle.FindArcAt(PPoint(x, y)) != ruleAt(x, y) && ++wrong <= 3)
                            ADD_FAILURE() << "pixel " << x << ", " << y;
                EXPECT_EQ(wrong, 0);
            }
}

TEST_F(CircleOfFifth, AClickHandsTheChordAndTheScaleOfItsRing)
{
    Show(0, 0, true, false);
    struct Call
    {
        int root = -1;
        int kind = -9;
        const Scale* scale = nullptr;
        int modifiers = 0;
        int buttons = 0;
        int count = 0;
    } call;
    circle.chordCallback = [&](UICircleOfFifth*, BasicChord* chord, Scale* scale, int modifiers, int buttons)
    {
        // Root and alteration are added so that the spelling does not matter: A sharp as 9 + 1 and
        // B flat as 11 - 1 both give 10.
        call.root = chord->root + chord->rootAlteration;
        call.kind = chord->GetTriadKind();
        call.scale = scale;
        call.modifiers = modifiers;
        call.buttons = buttons;
        ++call.count;
    };
    // E minor on the relative-minor ring, with Ctrl.
    const circle_arc_rendering* e = Find(3, 4);
    ASSERT_NE(e, nullptr);
    const int before = circle.RebuildCount();
    circle.MouseDown(Middle(e), 1, 1, 2);
    EXPECT_EQ(call.count, 1);
    EXPECT_EQ(call.root, 4);
    EXPECT_EQ(call.kind, 1);
    // The address is compared, not the contents: the callback must receive the widget's own scale
    // for the clicked ring, minorScale here and displayScale for the key ring below.
    EXPECT_EQ(call.scale, &circle.minorScale);
    EXPECT_EQ(Text(circle.minorScale.name), "Minor");
    EXPECT_EQ(circle.minorScale.root, 9);
    EXPECT_EQ(call.modifiers, 2);
    EXPECT_EQ(call.buttons, 1);
    EXPECT_EQ(circle.chord.root, 4);
    EXPECT_EQ(circle.chord.GetTriadKind(), 1);
    circle.UpdateArcs();
    EXPECT_EQ(circle.RebuildCount(), before + 1) << "a click rebuilds";
    const uint32_t selection = UIColorManager::Get()->GetColor(0xF10000);
    EXPECT_EQ(Find(3, 4)->colour, ScaleShade(selection)) << "E is at the odd position 1";
    // G on the key ring gets the key's scale.
    circle.MouseDown(Middle(Find(1, 7)), 2, 1, 0);
    EXPECT_EQ(call.scale, &circle.displayScale);
    // The position-0 note sector of the relative-minor layout has no flag-less kind to offer in major: it has
    // the major flag, so it answers; the closing ring never calls.
    EXPECT_EQ(call.count, 2);

    // With flats shown, the sector "B♭" passes the chord read from "A#".
    circle.SetUseFlats(true);
    Show(0, 0, false, false);
    const circle_arc_rendering* bFlat = Find(1, 10);
    ASSERT_NE(bFlat, nullptr);
    EXPECT_EQ(Text(bFlat->label), "B\u266D");
    circle.MouseDown(Middle(bFlat), 1, 1, 0);
    EXPECT_EQ(circle.chord.root + circle.chord.rootAlteration, 10);
    EXPECT_EQ(circle.chord.GetTriadKind(), 0);
}

TEST_F(CircleOfFifth, TheListIsRebuiltOnlyAfterASetterAClickOrAFrameChange)
{
    Show(0, 0, false, false);
    const int built = circle.RebuildCount();
    PDrawSurface canvas = WindowCanvas(220, 220);
    circle.Draw(&canvas);
    circle.Draw(&canvas);
    EXPECT_EQ(circle.RebuildCount(), built) << "repaints reuse the list";
    circle.MouseMoved(Middle(Find(1, 7)), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(Find(1, 7)->hovered);
    circle.MouseMoved(Middle(Find(1, 7)), UI_TRANSIT_INSIDE, nullptr);
    circle.Draw(&canvas);
    EXPECT_EQ(circle.RebuildCount(), built) << "hovering repaints only";
    circle.MouseMoved(PPoint(500, 500), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(circle.hoveredArc, nullptr);
    EXPECT_FALSE(Find(1, 7)->hovered);
    // A setter only marks the list as out of date; the count goes up at the following Draw. The
    // frame change below works the same way, and the second Draw after it adds nothing.
    circle.SetRoot(2);
    circle.Draw(&canvas);
    EXPECT_EQ(circle.RebuildCount(), built + 1);
    circle.SetFrame(PRect(0, 0, 210, 210));
    circle.Draw(&canvas);
    EXPECT_EQ(circle.RebuildCount(), built + 2);
    circle.Draw(&canvas);
    EXPECT_EQ(circle.RebuildCount(), built + 2);

    // A hovered sector that is clicked loses its tint at once.
    circle.MouseMoved(Middle(Find(1, 9)), UI_TRANSIT_INSIDE, nullptr);
    ASSERT_NE(circle.hoveredArc, nullptr);
    circle.MouseDown(Middle(Find(1, 9)), 1, 1, 0);
    // Checked before any UpdateArcs or Draw, so MouseDown itself has to drop the hovered arc.
    EXPECT_EQ(circle.hoveredArc, nullptr);

    // With the radius following the frame, a 300 x 200 frame gives R 100 centred at (100, 100).
    circle.autoRadius = true;
    circle.SetFrame(PRect(0, 0, 300, 200));
    circle.UpdateArcs();
    // The radius is half the shorter side, and the centre lies one radius in from the left edge,
    // not at the frame's middle of x = 150.
    EXPECT_EQ(circle.radius, 100);
    EXPECT_EQ(circle.Centre().x, 100);
    EXPECT_EQ(circle.Centre().y, 100);
}

TEST_F(CircleOfFifth, TonalityColoursShadingSelectionAndTheOutOfScaleRule)
{
    circle.colourScheme = 1;
    Show(0, 0, false, false);
    EXPECT_EQ(Find(1, 7)->colour, 0xFFF5B3B3u) << "G at position 1: major, shaded";
    EXPECT_EQ(Find(1, 2)->colour, 0xFF99BBFFu) << "D at position 2: minor, unshaded";
    // Pitch classes 1 and 3 sit at the odd positions 7 and 9, so this also shows that white
    // sectors skip the shading, which would turn them into 0xFFF5F5F5.
    for (int pc : {6, 1, 8, 3, 10})
        EXPECT_EQ(Find(1, pc)->colour, 0xFFFFFFFFu) << "outside the key stays white: " << pc;
    const uint32_t selection = UIColorManager::Get()->GetColor(0xF10000);
    circle.SetChord(ChordNamed("Am"));
    circle.UpdateArcs();
    EXPECT_EQ(Find(1, 9)->colour, ScaleShade(selection));
    EXPECT_EQ(Find(2, 9)->colour, ScaleShade(selection)) << "VIm matches the minor chord";
    circle.SetChord(ChordNamed("A"));
    circle.UpdateArcs();
    // In the plain layout a note sector is selected by root alone, so both Am and A light it. The
    // degree sector also needs the triad kind to match.
    EXPECT_EQ(Find(1, 9)->colour, ScaleShade(selection));
    EXPECT_NE(Find(2, 9)->colour, ScaleShade(selection)) << "A major is no VIm";

    // The chord-ring relative-minor layout: C minor lights the minor-chord sector, not the major one.
    Show(0, 0, true, true);
    circle.SetChord(ChordNamed("Cm"));
    circle.UpdateArcs();
    EXPECT_NE(Find(1, 0, 0)->colour, selection);
    EXPECT_EQ(Find(3, 0, 1)->colour, ScaleShade(selection)) << "Cm sits at position 9 of the minor circle";

    // Rainbow: entry n of the colour table at position n; the degree ring lightens it.
    circle.colourScheme = 2;
    // The earlier Cm has to be cleared first: its root would put the selection colour on the C
    // note sector and hide the rainbow entry. Both positions checked next are even, so the
    // literals are unshaded table colours.
    circle.SetChord(BasicChord());
    Show(0, 0, false, false);
    EXPECT_EQ(Find(1, 0)->colour, 0xFFFDFE04u);
    EXPECT_EQ(Find(1, 2)->colour, 0xFFAECDAEu);
}

TEST_F(CircleOfFifth, GoldenLayoutsInTwoSchemesWithAHoveredSector)
{
    struct Layout
    {
        const char* name;
        bool parallel;
        bool rings;
    };
    const Layout layouts[] = {{"plain", false, false},
                              {"chord_rings", false, true},
                              {"relative_minor", true, false},
                              {"chord_rings_relative_minor", true, true}};
    circle.SetChord(ChordNamed("Am"));
    for (const Layout& layout : layouts)
        for (int scheme : {1, 2})
        {
            const std::string name =
                std::string("circle_of_fifths_") + layout.name + (scheme == 1 ? "_tonality" : "_rainbow");
            SCOPED_TRACE(name);
            circle.colourScheme = scheme;
            Show(0, 0, layout.parallel, layout.rings);
            // Show has just rebuilt the list, so the hover is set again for each image. The exit
            // at the end of the loop clears it before the next layout is built.
            circle.MouseMoved(Middle(Find(1, 7)), UI_TRANSIT_INSIDE, nullptr);
            ASSERT_NE(circle.hoveredArc, nullptr);
            PDrawSurface canvas = WindowCanvas(200, 200);
            circle.Draw(&canvas);
            EXPECT_TRUE(MatchesGolden(canvas, name));
            circle.MouseMoved(PPoint(500, 500), UI_TRANSIT_EXITED, nullptr);
        }
}

} // namespace
} // namespace ui_circle_of_fifth_test
