// Chord and scale detection over the imported and analysed records of a MIDI import, on the calling thread or
// as a cancellable job, with the texts that show its results.
#include "fileio/MIDITrackImport.h"

#include "framework/LocaleFreeNumbers.h"
#include "framework/PSemaphore.h"
#include "framework/RunAsync.h"
#include "framework/TArray.h"
#include "framework/TList.h"
#include "theory/BasicChord.h"
#include "theory/NoteNameRange.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "theory/Signature.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace
{
constexpr int kMaxChordNamesShown = 10;
constexpr uint32_t kChordTextStyle = 0; // letter names

bool IsAnalysisNoteValue(int value)
{
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16;
}

int64_t RoundToGrid64(int64_t ticks)
{
    return (ticks + 32) / 64 * 64;
}

// Whether one of the analysis notes sounds together with another: a later one that starts before its last
// tick and ends after its start (a note of no length: one that holds its tick). The first such pair answers.
bool AnyNotesOverlap(const std::vector<noteinfo>& notes)
{
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const noteinfo& note = notes[i];
        for (size_t j = i + 1; j < notes.size() && notes[j].start < note.end; ++j)
        {
            const noteinfo& other = notes[j];
            if (note.start == note.end ? (note.start >= other.start && note.start <= other.end)
                                       : other.end > note.start)
                return true;
        }
    }
    return false;
}

// "%d bars %d beats", or "%d bars" on a whole bar; beats are quarter notes whatever the denominator.
std::string LengthText(int quarters, int numerator)
{
    char text[64];
    if (numerator < 1) numerator = 4;
    if (quarters % numerator == 0)
        std::snprintf(text, sizeof text, "%d bars", quarters / numerator);
    else
        std::snprintf(text, sizeof text, "%d bars %d beats", quarters / numerator, quarters % numerator);
    return text;
}
} // namespace

PString FormatPlayTime(int quarters, float tempo)
{
    const int64_t hundredths =
        tempo > 0.0f ? static_cast<int64_t>(static_cast<double>(quarters) * 6000.0 / tempo) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                  static_cast<long long>(hundredths % 6000 / 100),
                  static_cast<long long>(hundredths % 6000 % 100));
    PString out;
    out = text; // assigned, the text is copied (constructed from the array, the string would borrow it)
    return out;
}

MidiImportContext::~MidiImportContext()
{
    // A job captured this context: it must end before the context goes.
    WaitForDetection();
}

void MidiImportContext::WaitForDetection()
{
    if (!fDetection) return;
    fDetection->Acquire();
    fDetection->Release();
}

void MidiImportContext::RunScaleAndChordDetection()
{
    // A job started from the switches may still run: a synchronous run waits for it rather than work on the
    // same lists at the same time.
    if (fDetection) fDetection->Acquire();
    RunDetection();
    if (fDetection) fDetection->Release();
}

void MidiImportContext::RunScaleAndChordDetectionInSeparateThread()
{
    if (!fDetection) fDetection = std::make_unique<PSemaphore>(1);
    fCancel.store(1);
    if (fPending.fetch_add(1) >= 2)
    {
        fPending.fetch_sub(1);
        return;
    }
    fDetection->Acquire();
    fPending.fetch_sub(1);
    fJobs.fetch_add(1);
    const bool started = RunAsync(
        [this]
        {
            fCancel.store(0);
            chordsText = "-";
            if (onJobStart) onJobStart();
            RunDetection();
            fCancel.store(0);
            fJobs.fetch_sub(1);
            // Before the release, so that whoever waits for the job also waits for this.
            if (onJobEnd) onJobEnd();
            fDetection->Release();
        });
    if (!started)
    {
        fJobs.fetch_sub(1);
        fDetection->Release();
    }
}

namespace
{
// A stable sort by start of notes whose starts lie in [0, 2^22): false, and the list as it was, otherwise.
bool SortByStartInTwoPasses(std::vector<noteinfo>& notes)
{
    constexpr int kBits = 11;
    constexpr uint32_t kBuckets = 1u << kBits;
    for (const noteinfo& note : notes)
        if (static_cast<uint32_t>(note.start) >= (1u << (2 * kBits))) return false;
    std::vector<noteinfo> other(notes.size());
    std::vector<size_t> at(kBuckets);
    for (int shift = 0; shift < 2 * kBits; shift += kBits)
    {
        const auto bucket = [shift](const noteinfo& note)
        { return (static_cast<uint32_t>(note.start) >> shift) & (kBuckets - 1); };
        std::fill(at.begin(), at.end(), 0);
        for (const noteinfo& note : notes)
            ++at[bucket(note)];
        size_t sum = 0;
        for (size_t& slot : at)
            sum += std::exchange(slot, sum);
        for (const noteinfo& note : notes)
            other[at[bucket(note)]++] = note;
        notes.swap(other);
    }
    return true;
}
} // namespace

