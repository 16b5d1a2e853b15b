/*
 * Reads a MIDI file into one record per track and channel, with its notes, controllers, program
 * and name, plus the markers, tempo, key and time signatures of the whole file. SMFReader drives
 * the work: it pulls bytes through a hook and reports events through others, which write into the
 * context's MidiImportData. After the read the signatures are put in order, notes beyond the
 * import limit are counted for a notice, and leading empty records are dropped. Finish is a
 * separate, later step that classifies the records and measures the file.
 */
#include "fileio/MIDITrackImport.h"

#include "fileio/SMFReader.h"
#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "framework/PSemaphore.h"
#include "library/DrumMapDB.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Controllers the import leaves out: bank select and the low halves of 14-bit controllers, and the
// registered-parameter, mode and channel messages.
bool IsDroppedController(int controller)
{
    // What passes is 1-31 and 64-97, so volume (7) and the sustain pedal (64) are kept.
    return controller == 0 || (controller >= 32 && controller <= 63) || controller >= 98;
}

constexpr const char* kNotOpened = "The requested MIDI file could not be opened.";
} // namespace

MidiImportContext::MidiImportContext() : data(this)
{
    if (DrumMapDB* maps = GetDrumMapDB())
    {
        PAutoLock lock(maps->GetLock());
        // Assigned while the lock is held. Without a database or that map, drumMap keeps its
        // initial value.
        if (const drummap* generalMIDI = maps->FindDrumMap(kGeneralMIDIDrumMap)) drumMap = *generalMIDI;
    }
}

// Gives the pitch class of the tonic, 0 for C, or -1 when sharps is out of range. Each sharp moves
// it up a fifth, and minor starts from A (9).
int KeySignatureRoot(int sharps, int minor)
{
    if (sharps < -7 || sharps > 7) return -1;
    const int root = (minor != 0 ? 9 : 0) + 7 * sharps;
    // C++ keeps the sign in a remainder, hence the added 12: one flat in major gives -7, then 5,
    // which is F. Two sharps give 14, then 2, which is D.
    return ((root % 12) + 12) % 12;
}

void MIDITrackInfo::Classify(int division)
{
    const MIDINoteClassification c = ClassifyMIDINotes(notes.Notes(), division, channel);
    kindFlags = c.kindFlags;
    distinctPitches = c.distinctKeys;
    // 128 lies above the highest key, so an empty record cannot be mistaken for one whose lowest
    // note is 0.
    lowestPitch = notes.Notes().empty() ? 128 : c.lowestKey;
    highestPitch = c.highestKey;
    onsetDensity = c.onsetDensity;
    averageLength = c.meanLength;
    firstBeat = c.start;
    end = c.end;
    kindText = c.kind;
    if (notes.Notes().empty())
    {
        import = analyse = convert = 0;
        return;
    }
    // For a record with notes import is left as it was; only analyse and convert are set here.
    // Channel 9 and tracks whose notes all lack a length are then taken out of both.
    analyse = convert = 1;
    if ((kindFlags & 4) != 0 || channel == 9) analyse = convert = 0;
}

// Restores the defaults that hold when a file never sets them, such as 120 BPM and no key (-1).
// The error and warning texts belong to the context and are cleared there.
void MidiImportData::Reset()
{
    records.clear();
    markers.clear();
    signatures.clear();
    tempo = 120.0f;
    keyRoot = keyMode = -1;
    division = 96;
    fileLength = 0;
    format = trackChunks = 0;
    currentTrackName.clear();
    currentInstrumentName.clear();
    currentRecord = 0;
    firstBeat = end = 0;
    currentTick = 0;
    smpteTime = false;
}

// Finds the record for an event, creating it if needed, so the result is never null. The current
// record is tried first, then one of the same channel bearing the current track or instrument
// name. With currentRecord at -1, as after a track start, the search is skipped and a new record
// is made; tracks of equal name and channel therefore stay apart.
MIDITrackInfo* MidiImportData::GetTrackInfoForChannel(int channel)
{
    if (currentRecord >= 0 && currentRecord < static_cast<int32_t>(records.size()))
    {
        MIDITrackInfo& current = *records[static_cast<size_t>(currentRecord)];
        if (current.channel == channel) return &current;
        for (auto& record : records)
            if (record->channel == channel &&
                (record->name.View() == currentTrackName || record->name.View() == currentInstrumentName))
                return record.get();
    }
    // Records are held by pointer, so growth of the vector does not move a record that a caller is
    // still using.
    auto record = std::make_unique<MIDITrackInfo>();
    record->channel = channel;
    record->name = !currentTrackName.empty() ? currentTrackName.c_str() : currentInstrumentName.c_str();
    records.push_back(std::move(record));
    currentRecord = static_cast<int32_t>(records.size() - 1);
    return records.back().get();
}

