#include "standalone/sampling/LirraInstrument.h"

#include "framework/PBuffer.h"
#include "standalone/sampling/MidiNotes.h"

#include <algorithm>
#include <memory>

namespace
{

// The smallest records of the content, which bound how many of them the rest of the data could hold.
constexpr int32_t kNoteRecordBytes = 19;
constexpr int32_t kFrameRecordBytes = 9;

// Reads the content's fields: one that does not fit in what is left reads as 0 and moves nothing.
class SnthFieldReader
{
public:
    explicit SnthFieldReader(PBuffer& in) : fIn(in) {}

    uint8_t U8()
    {
        uint8_t v = 0;
        if (fIn.Remaining() >= 1) fIn.ReadUInt8(&v);
        return v;
    }
    int16_t I16()
    {
        int16_t v = 0;
        if (fIn.Remaining() >= 2) fIn.ReadInt16(&v);
        return v;
    }
    int32_t I32()
    {
        int32_t v = 0;
        if (fIn.Remaining() >= 4) fIn.ReadInt32(&v);
        return v;
    }
    float F32()
    {
        float v = 0;
        if (fIn.Remaining() >= 4) fIn.ReadFloat(&v);
        return v;
    }
    // A count as stored, cut to what the rest of the data could hold (and the one record a cut falls into):
    // a lying count must not make millions of empty records.
    int32_t Count(int32_t recordBytes)
    {
        const int32_t stored = I32();
        return std::clamp(stored, 0, fIn.Remaining() / recordBytes + 1);
    }

private:
    PBuffer& fIn;
};

int CountPeaks(const SampleNote& note)
{
    int peaks = 0;
    for (const PeakList* frame : note.frames)
        peaks += frame->peaks.CountItems();
    return peaks;
}

PString NoteLine(int index, const SampleNote& note)
{
    const PeakList* last = note.frames.LastItem();
    return PString::Format("note[%d]: midi=%d (%s)  velo=%d  allpeaks=%d  duration=%.3f sec | flags=%d  "
                           "releaseD=%.4f  endD=%.4f  loop_start=%d, loop_end=%d  breakpoints=%d\n      ",
                           index, note.midi, MidiNoteName(note.midi), note.velo, CountPeaks(note),
                           last != nullptr ? double(last->time) : 0.0, note.flags, double(note.releaseD),
                           double(note.endD), note.loop_start, note.loop_end, note.frames.CountItems());
}

} // namespace

int32_t LirraInstrument::Write(PBuffer& out) const
{
    out.AddInt32(kTag);
    out.AddUInt8(kVersion);
    out.AddString(name.String());
    out.AddInt32(notes.CountItems());
    for (const SampleNote* note : notes)
    {
        out.AddUInt8(note->midi);
        out.AddUInt8(note->velo);
        out.AddUInt8(note->flags);
        out.AddFloat(note->releaseD);
        out.AddFloat(note->endD);
        out.AddInt16(note->loop_start);
        out.AddInt16(note->loop_end);
        out.AddInt32(note->frames.CountItems());
        bool first = true;
        for (const PeakList* frame : note->frames)
        {
            out.AddFloat(frame->time);
            out.AddInt32(frame->peaks.CountItems());
            out.AddUInt8(first ? 1 : 0);
            for (const freq_ampl& peak : frame->peaks)
            {
                out.AddFloat(peak.freq);
                out.AddFloat(peak.ampl);
                if (first) out.AddFloat(peak.phase);
            }
            first = false;
        }
    }
    return notes.CountItems();
}

int32_t LirraInstrument::Read(PBuffer& in)
{
    SnthFieldReader field(in);
    if (in.Remaining() < 4 || field.I32() != kTag) return -1;
    if (field.U8() != kVersion) return -1;
    PString newName;
    in.ReadString(newName);
    name = newName;
    notes.MakeEmpty();
    if (in.Remaining() < 4) return 0;
    const int32_t noteCount = field.Count(kNoteRecordBytes);
    for (int32_t n = 0; n < noteCount; ++n)
    {
        auto note = std::make_unique<SampleNote>();
        note->midi = field.U8();
        note->velo = field.U8();
        note->flags = field.U8();
        note->releaseD = field.F32();
        note->endD = field.F32();
        note->loop_start = field.I16();
        note->loop_end = field.I16();
        const int32_t frameCount = field.Count(kFrameRecordBytes);
        for (int32_t f = 0; f < frameCount; ++f)
        {
            auto frame = std::make_unique<PeakList>(field.F32());
            const int32_t storedPeaks = field.I32();
            const bool withPhase = field.U8() == 1;
            const int32_t peakBytes = withPhase ? 12 : 8;
            const int32_t peakCount = std::clamp(storedPeaks, 0, in.Remaining() / peakBytes + 1);
            frame->peaks.SetCapacity(peakCount);
            for (int32_t p = 0; p < peakCount; ++p)
            {
                freq_ampl peak;
                peak.freq = field.F32();
                peak.ampl = field.F32();
                if (withPhase) peak.phase = field.F32();
                frame->peaks.Add(peak);
            }
            note->frames.AddItem(frame.release());
        }
        notes.AddItem(note.release());
    }
    return 0;
}

int32_t LirraInstrument::WriteFile(const char* path) const
{
    PBuffer content;
    Write(content);
    PBuffer block;
    if (content.CompressMasked(&block) != 0) return -1;
    return block.WriteFile(path);
}

int32_t LirraInstrument::ReadFile(const char* path)
{
    PBuffer file;
    if (file.ReadFile(path, false, kMaxFileSize) != 0) return -1;
    PBuffer content;
    if (content.Decompress(file) != 0) return -1;
    return Read(content);
}

SampleNote* LirraInstrument::FindNote(int midi) const
{
    for (SampleNote* note : notes)
        if (note->midi == midi) return note;
    return nullptr;
}

void LirraInstrument::CountFramesAndPeaks(int& frames, int& peaks) const
{
    frames = 0;
    peaks = 0;
    for (const SampleNote* note : notes)
    {
        frames += note->frames.CountItems();
        peaks += CountPeaks(*note);
    }
}

void LirraInstrument::CountNoteFramesAndPeaks(int midi, int& frames, int& peaks) const
{
    const SampleNote* note = FindNote(midi);
    frames = note != nullptr ? note->frames.CountItems() : 0;
    peaks = note != nullptr ? CountPeaks(*note) : 0;
}

PString LirraInstrument::Summary() const
{
    int frames = 0;
    int peaks = 0;
    CountFramesAndPeaks(frames, peaks);
    PString text = name;
    text += PString::Format(": %d notes, ", notes.CountItems());
    text += PString::Format(" %d breakpoints, ", frames);
    text += PString::Format(" %d partials ", peaks);
    return text;
}

PString LirraInstrument::Report() const
{
    PString text = PString::Format("LirraInstrument '%s': %d notes\n", name.String(), notes.CountItems());
    for (int i = 0; i < notes.CountItems(); ++i)
    {
        const SampleNote& note = *notes.ItemAt(i);
        text += NoteLine(i, note);
        for (const PeakList* frame : note.frames)
            text += frame->ToString();
        text += "\n";
    }
    return text;
}

PString LirraInstrument::TimeReport() const
{
    PString text = PString::Format("LirraInstrument '%s': %d notes\n", name.String(), notes.CountItems());
    for (int i = 0; i < notes.CountItems(); ++i)
    {
        const SampleNote& note = *notes.ItemAt(i);
        text += NoteLine(i, note);
        for (const PeakList* frame : note.frames)
        {
            text += frame->TimeString();
            text += "\n";
        }
        text += "\n";
    }
    return text;
}
