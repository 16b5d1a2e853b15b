#pragma once

#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/TList.h"
#include "tests/support/WrittenBytes.h"
#include "theory/BasicChord.h"
#include "theory/ChordLibrary.h"
#include "theory/Scale.h"
#include "theory/ScaleKinds.h"
#include "theory/ScaleLibrary.h"
#include "theory/TheorySettings.h"
#include "theory/UnknownChordName.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The settings the theory reads live in the application's settings message: each test that changes one
// brings its own application, so nothing leaks into the next test.
class TheorySettingsForTest
{
public:
    TheorySettingsForTest() : fApp(std::make_unique<PApplication>("", false)) {}
    void Set(const TheorySetting& setting, int32_t value) { fApp->Settings().SetInt32(setting.key, value); }

private:
    std::unique_ptr<PApplication> fApp;
};

// A chord table standing in for the chord library, in library order, with the searches the chord model and
// the scales use. Tests that get the real library register it instead of this one.
struct TestChordRow
{
    const char* name;
    const char* shortNames;
    std::vector<int16_t> intervals;
};

inline std::vector<TestChordRow> DefaultTestChords()
{
    return {
        {"Major", ",M,Maj", {0, 4, 7}},
        {"Minor", "m,min", {0, 3, 7}},
        {"5th", "5", {0, 7}},
        {"Augmented", "aug,+,augmented", {0, 4, 8}},
        {"Diminished", "dim,diminished", {0, 3, 6}},
        {"Sus 2", "sus2", {0, 2, 7}},
        {"Sus 4", "sus4", {0, 5, 7}},
        {"Dominant 7th", "7", {0, 4, 7, 10}},
        {"Major 7th", "maj7, M7", {0, 4, 7, 11}},
        {"Minor 7th", "m7, min7", {0, 3, 7, 10}},
        {"Major 6th", "6", {0, 4, 7, 9}},
        {"Minor 6th", "m6", {0, 3, 7, 9}},
        {"Minor 7th Flat 5th", "m7b5", {0, 3, 6, 10}},
        {"Diminished 7th", "dim7", {0, 3, 6, 9}},
        {"6/9", "6/9", {0, 4, 7, 9, 14}},
        {"Add 9th", "add9", {0, 4, 7, 14}},
    };
}

class TestChordLibrary : public ChordLibrary
{
public:
    explicit TestChordLibrary(const std::vector<TestChordRow>& rows = DefaultTestChords())
    {
        for (const TestChordRow& row : rows)
        {
            BasicChord chord(row.name, static_cast<int>(row.intervals.size()), row.intervals.data());
            chord.shortNames.SetTo(row.shortNames);
            fChords.push_back(chord);
        }
        fPrevious = GetChordLibrary();
        SetChordLibrary(this);
    }
    ~TestChordLibrary() override { SetChordLibrary(fPrevious); }

    bool CopyFirstChord(const std::function<bool(const BasicChord&)>& match, BasicChord* out) override
    {
        for (const BasicChord& chord : fChords)
            if (match(chord))
            {
                *out = chord;
                return true;
            }
        return false;
    }

    int FindChord(const unsigned char* pitches, int count, BasicChord* out, bool, bool withOctave) override
    {
        out->Clear();
        if (count <= 0) return 0;
        for (const BasicChord& chord : fChords)
        {
            if (chord.intervals.Count() != count) continue;
            bool same = true;
            for (int j = 0; j < count && same; ++j)
                same = chord.intervals[j] - chord.intervals[0] == pitches[j] - pitches[0];
            if (!same) continue;
            *out = chord;
            out->root = static_cast<int16_t>(pitches[0] % 12);
            out->octave = withOctave ? pitches[0] / 12 : -1;
            return 0;
        }
        std::vector<int16_t> wide(pitches, pitches + count);
        for (int i = 0; i < count; ++i)
            out->intervals.Add(static_cast<int16_t>(pitches[i] - pitches[0]));
        out->root = static_cast<int16_t>(pitches[0] % 12);
        out->name = NameUnknownChord(kUnknownChordNamingDefault, count, wide.data(), nullptr);
        out->shortNames = out->name;
        return 0;
    }

    int GetChordByName(const char* name, BasicChord* out) override
    {
        if (name == nullptr) return -1;
        for (const BasicChord& chord : fChords)
            if (CompareNoCase(chord.name.String(), name) == 0)
            {
                if (out != nullptr) *out = chord;
                return 0;
            }
        return -1;
    }

    void CollectChordsForRoot(const Scale* scale, int root, TList<BasicChord*>* out) override
    {
        for (const BasicChord& chord : fChords)
        {
            BasicChord onRoot(chord);
            onRoot.SetRoot(root);
            if (scale == nullptr || scale->ContainsChord(onRoot)) out->AddItem(new BasicChord(onRoot));
        }
    }

private:
    std::vector<BasicChord> fChords;
    ChordLibrary* fPrevious = nullptr;
};

// The scale kinds the code knows, plus the chromatic scale, standing in for the scale library.
class TestScaleLibrary : public ScaleLibrary
{
public:
    TestScaleLibrary()
    {
        for (const ScaleKind& kind : kScaleKinds)
        {
            const std::string name(kind.name);
            fScales.emplace_back(name.c_str(), 7, kind.intervals.data());
        }
        fScales.emplace_back("Chromatic", 12, kChromaticIntervals.data());
        fPrevious = GetScaleLibrary();
        SetScaleLibrary(this);
    }
    ~TestScaleLibrary() override { SetScaleLibrary(fPrevious); }

    bool FindScale(const char* name, Scale* out) override
    {
        for (const Scale& scale : fScales)
            if (CompareNoCase(scale.name.String(), name) == 0)
            {
                *out = scale;
                return true;
            }
        return false;
    }

private:
    std::vector<Scale> fScales;
    ScaleLibrary* fPrevious = nullptr;
};

// The source tree: VQ_SOURCE_DIR when set (ctest sets it), else found from this file's path, which ccache may
// have made relative to the build folder.
inline std::filesystem::path SourceTree()
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0) return source;
    return std::filesystem::absolute(
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path());
}

// Whether the outside implementation of the theory checks (node with the tonal package) can run.
inline bool TonalAvailable(const std::filesystem::path& tonal)
{
    return std::system("node --version > /dev/null 2>&1") == 0 && std::filesystem::exists(tonal);
}

inline std::string TheoryDataFile(const std::string& name)
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/tests/data/theory/" + name;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "theory" / name).string();
}

// A file of the default data the program ships (data/ in the source tree).
inline std::string DefaultDataFile(const std::string& name)
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/data/" + name;
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / name)
        .string();
}

inline std::vector<uint8_t> ReadStoredFileBytes(const std::string& path)
{
    PBuffer file;
    if (file.ReadFile(path.c_str()) != 0) return {};
    return std::vector<uint8_t>(file.Data(), file.Data() + file.Capacity());
}

inline std::vector<int> ListOf(std::span<const int16_t> values)
{
    return std::vector<int>(values.begin(), values.end());
}

inline Scale ScaleOn(const char* name, int root, std::initializer_list<int16_t> intervals)
{
    std::vector<int16_t> values(intervals);
    Scale scale(name, static_cast<int>(values.size()), values.data());
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}
