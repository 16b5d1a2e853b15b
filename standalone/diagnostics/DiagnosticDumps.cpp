#include "standalone/diagnostics/DiagnosticDumps.h"

#include "editor/browsers/FileBrowserEntries.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "library/TagList.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/GuitarFingering.h"
#include "theory/GuitarSetup.h"
#include "theory/Scale.h"
#include "theory/TablatureStrings.h"
#include "theory/progression/ChordProgressionRule.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace diagnostics
{
namespace
{
// The simplicity weight of an interval in semitones (0 to 23); above 23 weighs 1000.
constexpr std::array<int32_t, 24> kIntervalWeights = {
    0, 80, 12, 2, 1, 13, 22, 1, 9, 6, 4, 9, 0, 210, 200, 220, 310, 300, 320, 510, 500, 520, 710, 720};
constexpr int32_t kWideIntervalWeight = 1000;
// The chord name style the dumps show.
constexpr uint32_t kDumpNameStyle = 15;

const char* const kMessageKinds[16] = {
    "ST0?",     "ST1?",    "ST2?",       "ST3?", "ST4?",  "ST5?",          "ST6?",       "ST7?",
    "NOTE OFF", "NOTE ON", "AFTERTOUCH", "CC",   "PRGCH", "CH AFTERTOUCH", "PITCHWHEEL", "SYSEX"};

// The controller names the message dump shows: General MIDI's, "Undefined" where it has none.
const char* ControllerName(uint32_t controller)
{
    static const std::array<const char*, 128> kNames = []
    {
        std::array<const char*, 128> names{};
        names.fill("Undefined");
        const std::pair<int, const char*> known[] = {{0, "Bank Select"},
                                                     {1, "Modulation"},
                                                     {2, "Breath"},
                                                     {4, "Foot"},
                                                     {5, "Portamento Time"},
                                                     {6, "Data Entry"},
                                                     {7, "Volume"},
                                                     {8, "Balance"},
                                                     {10, "Pan"},
                                                     {11, "Expression"},
                                                     {12, "Effect 1"},
                                                     {13, "Effect 2"},
                                                     {32, "Bank Select LSB"},
                                                     {64, "Sustain"},
                                                     {65, "Portamento"},
                                                     {66, "Sostenuto"},
                                                     {67, "Soft Pedal"},
                                                     {68, "Legato"},
                                                     {69, "Hold 2"},
                                                     {91, "Reverb"},
                                                     {92, "Tremolo"},
                                                     {93, "Chorus"},
                                                     {94, "Detune"},
                                                     {95, "Phaser"},
                                                     {96, "Data Increment"},
                                                     {97, "Data Decrement"},
                                                     {98, "NRPN LSB"},
                                                     {99, "NRPN MSB"},
                                                     {100, "RPN LSB"},
                                                     {101, "RPN MSB"},
                                                     {120, "All Sound Off"},
                                                     {121, "Reset Controllers"},
                                                     {122, "Local Control"},
                                                     {123, "All Notes Off"},
                                                     {124, "Omni Off"},
                                                     {125, "Omni On"},
                                                     {126, "Mono On"},
                                                     {127, "Poly On"}};
        for (const auto& [number, name] : known)
            names[static_cast<size_t>(number)] = name;
        return names;
    }();
    return kNames[std::min<size_t>(controller, kNames.size() - 1)];
}

const char* FlagText(uint32_t flags)
{
    if (flags & PhraseNoteEvent::kAbsolute) return "ABS";
    if (flags & PhraseNoteEvent::kChordTone) return "CHD+";
    if (flags & PhraseNoteEvent::kScaleDegree) return "SCL+";
    if (flags & PhraseNoteEvent::kBass) return "BASS+";
    return "???";
}

const char* NoteClassText(int8_t noteClass)
{
    switch (noteClass)
    {
    case PhraseNoteEvent::kOutOfScaleNote:
        return "out-of-scale note";
    case PhraseNoteEvent::kScaleNote:
        return "scale note";
    case PhraseNoteEvent::kChordNote:
        return "chord note";
    default:
        return "error";
    }
}

double Quarters(int64_t ticks)
{
    return static_cast<double>(ticks) / 256.0;
}

} // namespace

int32_t ChordSimplicity(const BasicChord& chord)
{
    const int count = chord.intervals.Count();
    if (count == 2 && chord.intervals[0] == 0 && chord.intervals[1] == 7) return 4;
    int32_t sum = 0;
    for (int i = 0; i < count; ++i)
    {
        const int interval = chord.intervals[i];
        // Below the root counts as far as the widest: nothing simple about it.
        if (interval < 0 || interval >= static_cast<int>(kIntervalWeights.size()))
            sum += kWideIntervalWeight;
        else
            sum += kIntervalWeights[static_cast<size_t>(interval)];
    }
    return sum;
}

PString DumpChord(const BasicChord& chord)
{
    BasicChord named(chord);
    const PString name = named.GetDisplayNamePlain(kDumpNameStyle, nullptr, true, false);
    PString text = PString::Format(
        "Chord(%p) @ 0x%X (len=%X): \"%s\" relative=%d base=%d (%+d) octave=%d bass=%d (%+d)  ",
        static_cast<const void*>(&chord), static_cast<unsigned>(chord.start),
        static_cast<unsigned>(chord.length), name.String(), static_cast<int>(chord.degreeMode),
        static_cast<int>(chord.root), static_cast<int>(chord.rootAlteration), static_cast<int>(chord.octave),
        static_cast<int>(chord.bass), static_cast<int>(chord.bassAlteration));
    text += PString::Format("%d", chord.intervals.Count());
    text += "{";
    for (int i = 0; i < chord.intervals.Count(); ++i)
        text += PString::Format("%d ", static_cast<int>(chord.intervals[i]));
    text += "}";
    text += PString::Format(" rendered: %d{", chord.voicedNotes.Count());
    for (int i = 0; i < chord.voicedNotes.Count(); ++i)
        text += PString::Format("%d ", static_cast<int>(chord.voicedNotes[i]));
    text += "}";
    text += PString::Format("  harmony=%.3f  simplicity=%d", static_cast<double>(chord.consonance),
                            ChordSimplicity(chord));
    return text;
}

PString DumpMIDIMessage(uint32_t message)
{
    const uint32_t status = message & 0xFF;
    const uint32_t first = (message >> 8) & 0x7F;
    const uint32_t second = (message >> 16) & 0x7F;
    PString text = PString::Format("Ch%u ", status & 0x0F);
    text += kMessageKinds[status >> 4];
    switch (status >> 4)
    {
    case 0x8:
    case 0x9:
        text += PString::Format(" note %u  velo=%u\n", first, second);
        break;
    case 0xA:
        text += PString::Format(" value=%u\n", second);
        break;
    case 0xB:
        text += PString::Format(" %s value=%u\n", ControllerName(first), second);
        break;
    case 0xC:
        text += PString::Format(" prg=%u\n", first);
        break;
    case 0xD:
        text += PString::Format(" value=%u\n", first);
        break;
    case 0xE:
        text += PString::Format(" value=%.4f\n",
                                (static_cast<double>(second << 7 | first) - 8192.0) * std::ldexp(1.0, -13));
        break;
    default:
        break;
    }
    return text;
}

PString DumpNoteOnOffEvent(const TimedEvent& event, int32_t channel)
{
    const char* kind = "OTHER";
    switch (event.status & 0xF0)
    {
    case 0x90:
        kind = "NOTE ON";
        break;
    case 0x80:
        kind = "NOTE OFF";
        break;
    case 0xB0:
        kind = "CTRL";
        break;
    default:
        break;
    }
    return PString::Format(
        "NoteOnOffEvent: beat=%.3f, kind=%s, channel=%d, note=%d, expression=%d, time=%lld, "
        "end_time=%lld",
        Quarters(event.tick), kind, channel, event.data1, event.data2, static_cast<long long>(event.start),
        static_cast<long long>(event.end));
}

PString DumpNoteList(const NoteList& list)
{
    PString text =
        PString::Format("NoteList(%p):  length=0x%X (%.3f)  notecount=%d\n", static_cast<const void*>(&list),
                        static_cast<unsigned>(list.length), Quarters(list.length), list.CountNotes());
    for (int i = 0; i < list.CountNotes(); ++i)
    {
        const BasicNote& note = *list.notes.ItemAt(i);
        text +=
            PString::Format("  pos=0x%X (%.3f)  len=0x%X (%.3f)  note=%d  velo=%.3f  octave=%d  semi=%d  "
                            "id=%d  flags=%d\n",
                            static_cast<unsigned>(note.start), Quarters(note.start),
                            static_cast<unsigned>(note.length), Quarters(note.length), note.note,
                            static_cast<double>(note.velocity), note.oct, note.semi, note.source, note.flags);
    }
    return text;
}

void DumpPhraseNoteEvents(const PhraseNoteList& list, PString& text)
{
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = list.EventAt(i);
        text += PString::Format("    [%d]: ", i);
        text += PString::Format(
            "PhraseNoteEvent start=%.3f (%+.3f)  length=%.3f  expr=%.3f (level=%d)  flags=0x%X (%s)  "
            "note_rendered=%d  note_index=%d (%+d steps, %+d semi, %+d oct)  note_class=%s\n",
            Quarters(event.start), Quarters(event.start_offset), Quarters(event.length),
            static_cast<double>(event.expr), static_cast<int>(event.level), event.flags,
            FlagText(event.flags), static_cast<int>(event.note_rendered), static_cast<int>(event.note_index),
            static_cast<int>(event.steps), static_cast<int>(event.semi), static_cast<int>(event.oct),
            NoteClassText(event.note_class));
    }
}

