// Partial lists from other analyses: CSV spectra and frame-format texts, their units and decimal commas, and
// files that are broken or hostile.
#include "standalone/sampling/PartialImport.h"

#include "../../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

// Holds just the fields that the tables compare. The member order is the order of the brace lists
// below, so {440, 0.5f, 0.25f} means frequency 440, amplitude 0.5 and a phase of a quarter cycle.
struct Point
{
    float freq;
    float ampl;
    float phase;
};

std::vector<Point> Points(const time_frame& frame)
{
    std::vector<Point> points;
    for (const partial_point& p : frame.points)
        points.push_back({p.freq, p.ampl, p.phase});
    return points;
}

// Compares in order, so a frame with the right points in another order fails. The ASSERT on the
// size leaves only this helper, not the calling test; it also keeps the loop from reading past the
// end of the shorter list.
void ExpectPoints(const time_frame& frame, const std::vector<Point>& expected)
{
    const std::vector<Point> got = Points(frame);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].freq, expected[i].freq, 1e-4);
        EXPECT_NEAR(got[i].ampl, expected[i].ampl, 1e-3);
        EXPECT_NEAR(got[i].phase, expected[i].phase, 1e-3);
    }
}

// The header promises 3 partials and 2 frames for all the bodies put after it, though these hold
// none, one or two frames. The cases therefore also show that the counts need not match the data.
// It ends in a line break, so a body starts on a line of its own.
const char* const kFrameHeader = "par-text-frame-format\npoint-type index frequency amplitude\n"
                                 "partials-count 3\nframe-count 2\nframe-data\n";

} // namespace

