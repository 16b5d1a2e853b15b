/*
 * Pairs note-on and note-off events into notes with lengths, then derives from the finished list a
 * track's range, density, extent and kind. While a track is read, fNotes and fNextOpen grow
 * together and fOpen holds the ends of each key's chain of open notes. Classification works on the
 * plain note list, so it does not need that bookkeeping. The remaining functions turn header and
 * text bytes into values that are bounded or marked unusable.
 */
#include "fileio/MIDINoteRecorder.h"

#include <algorithm>
#include <cstdio>

void MIDINoteRecorder::NoteOn(int64_t time, int key, int velocity)
{
    key = ClampMIDIKey(key);
    const int32_t index = static_cast<int32_t>(fNotes.size());
    fNotes.push_back(
        {time, 0, 0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(std::clamp(velocity, 0, 127))});
    // Pushed together with the note, so one index addresses both vectors; -1 marks the end of a
    // chain.
    fNextOpen.push_back(-1);
    for (OpenKey& open : fOpen)
        if (open.key == key)
        {
            // If note 2 is open on key 60 and note 5 starts there, fNextOpen[2] becomes 5 and the
            // tail 5. The head stays 2, so the next note-off closes note 2.
            fNextOpen[static_cast<size_t>(open.tail)] = index;
            open.tail = index;
            return;
        }
    fOpen.push_back({static_cast<uint8_t>(key), index, index});
}

bool MIDINoteRecorder::NoteOff(int64_t time, int key, int32_t minimumLength)
{
    key = ClampMIDIKey(key);
    for (size_t i = 0; i < fOpen.size(); ++i)
    {
        OpenKey& open = fOpen[i];
        if (open.key != key) continue;
        const int32_t index = open.head;
        MIDIImportNote& note = fNotes[static_cast<size_t>(index)];
        // Both times as 32-bit values, as the length field holds them; a file long enough to wrap them gives
        // a clamped length rather than a negative one.
        const int64_t length = std::clamp<int64_t>(time - note.start, 0, INT32_MAX);
        note.length = std::max(static_cast<int32_t>(length), minimumLength);
        const int32_t next = fNextOpen[static_cast<size_t>(index)];
        if (next < 0)
        {
            // The order of fOpen carries no meaning, so the last entry fills the gap instead of
            // shifting the rest.
            fOpen[i] = fOpen.back();
            fOpen.pop_back();
        }
        else
            open.head = next;
        return true;
    }
    return false;
}

// Call it after the last event: fNotes stays, but fNextOpen no longer runs in step with it, which
// NoteOn and NoteOff rely on.
void MIDINoteRecorder::CloseBookkeeping()
{
    fOpen.clear();
    fOpen.shrink_to_fit();
    fNextOpen.clear();
    fNextOpen.shrink_to_fit();
}

MIDINoteClassification ClassifyMIDINotes(const std::vector<MIDIImportNote>& notes, int32_t division,
                                         int channel)
{
    MIDINoteClassification out;
    const size_t n = notes.size();
    if (n == 0 || division <= 0)
    {
        if (n != 0) out.kind = channel == 9 ? "Percussion" : "Probably percussion";
        return out;
    }
    // One large overlap is tolerated (a held note under a pickup); the second makes the track polyphonic.
    const int64_t limit = (division >> 2) + (division >> 1);
    // Overlap is measured between neighbours in the list. At division 96 the limit is 24 + 48 = 72
    // ticks: a note at 0 of length 200 followed by one at 96 overlaps by 104 and counts.
    int overlaps = 0;
    out.kindFlags = 1;
    for (size_t i = 0; i + 1 < n; ++i)
        if (notes[i].start + notes[i].length - notes[i + 1].start > limit && ++overlaps == 2)
        {
            out.kindFlags = 2;
            break;
        }
    bool anyLength = false;
    bool used[128] = {};
    int lowest = 127, highest = 0;
    int64_t lengthSum = 0;
    for (const MIDIImportNote& note : notes)
    {
        anyLength = anyLength || note.length > 0;
        used[note.key] = true;
        lowest = std::min<int>(lowest, note.key);
        highest = std::max<int>(highest, note.key);
        lengthSum += note.length;
    }
    if (!anyLength) out.kindFlags |= 4;
    out.distinctKeys = static_cast<int32_t>(std::count(std::begin(used), std::end(used), true));
    out.lowestKey = lowest;
    out.highestKey = highest;
    // Lengths 48 and 96 at division 96 give 144 / (2 * 96) = 0.75 quarter notes.
    out.meanLength = static_cast<float>(static_cast<double>(lengthSum) / (static_cast<double>(n) * division));

    // Notes closer than a 32nd count as one onset, so a chord counts once. The gap runs from the
    // last counted onset: at division 96 it is 12 ticks, and starts at 0, 5, 11 and 12 make two
    // onsets.
    const int64_t onsetGap = division >> 3;
    int64_t lastOnset = notes[0].start;
    int64_t onsets = 1;
    for (size_t i = 1; i < n; ++i)
        if (notes[i].start - lastOnset >= onsetGap)
        {
            ++onsets;
            lastOnset = notes[i].start;
        }
    const int64_t lastEnd = notes[n - 1].start + notes[n - 1].length;
    // A track whose only notes end at tick 0 has no span to spread its onsets over: 0, not a division by 0.
    out.onsetDensity =
        lastEnd > 0
            ? static_cast<float>(static_cast<double>(onsets) * division / static_cast<double>(lastEnd))
            : 0.0f;

    const int64_t first = MIDIFileTicksToTicks(notes[0].start, division);
    const int64_t last = MIDIFileTicksToTicks(lastEnd, division);
    // At division 96 a first start of 100 is model tick 266 and rounds down to 256; an end of 200
    // is 533 and rounds up to 768. The cap INT32_MAX - 255 is itself a multiple of 256, so a
    // clamped value still falls on a quarter.
    out.start = static_cast<int32_t>(std::clamp<int64_t>(first / 256 * 256, 0, INT32_MAX - 255));
    out.end = static_cast<int32_t>(std::clamp<int64_t>((last + 255) / 256 * 256, 0, INT32_MAX - 255));

    if (channel == 9)
        out.kind = "Percussion";
    else if ((out.kindFlags & 4) != 0)
        out.kind = "Probably percussion";
    else
        out.kind = (out.kindFlags & 1) != 0 ? "Monophonic" : "Polyphonic";
    return out;
}

int32_t ResolveMIDIDivision(int headerDivision, std::string& note)
{
    note.clear();
    if ((headerDivision & 0x8000) == 0) return headerDivision;
    // The high byte is a negative frame rate. For 0xE728 it is -25, giving 25 frames of 40 ticks,
    // or 1000 ticks a second and a division of 500.
    const int frames = -static_cast<int8_t>(headerDivision >> 8);
    const int ticksPerFrame = headerDivision & 0xFF;
    // At 120 BPM a quarter note lasts half a second.
    const int32_t division = frames * ticksPerFrame / 2;
    if (division <= 0) return 0;
    char text[160];
    std::snprintf(
        text, sizeof text,
        "The file counts time in SMPTE frames (%d per second, %d ticks each); it was read at 120 BPM.\n",
        frames, ticksPerFrame);
    note = text;
    return division;
}

std::string BoundedMIDIText(const uint8_t* bytes, int length, int capacity)
{
    std::string text;
    if (bytes == nullptr || length <= 0 || capacity <= 1) return text;
    const int n = std::min(length, capacity - 1);
    for (int i = 0; i < n && bytes[i] != 0; ++i)
        text.push_back(static_cast<char>(bytes[i]));
    return text;
}