PString DumpPhraseNoteList(const PhraseNoteList& list)
{
    PString text =
        PString::Format("PhraseNoteList(%p) : len=0x%X, %d events:\n", static_cast<const void*>(&list),
                        static_cast<unsigned>(list.length), list.CountEvents());
    if (list.CountEvents() > 0 && list.length == 0)
        text += "!!! LENGTH IS 0 !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
    DumpPhraseNoteEvents(list, text);
    return text;
}

PString DumpPhraseInstance(PhraseInstance& instance)
{
    const int length = instance.GetLength();
    return PString::Format(
        "PhraseInstance[%p] : ID=%d  track=%p (id=%d)   ghostof=%p\n   pos=0x%X  len=0x%X  "
        "resizedlen=0x%X\n",
        static_cast<const void*>(&instance), instance.id, static_cast<const void*>(instance.track),
        instance.track != nullptr ? instance.track->id : 0, static_cast<const void*>(instance.source),
        static_cast<unsigned>(instance.start), static_cast<unsigned>(length), static_cast<unsigned>(length));
}

PString DumpTrack(Track& track)
{
    PString text = PString::Format("Track[%p]  ID=%d  FolderID=%d  name=%s  %d phrases:\n",
                                   static_cast<const void*>(&track), track.id, track.folderId,
                                   track.name.String(), track.GetPhraseCount());
    for (int i = 0; i < track.phrases.CountItems(); ++i)
        text += DumpPhraseInstance(*track.phrases.ItemAt(i));
    return text;
}