void MidiImportContext::CollectAnalysisNotes(std::vector<noteinfo>& out,
                                             const std::vector<char>& inOrder) const
{
    out.clear();
    const int32_t division = data.division;
    if (division < 1) return;
    const int32_t imprecision = std::clamp(settings.allowedImprecision, 0, 64);
    // Where each record's notes begin in out.
    std::vector<size_t> runs;
    for (size_t r = 0; r < data.records.size(); ++r)
    {
        const auto& record = data.records[r];
        if (record->import == 0 || record->analyse == 0) continue;
        runs.push_back(out.size());
        // No note from the first that starts past the stretch an import takes is collected.
        const std::vector<MIDIImportNote>& notes = record->notes.Notes();
        const int64_t shift = trimSilence != 0 ? data.firstBeat : 0;
        const auto stop =
            inOrder[r] != 0
                ? std::partition_point(
                      notes.begin(), notes.end(),
                      [&](const MIDIImportNote& note)
                      { return MIDIFileTicksToTicks(note.start, division) - shift < kMaxImportTicks; })
                : notes.end();
        for (auto it = notes.begin(); it != stop; ++it)
        {
            const MIDIImportNote& note = *it;
            int64_t start = MIDIFileTicksToTicks(note.start, division);
            int64_t end = MIDIFileTicksToTicks(note.start + note.length, division);
            if (trimSilence != 0)
            {
                start -= data.firstBeat;
                end -= data.firstBeat;
                if (start < 0) continue;
            }
            if (start >= kMaxImportTicks) continue;
            end = std::min(end, kMaxImportTicks);
            // A note played a little early still belongs to the beat it leads into.
            const int64_t position = start % 256;
            if (position > 256 - imprecision) start = start - position + 256;
            out.push_back({static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX)),
                           static_cast<int32_t>(std::clamp<int64_t>(end - 1, INT32_MIN, INT32_MAX)),
                           note.key});
        }
    }
    // In start order, notes of one start in the order they were collected. Each record's notes mostly are in
    // order already: each run is sorted on its own, then neighbouring runs are merged (earlier runs first
    // among equal starts), which gives what sorting the whole list stably gives.
    const auto byStart = [](const noteinfo& a, const noteinfo& b) { return a.start < b.start; };
    runs.push_back(out.size());
    // Several records' notes, whose starts all lie in the stretch an import takes: sorted stably in two
    // passes by 11 bits of the start each, the low bits first (the same order, with no rounds of merging).
    if (runs.size() > 2 && SortByStartInTwoPasses(out)) return;
    for (size_t r = 0; r + 1 < runs.size(); ++r)
    {
        const auto from = out.begin() + static_cast<std::ptrdiff_t>(runs[r]);
        const auto to = out.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]);
        if (!std::is_sorted(from, to, byStart)) std::stable_sort(from, to, byStart);
    }
    // Each round merges into a second list of the same size, which then changes places with out: one buffer
    // for all rounds rather than one per merge.
    std::vector<noteinfo> other;
    if (runs.size() > 2) other.resize(out.size());
    while (runs.size() > 2)
    {
        std::vector<size_t> merged;
        const auto at = [](std::vector<noteinfo>& list, size_t i)
        { return list.begin() + static_cast<std::ptrdiff_t>(i); };
        for (size_t r = 0; r + 1 < runs.size(); r += 2)
        {
            merged.push_back(runs[r]);
            if (r + 2 < runs.size())
                std::merge(at(out, runs[r]), at(out, runs[r + 1]), at(out, runs[r + 1]), at(out, runs[r + 2]),
                           at(other, runs[r]), byStart);
            else
                std::copy(at(out, runs[r]), at(out, runs[r + 1]), at(other, runs[r]));
        }
        merged.push_back(runs.back());
        out.swap(other);
        runs = std::move(merged);
    }
}