void MidiImportData::NoteOn(int channel, int pitch, int velocity)
{
    GetTrackInfoForChannel(channel)->notes.NoteOn(currentTick, pitch, velocity);
}

void MidiImportData::NoteOff(int channel, int pitch)
{
    // The fewest file ticks that still make one model tick, rounded up: 1 at division 96, 4 at
    // division 960 (three would convert to 0). A note closed at its own start thus does not
    // vanish.
    const int32_t minimum = static_cast<int32_t>((static_cast<int64_t>(division) + 255) / 256);
    GetTrackInfoForChannel(channel)->notes.NoteOff(currentTick, pitch, minimum);
}

// LoadMIDIBytes does not call this. It has to run before GetMainTimeSignature, which uses
// fileLength for the last signature's stretch. fileLength is in file ticks, while firstBeat and
// end are in model ticks.
void MidiImportData::Finish()
{
    int64_t latest = 0;
    int32_t smallest = INT32_MAX, largest = 0;
    for (auto& record : records)
    {
        record->Classify(division);
        for (const MIDIImportNote& note : record->notes.Notes())
            latest = std::max(latest, note.start + note.length);
        smallest = std::min(smallest, record->firstBeat);
        largest = std::max(largest, record->end);
    }
    fileLength = static_cast<int32_t>(std::min<int64_t>(latest, INT32_MAX));
    end = largest;
    firstBeat = records.empty() || end == 0 ? 0 : smallest;
}

// The signature in force for the longest single stretch wins, and the earlier one on a tie. With
// 4/4 at 0, 3/4 at 384 and a fileLength of 1920 the stretches are 384 and 1536, so the result is
// 3/4. Without signatures it is 4/4.
void MidiImportData::GetMainTimeSignature(int& numerator, int& denominator) const
{
    numerator = denominator = 4;
    int64_t longest = -1;
    for (size_t i = 0; i < signatures.size(); ++i)
    {
        const int64_t until = i + 1 < signatures.size() ? signatures[i + 1].tick : fileLength;
        const int64_t stretch = until - signatures[i].tick;
        if (stretch > longest)
        {
            longest = stretch;
            numerator = signatures[i].numerator;
            denominator = signatures[i].denominator;
        }
    }
}

// inOrder, when given, holds one flag per record in the order of data.records, nonzero where the
// notes are sorted; it saves testing the order again. A flag wrongly set would make the halving
// search miscount.
int64_t MidiImportContext::CountNotesPastTheLimit(int32_t firstBeat, bool importedOnly,
                                                  const std::vector<char>* inOrder) const
{
    // A division of 0 would convert each start to 0 and hide long files, so at least 1 is used.
    const int32_t division = std::max(data.division, 1);
    int64_t leftOut = 0;
    for (size_t r = 0; r < data.records.size(); ++r)
    {
        const auto& record = data.records[r];
        if (importedOnly && record->import == 0) continue;
        const std::vector<MIDIImportNote>& notes = record->notes.Notes();
        // The limit is counted from firstBeat in model ticks. At division 96 and firstBeat 0, a
        // note at file tick 768,000 converts to 2,048,000 and is the first left out.
        const auto past = [&](const MIDIImportNote& note)
        { return MIDIFileTicksToTicks(note.start, division) - firstBeat >= kMaxImportTicks; };
        if (inOrder != nullptr ? (*inOrder)[r] != 0 : NotesInStartOrder(notes))
            leftOut +=
                notes.end() - std::partition_point(notes.begin(), notes.end(),
                                                   [&](const MIDIImportNote& note) { return !past(note); });
        else
            leftOut += std::count_if(notes.begin(), notes.end(), past);
    }
    return leftOut;
}

PString MidiImportContext::LengthNoticeFor(int64_t leftOut)
{
    if (leftOut <= 0) return PString();
    // Formatted into a string of its own: a PString made from a bare C text would only borrow it.
    return PString::Format(
        "The file is longer than %lld bars of 4/4: only its first %lld quarter notes are imported, %lld "
        "note%s "
        "after them %s left out!",
        static_cast<long long>(kMaxImportTicks / (4 * 256)), static_cast<long long>(kMaxImportTicks / 256),
        static_cast<long long>(leftOut), leftOut == 1 ? "" : "s", leftOut == 1 ? "is" : "are");
}

void MidiImportContext::NoteWhatIsLeftOut()
{
    // Counted from the file's start over every track, as a dropped file is built; the page's analysis counts
    // again for its own selection and Trim Silence.
    lengthNotice = LengthNoticeFor(CountNotesPastTheLimit(0, false));
    // An empty notice means that nothing was left out. Otherwise the text is kept by itself and
    // also joins the general warnings.
    if (lengthNotice.IsEmpty()) return;
    warningsText += lengthNotice;
    warningsText += "\n";
}