PString DumpTracks(const Song& song, const char* title)
{
    return DumpList<Track>(
        song.tracks,
        [](Track* track)
        {
            return PString::Format("ID=%d in folder %d \"%s\" %s ", track->id, track->folderId,
                                   track->name.String(), track->type == Track::kTypeFolder ? "Folder" : "");
        },
        title);
}

PString DumpSongFragment(const SongFragment& fragment, int depth)
{
    PString text;
    for (int i = 0; i < depth; ++i)
        text += "  ";
    text += PString::Format("%s (pos=%d, len=%d, chord=%s, scale=%s, parent=%p, this=%p)\n",
                            fragment.name.String(), fragment.start >> 8, fragment.length >> 8,
                            DumpChord(fragment.chord).String(), "", static_cast<const void*>(fragment.parent),
                            static_cast<const void*>(&fragment));
    for (int i = 0; i < fragment.CountChildren(); ++i)
        text += DumpSongFragment(*fragment.ChildAt(i), depth + 1);
    return text;
}

PString DumpTagList(const TagList& tags)
{
    PString text = PString::Format("TagList for %s:\n", tags.ToText().String());
    for (int i = 0; i < tags.CountItems(); ++i)
    {
        PString key;
        PString value;
        tags.GetItem(i, &key, &value);
        text += "    ";
        text += key;
        // A bare key ends nothing: the next item follows on its line.
        if (!tags.IsBare(i))
        {
            text += " = ";
            text += value;
            text += "\n";
        }
    }
    text += "To text: ";
    text += tags.ToText();
    text += "\n";
    return text;
}