void MidiImportContext::DetectChordsInSegment(const MidiSignatureChange& change, size_t index)
{
    const int32_t division = std::max(data.division, 1);
    const int64_t songLength =
        std::min((static_cast<int64_t>(data.fileLength) + division - 1) / division * 256, kMaxImportTicks);
    const int64_t start = RoundToGrid64(MIDIFileTicksToTicks(change.tick, division));
    // Like the structure, the chords end at the import's limit, however late the next signature change.
    const int64_t end =
        index + 1 < data.signatures.size()
            ? std::min(RoundToGrid64(MIDIFileTicksToTicks(data.signatures[index + 1].tick, division)),
                       songLength)
            : songLength;
    if (end <= start) return;
    Signature signature;
    signature.numerator =
        static_cast<int8_t>(change.numerator >= 1 && change.numerator <= 127 ? change.numerator : 4);
    signature.denominator =
        static_cast<int8_t>(IsAnalysisNoteValue(change.denominator) ? change.denominator : 4);
    const TArray<noteinfo> notes(fAnalysisNotes);
    TList<BasicChord*> found;
    BasicChord::DetectChords(notes, static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX)),
                             static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)), found, signature,
                             static_cast<uint32_t>(settings.chordDetectionOptions), fHistogram.data());
    for (int i = 0; i < found.CountItems(); ++i)
        detectedChords.emplace_back(found.ItemAt(i));
}

