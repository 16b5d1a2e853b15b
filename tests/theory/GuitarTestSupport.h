#pragma once

#include "framework/PBuffer.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "tests/support/WrittenBytes.h"
#include "theory/GuitarFingering.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The theory fixtures: $VQ_SOURCE_DIR/tests/data/theory, else found from this file's place in the tree.
inline std::string TheoryFixture(const std::string& name)
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/tests/data/theory/" + name;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "theory" / name).string();
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    PBuffer file;
    if (file.ReadFile(path.c_str()) != 0) return {};
    return std::vector<uint8_t>(file.Data(), file.Data() + file.Capacity());
}

inline TArray<int> Notes(std::initializer_list<int> notes)
{
    return TArray<int>(notes);
}

inline std::string Text(const guitar_fingering& fingering)
{
    return std::string(GetFingeringText(fingering).String());
}

inline std::vector<std::string> Texts(const TArray<guitar_fingering>& list)
{
    std::vector<std::string> texts;
    for (const guitar_fingering& fingering : list)
        texts.push_back(Text(fingering));
    return texts;
}

// A fingering from its text form ("X 3 2 O 1 O"), string i at entry i; note bytes 0.
inline guitar_fingering FingeringFromFrets(std::initializer_list<int> frets)
{
    guitar_fingering fingering;
    int i = 0;
    for (int fret : frets)
    {
        fingering.positions[i] = guitar_position{static_cast<int8_t>(i), static_cast<int8_t>(fret), -1, 0};
        ++i;
    }
    fingering.count = static_cast<int8_t>(i);
    return fingering;
}

inline bool SameRecord(const guitar_fingering& a, const guitar_fingering& b)
{
    if (a.count != b.count || a.fingers != b.fingers || a.result != b.result) return false;
    for (int i = 0; i < kGuitarMaxStrings; ++i)
    {
        const guitar_position &p = a.positions[i], &q = b.positions[i];
        if (p.string != q.string || p.fret != q.fret || p.reserved != q.reserved || p.note != q.note)
            return false;
    }
    return true;
}

// "s:f:r:n" per position, for messages that show which byte differs.
inline std::string Dump(const guitar_fingering& fingering)
{
    std::string text = "count " + std::to_string(fingering.count) + " fingers " +
                       std::to_string(fingering.fingers) + " result " + std::to_string(fingering.result) +
                       ":";
    for (const guitar_position& p : fingering.positions)
        text += " " + std::to_string(p.string) + ":" + std::to_string(p.fret) + ":" +
                std::to_string(p.reserved) + ":" + std::to_string(p.note);
    return text;
}