void MidiImportContext::LoadMIDIFile(PString& result, const char* path, PString& warnings)
{
    std::vector<uint8_t> bytes;
    const int32_t read = ReadSMFFile(path, bytes);
    LoadMIDIBytes(result, bytes.data(), bytes.size(), path, warnings);
    // Written after the call because LoadMIDIBytes clears errorText when it starts. The result
    // text stays the one the parse gave.
    if (read != 0)
        errorText = PString::Format("\"%s\" %s", path != nullptr ? path : "", FileReadErrorText(read));
}

// An empty result means success; otherwise it holds the message to show. Each load starts from a
// reset model and cleared texts, so nothing carries over from an earlier file.
void MidiImportContext::LoadMIDIBytes(PString& result, const uint8_t* bytes, size_t size, const char* path,
                                      PString& warnings)
{
    midipath = path != nullptr ? path : "";
    data.Reset();
    errorText = "";
    warningsText = "";
    lengthNotice = "";
    if (bytes == nullptr || size == 0)
    {
        result = kNotOpened;
        return;
    }

    size_t position = 0;
    bool refused = false;
    SMFHooks hooks;
    // Made before the hooks are filled because many of them ask it for the current time.
    SMFReader reader(hooks);
    MidiImportData& model = data;
    // The bytes are unsigned, so 0xFF arrives as 255 and stays distinct from the -1 that marks the
    // end.
    hooks.Mf_getc = [&] { return position < size ? bytes[position++] : -1; };
    hooks.InputSize = [&] { return static_cast<int>(std::min<size_t>(size, INT32_MAX)); };
    hooks.OnError = [this](const char* text)
    {
        errorText += text;
        errorText += "\n";
    };
    hooks.OnWarning = [this](const char* text)
    {
        warningsText += text;
        warningsText += "\n";
    };
    hooks.OnHeader = [&](int format, int tracks, int division)
    {
        model.format = format;
        model.trackChunks = tracks;
        std::string note;
        model.division = ResolveMIDIDivision(division, note);
        // ResolveMIDIDivision leaves a note only for an SMPTE division it could convert, so the
        // note doubles as the flag.
        model.smpteTime = !note.empty();
        warningsText += note.c_str();
        if (model.division == 0) refused = true;
    };
    hooks.OnTrackStart = [&]
    {
        model.currentTrackName.clear();
        model.currentInstrumentName.clear();
        // Makes the track's first channel event open a new record. The names are cleared with it,
        // since they belong to the track just ended.
        model.currentRecord = -1;
    };
    // Events after a refused header have no time to stand in: they are not recorded.
    hooks.OnNoteOn = [&](int channel, int pitch, int velocity)
    {
        if (refused) return;
        model.currentTick = reader.CurrentTime();
        // In MIDI a note-on of velocity 0 stands for a note-off.
        if (velocity <= 0)
            model.NoteOff(channel, pitch);
        else
            model.NoteOn(channel, pitch, velocity);
    };
    hooks.OnNoteOff = [&](int channel, int pitch, int)
    {
        if (refused) return;
        model.currentTick = reader.CurrentTime();
        model.NoteOff(channel, pitch);
    };
    hooks.OnControlChange = [&](int channel, int controller, int value)
    {
        // Tested before the record is looked up, so a dropped controller does not create one.
        if (refused || IsDroppedController(controller)) return;
        model.GetTrackInfoForChannel(channel)->controllers.push_back(
            {reader.CurrentTime(), 0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)});
    };
    hooks.OnPitchBend = [&](int channel, int low, int high)
    {
        if (refused) return;
        // The status byte carries no channel, as the record holds it. The two data bytes are the
        // low and high seven bits of the bend.
        model.GetTrackInfoForChannel(channel)->controllers.push_back(
            {reader.CurrentTime(), 0xE0, static_cast<uint8_t>(low), static_cast<uint8_t>(high)});
    };
    hooks.OnProgramChange = [&](int channel, int program)
    {
        if (refused) return;
        MIDITrackInfo& record = *model.GetTrackInfoForChannel(channel);
        // The first program stays the record's program; a different one later only raises the
        // flag, which also limits the warning to one per record.
        if (record.program < 0)
            record.program = program;
        else if (record.program != program && !record.multipleProgramFlag)
        {
            record.multipleProgramFlag = true;
            char text[64];
            std::snprintf(text, sizeof text, "Multiple program changes in channel #%d!\n", channel);
            warningsText += text;
        }
    };
    hooks.OnText = [&](int type, int length, const uint8_t* text)
    {
        // Text types of the file format: 6 is a marker, 3 a track name, 4 an instrument name.
        if (type == 6)
        {
            // Constructed from a bare C text a PString borrows it: the marker takes a copy of its own.
            const std::string marker = BoundedMIDIText(text, length, 1024);
            model.markers.push_back(
                {reader.CurrentTime(), PString(marker.c_str(), static_cast<int>(marker.size()))});
        }
        else if (type == 3)
            model.currentTrackName = BoundedMIDIText(text, length, MidiImportData::kNameCapacity);
        else if (type == 4)
        {
            model.currentInstrumentName = BoundedMIDIText(text, length, MidiImportData::kNameCapacity);
            // The instrument name can arrive after an event has already created the record, so a
            // record with a blank or placeholder name takes it now.
            if (!model.records.empty() &&
                (model.records.back()->name.View() == "" || model.records.back()->name.View() == "Track"))
                model.records.back()->name = model.currentInstrumentName.c_str();
        }
    };
    hooks.OnTimeSignature = [&](int numerator, int power, int, int)
    {
        if (model.division == 0 && !refused) model.division = 960;
        const int64_t tick = reader.CurrentTime();
        const int64_t ticks = MIDIFileTicksToTicks(tick, std::max(model.division, 1));
        // Rounds to the nearest 64 model ticks, a sixteenth note: file tick 100 at division 96 is
        // 266 and becomes 256. The unrounded file tick is stored as well, for sorting and for
        // measuring stretches.
        const int64_t grid = (ticks + 32) / 64 * 64;
        // Note values past 1/128 mean nothing in music and would shift past the width of int: 0.
        const int32_t denominator = power >= 0 && power < 8 ? 1 << power : 0;
        model.signatures.push_back({tick, static_cast<int32_t>(std::clamp<int64_t>(grid, 0, INT32_MAX - 63)),
                                    numerator, denominator});
    };
    hooks.OnTempo = [&](int32_t microseconds)
    {
        // 500,000 microseconds per quarter give 120 BPM, and the last tempo event read wins. SMPTE
        // files stay at the 120 BPM their division was computed for.
        if (!model.smpteTime && microseconds > 0)
            model.tempo = 60'000'000.0f / static_cast<float>(microseconds);
    };
    hooks.OnKeySignature = [&](int sharps, int minor)
    {
        // The byte is a signed count: flats are negative (F major, one flat, is 0xFF).
        const int root = KeySignatureRoot(static_cast<int8_t>(sharps), minor);
        if (root < 0) return; // more than seven sharps or flats names no key
        model.keyRoot = root;
        model.keyMode = minor != 0 ? 1 : 0;
    };
    // The hooks fire during this call and refer to locals of this function. What follows needs the
    // whole file read.
    reader.mfread();
    for (auto& record : model.records)
        record.get()->notes.CloseBookkeeping();
    // Every track chunk counts time from 0: the changes of several tracks are put in time order, the one read
    // last winning at a tick. Before the first change the file is in 4/4, as the file format says: the
    // structure and the analysis start at tick 0 even when the file names its first signature later.
    std::stable_sort(model.signatures.begin(), model.signatures.end(),
                     [](const MidiSignatureChange& a, const MidiSignatureChange& b)
                     { return a.tick < b.tick; });
    // Going backwards and erasing the earlier of two equals keeps the one read last, as the stable
    // sort left them in reading order. For A, B, C at one tick, B goes first, then A, and C
    // remains.
    for (size_t i = model.signatures.size(); i-- > 1;)
        if (model.signatures[i - 1].tick == model.signatures[i].tick)
            model.signatures.erase(model.signatures.begin() + static_cast<long>(i) - 1);
    if (!model.signatures.empty() && model.signatures.front().tick > 0)
        model.signatures.insert(model.signatures.begin(), MidiSignatureChange{0, 0, 4, 4});

    // Has to come before the warnings are handed out, as it may add to them.
    if (!refused) NoteWhatIsLeftOut();
    warnings = warningsText;
    if (refused)
    {
        // Leaves no model with a division of 0 behind; the warnings are already copied out.
        data.Reset();
        result = kNotOpened;
        return;
    }
    // After a reader error the records read so far stay in data, with the leading empty ones still
    // in place.
    if (errorText.Length() > 0)
    {
        result = errorText;
        return;
    }
    if (!model.records.empty())
    {
        // Only the empty records at the front go (a tempo map's track); an empty one between full ones stays.
        const auto firstFull =
            std::find_if(model.records.begin(), model.records.end(),
                         [](const auto& record) { return !record->notes.Notes().empty(); });
        // If no record has notes this removes them all, and the result is still empty. Otherwise
        // the indices shift, so currentRecord is set to the new first record.
        model.records.erase(model.records.begin(), firstFull);
        if (!model.records.empty()) model.currentRecord = 0;
        result = "";
        return;
    }
    // Reached when no event created a record, as in a file holding only tempo or text events.
    result = "Invalid or empty MIDI file.";
}