void MidiImportContext::RunDetection()
{
    detectedChords.clear();
    const int32_t division = data.division;
    const int64_t songLength =
        division < 1 ? 256
                     : std::min((static_cast<int64_t>(data.fileLength) + division - 1) / division * 256,
                                kMaxImportTicks);

    // The span of the imported records only.
    int32_t smallest = INT32_MAX, largest = 0;
    for (const auto& record : data.records)
        if (record->import != 0)
        {
            smallest = std::min(smallest, record->firstBeat);
            largest = std::max(largest, record->end);
        }
    data.end = largest;
    data.firstBeat = largest == 0 ? 0 : smallest;

    // Whether each imported record's notes stand in start order, asked once for the collection here and the
    // count of the notes left out at the end.
    std::vector<char> inOrder(data.records.size(), 0);
    for (size_t r = 0; r < data.records.size(); ++r)
        if (data.records[r]->import != 0)
            inOrder[r] = NotesInStartOrder(data.records[r]->notes.Notes()) ? 1 : 0;
    CollectAnalysisNotes(fAnalysisNotes, inOrder);
    if (fCancel.load() != 0) return;

    const bool oneMonophonic = data.records.size() == 1 && (data.records[0]->kindFlags & 1) != 0;
    monophonicHint = !fAnalysisNotes.empty() && (oneMonophonic || !AnyNotesOverlap(fAnalysisNotes));

    fHistogram.fill(0);
    for (const noteinfo& note : fAnalysisNotes)
        fHistogram[static_cast<size_t>(note.pitch % 12)] += static_cast<int64_t>(note.end) - note.start;

    bool fromMarkers = false;
    if (settings.importMarkersAsChords != 0 && !data.markers.empty())
    {
        fromMarkers = true;
        for (size_t i = 0; i < data.markers.size(); ++i)
        {
            const MidiMarker& marker = data.markers[i];
            if (!IsNoteNameInRange(marker.text.String()))
            {
                detectedChords.clear();
                fromMarkers = false;
                break;
            }
            auto chord = std::make_unique<BasicChord>(marker.text.String());
            const int64_t start = RoundToGrid64(MIDIFileTicksToTicks(marker.tick, std::max(division, 1)));
            const int64_t next =
                i + 1 < data.markers.size()
                    ? RoundToGrid64(MIDIFileTicksToTicks(data.markers[i + 1].tick, std::max(division, 1)))
                    : songLength;
            chord->start = static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX));
            chord->length = static_cast<int32_t>(std::clamp<int64_t>(next - start, 0, INT32_MAX));
            detectedChords.push_back(std::move(chord));
        }
    }
    if (!fromMarkers)
    {
        if (data.signatures.size() < 2)
        {
            int numerator = 4, denominator = 4;
            data.GetMainTimeSignature(numerator, denominator);
            // One segment from the start to the end of the last note.
            Signature signature;
            signature.numerator = static_cast<int8_t>(numerator >= 1 && numerator <= 127 ? numerator : 4);
            signature.denominator = static_cast<int8_t>(IsAnalysisNoteValue(denominator) ? denominator : 4);
            const TArray<noteinfo> notes(fAnalysisNotes);
            TList<BasicChord*> found;
            if (!fAnalysisNotes.empty())
                BasicChord::DetectChords(notes, 0, 0, found, signature,
                                         static_cast<uint32_t>(settings.chordDetectionOptions),
                                         fHistogram.data());
            for (int i = 0; i < found.CountItems(); ++i)
                detectedChords.emplace_back(found.ItemAt(i));
        }
        else
        {
            for (size_t i = 0; i < data.signatures.size() && fCancel.load() == 0; ++i)
                DetectChordsInSegment(data.signatures[i], i);
        }
    }
    if (fCancel.load() != 0) return;

    std::array<int32_t, 12> roots{};
    for (const auto& chord : detectedChords)
        if (chord->name.Length() > 0) ++roots[static_cast<size_t>(((chord->root % 12) + 12) % 12)];
    if (fCancel.load() != 0) return;

    candidateScales.clear();
    if (ScaleDB* db = GetScaleDB(); db != nullptr && !fAnalysisNotes.empty())
    {
        TList<Scale*> found;
        db->FindScalesForNoteWeights(fHistogram, &found, settings.scaleDetectionKind);
        for (int i = 0; i < found.CountItems(); ++i)
            candidateScales.emplace_back(found.ItemAt(i));
    }
    // Among equally good scales, the one whose tonic chord the piece opens with goes first.
    if (!detectedChords.empty())
        for (size_t i = 1; i < candidateScales.size(); ++i)
        {
            BasicChord tonic;
            candidateScales[i]->GetTonicChord(&tonic);
            if (detectedChords[0]->ContainsChord(tonic, nullptr))
            {
                std::rotate(candidateScales.begin(), candidateScales.begin() + static_cast<long>(i),
                            candidateScales.begin() + static_cast<long>(i) + 1);
                break;
            }
        }
    selectedScale = 0;

    chordWarning = "";
    if (!detectedChords.empty())
    {
        int64_t notes = 0;
        for (const auto& chord : detectedChords)
            notes += chord->intervals.Count();
        const double average = static_cast<double>(notes) / static_cast<double>(detectedChords.size());
        if (average < 3.0)
            chordWarning = kTooSimple;
        else if (average > 4.0)
            chordWarning = kTooComplex;
    }
    UpdateChordsText();

    if (data.division == 0) data.division = 96;
    const int32_t quarters =
        static_cast<int32_t>((static_cast<int64_t>(data.fileLength) + data.division - 1) / data.division);
    const int records = static_cast<int>(data.records.size());
    char line[512];
    const locale_free::NumericScope numbers; // a dot as the decimal mark
    if (data.signatures.size() >= 2)
        std::snprintf(line, sizeof line, "File: %d track%s, %.1f BPM, multiple time signatures", records,
                      records == 1 ? "" : "s", static_cast<double>(data.tempo));
    else
    {
        int numerator = 4, denominator = 4;
        if (data.signatures.size() == 1)
        {
            numerator = data.signatures[0].numerator;
            denominator = data.signatures[0].denominator;
        }
        int selection = 0;
        for (const auto& record : data.records)
            selection += record->import != 0 ? 1 : 0;
        const int selectionQuarters = (data.end - data.firstBeat) / 256;
        const std::string fileLength = LengthText(quarters, numerator);
        const std::string filePlay = FormatPlayTime(quarters, data.tempo).String();
        const std::string selectionLength = LengthText(selectionQuarters, numerator);
        const std::string selectionPlay = FormatPlayTime(selectionQuarters, data.tempo).String();
        char signature[16] = "-/-";
        if (numerator >= 1 && numerator <= 16 && IsAnalysisNoteValue(denominator))
            std::snprintf(signature, sizeof signature, "%d/%d", numerator, denominator);
        std::snprintf(
            line, sizeof line,
            "File: %d track%s, %.1f BPM, %s, length: %s (%s)   Selection: %d track%s, length: %s (%s)",
            records, records == 1 ? "" : "s", static_cast<double>(data.tempo), signature, fileLength.c_str(),
            filePlay.c_str(), selection, selection == 1 ? "" : "s", selectionLength.c_str(),
            selectionPlay.c_str());
    }
    fileInfo = line;
    trimSilenceEnabled = data.firstBeat > 0 || data.end < static_cast<int64_t>(quarters) * 256;
    lengthNotice =
        LengthNoticeFor(CountNotesPastTheLimit(trimSilence != 0 ? data.firstBeat : 0, true, &inOrder));
    completedRuns.fetch_add(1);
}

void MidiImportContext::UpdateChordsText()
{
    if (detectedChords.empty())
    {
        chordsText = "(None)";
        return;
    }
    PString text;
    const int shown = std::min<int>(kMaxChordNamesShown, static_cast<int>(detectedChords.size()));
    for (int i = 0; i < shown; ++i)
    {
        if (i > 0) text += "  ";
        text += detectedChords[static_cast<size_t>(i)]->GetDisplayNamePlain(kChordTextStyle, nullptr, false,
                                                                            false);
    }
    if (detectedChords.size() >= kMaxChordNamesShown) text += "...";
    chordsText = text;
}

std::vector<std::string> MidiImportContext::FillScaleList() const
{
    std::vector<std::string> items;
    for (const auto& scale : candidateScales)
        items.emplace_back(scale->name.String());
    return items;
}
