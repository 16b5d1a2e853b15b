#include "fileio/MusicXMLHarmony.h"

#include "framework/PBuffer.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// Leading digits as atol reads them, but saturated: a file may hold any number of digits and the tick
// arithmetic below must not overflow on them.
int64_t XmlInteger(const char* text)
{
    constexpr int64_t kLimit = int64_t(1) << 40;
    if (text == nullptr) return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = std::min(kLimit, value * 10 + (*text - '0'));
    return negative ? -value : value;
}

int64_t ChildInteger(const pugi::xml_node& node, const char* child)
{
    return XmlInteger(node.child(child).text().get());
}

bool FitsInTicks(__int128 value)
{
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

std::string ChordNameOf(const pugi::xml_node& harmony)
{
    const pugi::xml_node root = harmony.child("root");
    std::string name = root.child("root-step").text().get();
    const int64_t alter = ChildInteger(root, "root-alter");
    if (alter == -1)
        name += "b";
    else if (alter == 1)
        name += "#";

    // Only the kind's "text" attribute names the quality; the element's content is not read.
    std::string kind = harmony.child("kind").attribute("text").value();
    for (size_t at = kind.find("°"); at != std::string::npos; at = kind.find("°", at + 3))
        kind.replace(at, std::strlen("°"), "dim");
    name += kind;

    const pugi::xml_node degree = harmony.child("degree");
    if (degree)
    {
        const std::string value = degree.child("degree-value").text().get();
        const pugi::xml_node alterNode = degree.child("degree-alter");
        const int64_t degreeAlter = XmlInteger(alterNode.text().get());
        const std::string type = degree.child("degree-type").text().get();
        if (type == "add")
        {
            if (alterNode && degreeAlter == -1)
                name += "b";
            else if (alterNode && degreeAlter == 1)
                name += "#";
            else if (alterNode && degreeAlter == 0)
                name += "/";
            name += value;
        }
        else if (type == "alter")
        {
            if (degreeAlter == -1)
                name += "b";
            else if (degreeAlter == 1)
                name += "#";
            name += value;
        }
        else if (type == "subtract")
        {
            name += "no " + value;
        }
    }
    return name;
}

} // namespace

bool ReadMusicXMLHarmony(const char* path, ChordProgression* progression, std::string* error)
{
    if (path == nullptr || progression == nullptr) return false;
    PBuffer file;
    if (const int32_t read = file.ReadFile(path, false, kMaxMusicXMLFileSize); read != 0)
    {
        if (error != nullptr) *error = "\"" + std::string(path) + "\" " + FileReadErrorText(read);
        return false;
    }
    pugi::xml_document document;
    if (!document.load_buffer(file.Data(), static_cast<size_t>(file.Capacity()))) return false;

    const pugi::xml_node firstAttributes =
        document.select_node("/score-partwise/part/measure/attributes").node();
    // Every duration is divided by the divisions: a file without them cannot be placed in time.
    if (ChildInteger(firstAttributes, "divisions") <= 0) return false;

    // Chords are collected apart and handed over only when the whole file was read, so a refused file leaves
    // the progression as it was.
    std::vector<std::unique_ptr<BasicChord>> chords;
    for (const pugi::xpath_node& partMatch : document.select_nodes("/score-partwise/part"))
    {
        // The time cursor of the part, in ticks: measures follow one another with the length of the
        // signature in force (a pickup marked implicit lasts as far as its notes), and inside a measure
        // notes, backups and forwards move it as MusicXML defines.
        int64_t divisions = 0;
        int64_t beats = 4;
        int64_t beatType = 4;
        __int128 measureStart = 0;
        for (const pugi::xml_node measure : partMatch.node().children("measure"))
        {
            __int128 cursor = measureStart;
            __int128 furthest = measureStart;
            for (const pugi::xml_node element : measure.children())
            {
                const std::string_view tag = element.name();
                if (tag == "attributes")
                {
                    if (element.child("divisions"))
                    {
                        divisions = ChildInteger(element, "divisions");
                        if (divisions <= 0) return false;
                    }
                    if (const pugi::xml_node time = element.child("time"))
                    {
                        beats = ChildInteger(time, "beats");
                        if (beats <= 0) beats = 4;
                        beatType = ChildInteger(time, "beat-type");
                        if (beatType <= 0) beatType = 4;
                    }
                }
                else if (tag == "note" || tag == "backup" || tag == "forward")
                {
                    if (divisions <= 0) return false;
                    const __int128 ticks = __int128(ChildInteger(element, "duration")) * 256 / divisions;
                    // A chord's further notes and grace notes start with the note before them.
                    if (tag == "note" && (element.child("chord") || element.child("grace"))) continue;
                    cursor += tag == "backup" ? -ticks : ticks;
                    furthest = std::max(furthest, cursor);
                }
                else if (tag == "harmony")
                {
                    if (divisions <= 0) return false;
                    __int128 start = cursor;
                    if (element.child("offset"))
                        start += __int128(ChildInteger(element, "offset")) * 256 / divisions;
                    const pugi::xml_node note = element.next_sibling("note");
                    __int128 length = 0;
                    if (note) length = __int128(ChildInteger(note, "duration")) * 256 / divisions;
                    if (!FitsInTicks(start) || !FitsInTicks(length) || !FitsInTicks(start + length))
                        return false;

                    // A later symbol at the same time (two before one note) replaces the earlier one; one
                    // moved by an offset stands on its own.
                    if (!chords.empty() && chords.back()->start == start) chords.pop_back();
                    auto chord = std::make_unique<BasicChord>(ChordNameOf(element).c_str());
                    chord->start = static_cast<int32_t>(start);
                    chord->length = static_cast<int32_t>(length);
                    chords.push_back(std::move(chord));
                }
                if (!FitsInTicks(cursor)) return false;
            }
            const bool implicit = std::string_view(measure.attribute("implicit").value()) == "yes";
            measureStart = implicit ? furthest : measureStart + __int128(beats) * (1024 / beatType);
            if (!FitsInTicks(measureStart)) return false;
        }
    }

    for (size_t i = 0; i + 1 < chords.size(); ++i)
    {
        const int64_t length = int64_t(chords[i + 1]->start) - chords[i]->start;
        if (!FitsInTicks(length)) return false;
        chords[i]->length = static_cast<int32_t>(length);
    }

    progression->chords.MakeEmpty();
    for (auto& chord : chords)
        progression->chords.AddItem(chord.release());
    return true;
}