int32_t DumpMIDITracks(Song& song, const char* path)
{
    song.UpdateStructure();
    const std::unique_ptr<FILE, int (*)(FILE*)> file(path != nullptr ? std::fopen(path, "wb") : nullptr,
                                                     &std::fclose);
    if (file == nullptr) return -1;
    const SongFragment* root = song.GetRootFragment();
    const int32_t songLength = root != nullptr ? root->length : 0;
    for (int i = 0; i < song.tracks.CountItems(); ++i)
    {
        Track* track = song.tracks.ItemAt(i);
        TimedEventList events;
        track->CollectMIDIEvents(0, 8388607, &events, false);
        const int32_t channel = track->GetChannel();
        std::fprintf(file.get(), "Track %d: midi_channel=%d  length=%d (%d beats)\n", i, channel, songLength,
                     songLength / 256);
        if (channel != 9)
            std::fprintf(file.get(), "%d: PRGCHG  ch%d  data[0]=%u\n", 0, channel,
                         static_cast<unsigned>(static_cast<uint8_t>(track->instrument.program)));
        int64_t previous = 0;
        for (int e = 0; e < events.CountEvents(); ++e)
        {
            const TimedEvent& event = *events.events.ItemAt(e);
            std::fprintf(file.get(), "%ld: %s  ch%d  data[0]=%u  data[1]=%u\n",
                         static_cast<long>((event.tick - previous) * 96 / 256),
                         event.status == 0x80 ? "note off" : "note on", channel,
                         static_cast<unsigned>(event.data1), static_cast<unsigned>(event.data2));
            previous = event.tick;
        }
    }
    return 0;
}

PString DumpChordsAndScales(Song& song)
{
    if (song.chordCacheStale != 0)
    {
        song.chordCache.MakeEmpty();
        song.CollectChords(song.chordCache);
        song.chordCacheStale = 0;
    }
    if (song.scaleCacheStale != 0)
    {
        song.scaleCache.MakeEmpty();
        song.CollectScales(song.scaleCache);
        song.scaleCacheStale = 0;
    }
    PString text = "\nChords:\n";
    for (int i = 0; i < song.chordCache.CountItems(); ++i)
    {
        BasicChord* chord = song.chordCache.ItemAt(i);
        text += PString::Format("{pos=0x%X len=0x%X ", static_cast<unsigned>(chord->start),
                                static_cast<unsigned>(chord->length));
        text += chord->GetDisplayNamePlain(kDumpNameStyle, nullptr, true, false);
        text += "} ";
    }
    text += "\nScales:\n";
    for (int i = 0; i < song.scaleCache.CountItems(); ++i)
    {
        const Scale* scale = song.scaleCache.ItemAt(i);
        text += PString::Format("{pos=0x%X len=0x%X ", static_cast<unsigned>(scale->start),
                                static_cast<unsigned>(scale->length));
        text += scale->GetName();
        text += "} ";
    }
    text += "\n";
    return text;
}

PString DumpGuitarFingeringEntry(const guitar_position& entry, const guitar_setup& setup)
{
    PString text = entry.fret < 0 ? PString::Format("[%d:X note:%d", entry.string, entry.note)
                                  : PString::Format("[%d:%d", entry.string, entry.fret);
    if (entry.string >= 0 && entry.fret >= 0)
    {
        const int open = entry.string < setup.tuning.Strings() ? setup.tuning.notes[entry.string] : 0;
        text += PString::Format(" chd:%d note:%d", entry.note, entry.fret + open);
    }
    text += "]";
    return text;
}

PString DumpGuitarFingering(const guitar_fingering& fingering, const guitar_setup& setup)
{
    PString text = "[";
    for (int i = 0; i < fingering.Used(); ++i)
        text += fingering.positions[i].fret < 0 ? PString("X ")
                                                : PString::Format("%d ", fingering.positions[i].fret);
    text += "]  ";
    for (int i = 0; i < fingering.Used(); ++i)
    {
        text += DumpGuitarFingeringEntry(fingering.positions[i], setup);
        text += " ";
    }
    text += PString::Format("fingers=%d", fingering.fingers);
    return text;
}

PString DumpGuitarTuning(const guitar_setup& setup)
{
    PString text = PString::Format("Tuning: %d strings: ", setup.tuning.Strings());
    for (int i = 0; i < setup.tuning.Strings(); ++i)
        text += PString::Format("%d ", setup.tuning.notes[i]);
    if (setup.tuning.capo > 0) text += PString::Format("  Capo: %d", setup.tuning.capo);
    return text;
}