TEST(PartialImport, CSVSpectra)
{
    ScratchFolder folder;
    struct Case
    {
        const char* label;
        const char* name;
        const char* text;
        std::vector<Point> points;
    };
    // Phases are kept in cycles, and one cycle is 2 pi radians: 90 / 6.2832 is about 14.32. The
    // whole cycles stay in the value; it is not folded into the range 0 to 1.
    const double radians = 90 / (2 * std::numbers::pi);
    // Levels in dB are taken relative to the loudest line: -6 against 0 gives 10^(-6/20) = 0.501,
    // and -20 gives 0.1. With a single column the frequency is the row number counted from 1, so
    // three rows become the harmonics 1, 2 and 3.
    const std::vector<Case> cases = {
        {"levels in dB become amplitudes with the loudest at 1",
         "a.csv",
         "Frequency,dB\n100, -6\n200, 0\n",
         {{100, 0.501f, 0}, {200, 1, 0}}},
        {"phases in degrees", "b.csv", "freq,amp,phase deg\n440,0.5,90\n", {{440, 0.5f, 0.25f}}},
        {"phases in radians (as cycles)",
         "c.CSV",
         "freq,amp,phase\n440,0.5,90\n",
         {{440, 0.5f, static_cast<float>(radians)}}},
        {"a single column lists harmonics",
         "d.csv",
         "ampl\n1.0\n0.5\n0.25\n",
         {{1, 1, 0}, {2, 0.5f, 0}, {3, 0.25f, 0}}},
        {"a single dB column", "e.csv", "dB\n0\n-20\n", {{1, 1, 0}, {2, 0.1f, 0}}},
        {"any other name reads as CSV", "partials.dat", "f,a\n100,0.5\n", {{100, 0.5f, 0}}},
        {"columns past the third are not read; CRLF lines and blank lines",
         "f.csv",
         "f,a,p,extra\r\n100,0.5,0,99\r\n\r\n200,0.25,0,98\r\n",
         {{100, 0.5f, 0}, {200, 0.25f, 0}}},
        {"a short line reads 0 for what it lacks", "g.csv", "f,a,p\n100\n", {{100, 0, 0}}},
        {"a quoted header part keeps its comma", "h.csv", "\"f,Hz\",amplitude\n100,0.5\n", {{100, 0.5f, 0}}},
        {"a header alone gives an empty frame", "i.csv", "f,a\n", {}},
        {"amplitudes 120 dB below the loudest are 0",
         "j.csv",
         "f,dB\n100,0\n200,-120\n",
         {{100, 1, 0}, {200, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteTextFile(folder / c.name, c.text);
        TArray<time_frame> frames;
        // Two frames go in and one must come out, so neither appending to the list nor leaving it
        // alone could pass.
        frames.Add(time_frame());
        frames.Add(time_frame());
        // A success must not write to the error text, so it starts with a value that the importer
        // would not produce.
        PString error("untouched");
        // An ASSERT in the test body ends the whole test, so the cases after a failing one do not
        // run.
        ASSERT_EQ(ImportPartials((folder / c.name).c_str(), frames, error), 0);
        EXPECT_EQ(error, "untouched");
        ASSERT_EQ(frames.CountItems(), 1); // the old frames are replaced
        // A spectrum has no time column, so its single frame stands at 0.
        EXPECT_EQ(frames.begin()[0].time, 0.0f);
        ExpectPoints(frames.begin()[0], c.points);
    }
}

TEST(PartialImport, FrameFormatTexts)
{
    ScratchFolder folder;
    struct Case
    {
        const char* label;
        std::string body;
        std::vector<std::pair<float, std::vector<Point>>> frames;
    };
    // A frame line holds the time, the number of points, and then index, frequency and amplitude
    // for each point. "0,25 1 0 100,5 0,25" is thus time 0.25 with one point at 100.5 and
    // amplitude 0.25. The format has no phase here, so the expected phases are 0.
    const std::vector<Case> cases = {
        {"one frame per line",
         "0.0 2 0 100 0.5 1 200 0.25\n0.1 1 0 101 0.4\n",
         {{0.0f, {{100, 0.5f, 0}, {200, 0.25f, 0}}}, {0.1f, {{101, 0.4f, 0}}}}},
        {"decimal commas read as points", "0,25 1 0 100,5 0,25\r\n", {{0.25f, {{100.5f, 0.25f, 0}}}}},
        {"a blank after the last amplitude carries the frame into the next line",
         "0.0 2 0 100 0.5 \n1 200 0.25\n0.1 1 0 300 1\n",
         {{0.0f, {{100, 0.5f, 0}, {200, 0.25f, 0}}}, {0.1f, {{300, 1, 0}}}}},
        {"a frame line without points has none",
         "0.0 0\n0.1 1 0 300 1\n",
         {{0.0f, {}}, {0.1f, {{300, 1, 0}}}}},
        {"an unfinished point is dropped", "0.0 1 0 100\n", {{0.0f, {}}}},
        {"no frames", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteTextFile(folder / "p.txt", kFrameHeader + c.body);
        TArray<time_frame> frames;
        frames.Add(time_frame()); // frames are appended to what is there
        PString error("untouched");
        ASSERT_EQ(ImportPartials((folder / "p.txt").c_str(), frames, error), 0);
        EXPECT_EQ(error, "untouched");
        // The extra one is the frame added before the import, which is also why the lookup below
        // starts at i + 1.
        ASSERT_EQ(frames.CountItems(), static_cast<int>(c.frames.size()) + 1);
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            SCOPED_TRACE(i);
            const time_frame& frame = frames.begin()[i + 1];
            EXPECT_NEAR(frame.time, c.frames[i].first, 1e-6);
            ExpectPoints(frame, c.frames[i].second);
        }
    }
}

TEST(PartialImport, BrokenAndHostileFilesAreRefusedWithTheirMessage)
{
    ScratchFolder folder;
    struct Case
    {
        const char* label;
        const char* name;
        std::string text;
        const char* error;
        // A file refused before its data is read leaves both old frames in place. The CSV file
        // with an empty first line is refused later, when the list has already been replaced, so 1
        // frame is left.
        int framesAfter; // -1: the frames are left alone
    };
    // The size cases use 9 << 20 = 9437184 bytes, above the limit of 8 << 20 = 8388608. The
    // upper-case ending of one of them shows that the choice of the text reader ignores case.
    const std::vector<Case> cases = {
        {"a missing CSV file", "missing.csv", "", "Could not open CSV file!", -1},
        {"an empty CSV file", "empty.csv", "", "Could not open CSV file!", -1},
        {"a CSV file over 8 MB", "huge.csv", std::string(9 << 20, '1'), "Could not open CSV file!", -1},
        {"a CSV file whose first line is empty", "blank.csv", "\n100,0.5\n", "File is not CSV file!", 1},
        {"a missing text file", "missing.txt", "", "Could not load text file!", -1},
        {"a text file over 8 MB", "huge.TXT", std::string(9 << 20, 'x'), "Could not load text file!", -1},
        {"the partials format", "p.txt", "par-text-partials-format\n",
         "par-text-partials-format is not supported. You can load only par-text-frame-format", -1},
        {"another text", "q.txt", "hello\n", "Unknown text file format", -1},
        {"an empty text file", "r.txt", "", "Unknown text file format", -1},
        {"a missing frame count line", "s.txt", "par-text-frame-format\ntype\npartials-count 1\nframe-data\n",
         "Text file format error", -1},
        {"headings out of order", "t.txt",
         "par-text-frame-format\ntype\nframe-count 1\npartials-count 1\nframe-data\n",
         "Text file format error", -1},
        {"the format line alone", "u.txt", "par-text-frame-format", "Text file format error", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The two missing files must not be written. Making a std::string of one side compares the
        // characters; two plain pointers would compare addresses.
        if (c.name != std::string("missing.csv") && c.name != std::string("missing.txt"))
            WriteTextFile(folder / c.name, c.text);
        TArray<time_frame> frames;
        frames.Add(time_frame());
        frames.Add(time_frame());
        PString error;
        EXPECT_EQ(ImportPartials((folder / c.name).c_str(), frames, error), -1);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(frames.CountItems(), c.framesAfter < 0 ? 2 : c.framesAfter);
    }
    // A folder and a zero byte inside the data.
    PString error;
    TArray<time_frame> frames;
    EXPECT_EQ(ImportPartials(folder.Path().c_str(), frames, error), -1);
    EXPECT_EQ(error, "Could not open CSV file!");
    // The zero byte is added as a string of length one, because inside a literal it would end the
    // text at that place.
    WriteTextFile(folder / "z.txt",
                  std::string(kFrameHeader) + "0.0 1 0 100 0.5 " + std::string(1, '\0') + " 1 2 3\n");
    frames.MakeEmpty();
    ASSERT_EQ(ImportPartials((folder / "z.txt").c_str(), frames, error), 0);
    // Only the frame before the zero byte is asked for; what becomes of the bytes after it is left
    // open.
    EXPECT_GE(frames.CountItems(), 1);
}