PString DumpGuitarSetup(const guitar_setup& setup)
{
    PString text = PString::Format("Guitar setup: %s\n", DumpGuitarTuning(setup).String());
    text += PString::Format("From fret: %d\n", setup.fromFret);
    text += PString::Format("To fret: %d\n", setup.toFret);
    text += PString::Format("Max frets strech: %d\n", setup.maxSpread);
    text += PString::Format("Max fingers needed: %d\n", setup.maxFingers);
    text += PString::Format("Minimum note count: %d\n", setup.minNotes);
    text += PString::Format("Minimum interval: %d\n", setup.minInterval);
    return text;
}

PString DumpGuitarNoteEvent(const guitar_decision_tree_node& event, const guitar_setup& setup)
{
    PString text = PString::Format(event.isRelease != 0 ? "Release %d " : "Note %d ", event.pitch);
    const auto* note = static_cast<const PhraseNoteEvent*>(event.note);
    const uint32_t cached = note != nullptr ? guitar_word::Get(*note) : guitar_word::kNone;
    text += PString::Format("cached_position=0x%X  pne=%p ", cached, event.note);
    // The conversion keeps the chosen position itself; its candidate is the one on the same string and fret.
    int chosen = -1;
    if (event.chosen.IsPlayed())
        for (size_t i = 0; i < event.candidates.size() && chosen < 0; ++i)
            if (event.candidates[i].string == event.chosen.string &&
                event.candidates[i].fret == event.chosen.fret)
                chosen = static_cast<int>(i);
    if (chosen < 0)
    {
        text += PString::Format("=> %s", DumpGuitarFingeringEntry(event.chosen, setup).String());
        return text;
    }
    text += DumpGuitarFingeringEntry(event.candidates[static_cast<size_t>(chosen)], setup);
    text += "\n";
    for (size_t i = 0; i < event.candidates.size(); ++i)
        text += PString::Format("     %s  Possible %d: %s\n", static_cast<int>(i) == chosen ? "*" : " ",
                                static_cast<int>(i),
                                DumpGuitarFingeringEntry(event.candidates[i], setup).String());
    text.RemoveLast(1);
    return text;
}

PString DumpGuitarStrings(const guitar_tab_state& state)
{
    guitar_setup setup;
    setup.tuning = state.tuning;
    PString text;
    for (int i = 0; i < state.tuning.Strings() && i < kGuitarMaxStrings; ++i)
        text += PString::Format("String %d: %s | ", i,
                                DumpGuitarFingeringEntry(state.strings[i], setup).String());
    return text;
}

PString DumpDatabase(const Database2& database)
{
    PString text =
        PString::Format("Database2(%p)  file extension=%s  defaultpath=%s\n\nrecord_list: %d records:\n",
                        static_cast<const void*>(&database), database.Extension().String(),
                        database.Root().String(), database.CountRecords());
    for (int32_t i = 0; i < database.CountRecords(); ++i)
    {
        const DatabaseRecord* record = database.GetRecord(i);
        text += PString::Format("%d: %s\n", i, record != nullptr ? record->name.String() : "");
    }
    return text;
}

PString DumpFileBrowserEntry(const file_browser_entry& entry)
{
    return PString::Format(
        "name='%s'  parent_folder_id=%d  folder_id=%d  cached_name='%s'  flags=0x%X  size=%lld",
        entry.name.c_str(), entry.parentId, entry.id, entry.name.c_str(), static_cast<unsigned>(entry.flags),
        static_cast<long long>(entry.size));
}

int32_t ExportRulesAsCode(const ChordProgressionRule& rules, PString& text)
{
    text = PString::Format(
        "ChordProgressionRule *CreateRules(void)\r\n{\r\n\tChordProgressionRule *rules=new "
        "ChordProgressionRule();\r\n\tstrcpy(rules->name, \"%s\");\r\n\r\n\t//start rules:\r\n",
        rules.name.String());
    auto append = [&text](const TObjectList<cprule*>& list, const char* member)
    {
        for (int i = 0; i < list.CountItems(); ++i)
        {
            const cprule* rule = list.ItemAt(i);
            text += PString::Format("\trules->%s.AddItem(new cprule(\"%s\", \"%s\", %.3f));\r\n", member,
                                    rule->cur, rule->next, static_cast<double>(rule->weight));
        }
    };
    append(rules.start_rules, "start_rules");
    text += "\r\n\r\n\t//end rules:\r\n";
    append(rules.end_rules, "end_rules");
    text += "\r\n\r\n\t//rules:\r\n";
    append(rules.transition_rules, "rules");
    text += "\r\n\treturn rules;\r\n}\r\n";
    return rules.transition_rules.CountItems();
}

} // namespace diagnostics
