// The editor of EditorFilesTest with the export commands, on a composition of four chord slots (C, Am at
// 90 BPM, F in 3/4, G back in 4/4) in one part and line, with tracks of every kind: two MIDI tracks, drums,
// a muted track, a guitar track, an audio track and a folder. One track's name holds a path separator.
#pragma once

#include "tests/editor/EditorFilesFixture.h"
#include "tests/fileio/MidoSupport.h"

#include "editor/EditorExports.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/TimedEventList.h"
#include "theory/ChordDB.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <tuple>

struct ExportNote
{
    int32_t start;
    int32_t length;
    int pitch;
    int velocity;
};

class EditorExportTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        const std::filesystem::path chordFile =
            std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "Chords" /
            "DefaultChords.vqCHRD";
        ASSERT_EQ(chordLibrary.LoadListFile(nullptr, chordFile.c_str(), 0), 0);
        AddExportCommands(table);
        OnWindow([&] { editor->ReplaceSong(MakeComposition(), false, nullptr); });
    }

    Song* MakeComposition()
    {
        auto* song = new Song;
        SongFragment* root = song->rootFragment;
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();
        root->scale.SetMajor();
        root->chordNaming = 0;
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        AddSlot(line, 1024, "C");
        AddSlot(line, 1024, "Am")->tempo = 90.0f;
        AddSlot(line, 768, "F")->signature = TimeSignature(3, 4);
        AddSlot(line, 768, "G")->signature = TimeSignature(4, 4);
        song->SetName("Export Song");
        song->SetStructureChanged(false);
        song->UpdateStructure();
        song->RefreshChords();

        Track* lead = AddTrack(*song, Track::kTypeMIDI, "Lead", 0);
        AddPhrase(*song, lead, "Intro", 0, 2048,
                  {{0, 256, 60, 100}, {256, 256, 64, 90}, {512, 1024, 67, 80}});
        AddPhrase(*song, lead, "Verse", 2048, 1536, {{0, 512, 72, 70}, {512, 768, 71, 127}});
        Track* bass = AddTrack(*song, Track::kTypeMIDI, "Bass", 3);
        AddPhrase(*song, bass, "Bass line", 1024, 1024, {{0, 1024, 36, 100}, {512, 256, 43, 60}});
        Track* drums = AddTrack(*song, Track::kTypePercussion, "Drums", 9);
        AddPhrase(*song, drums, "Beat", 0, 3584, {{0, 64, 36, 110}, {1024, 64, 38, 100}, {2048, 64, 42, 90}});
        Track* muted = AddTrack(*song, Track::kTypeMIDI, "Muted", 5);
        AddPhrase(*song, muted, "Quiet", 0, 1024, {{0, 512, 50, 40}});
        muted->muted = 1;
        Track* keys = AddTrack(*song, Track::kTypeMIDI, "../Keys/Pad", 6);
        AddPhrase(*song, keys, "Pad", 0, 1024, {{0, 1024, 48, 70}});
        AddTrack(*song, Track::kTypeAudio, "Vocals", 7);
        AddTrack(*song, Track::kTypeFolder, "Group", 8);
        return song;
    }

    static SongFragment* AddSlot(SongFragment* line, int32_t length, const char* chord)
    {
        auto* slot = new SongFragment;
        slot->length = length;
        slot->chord.SetFromName(chord);
        line->AddChild(slot);
        return slot;
    }

    static Track* AddTrack(Song& song, int32_t type, const char* name, int32_t channel)
    {
        auto* track = new Track(type, 0, nullptr, &song, false);
        track->SetName(name);
        track->channel = channel;
        song.AddTrack(track);
        return track;
    }

    static PhraseInstance* AddPhrase(Song& song, Track* track, const char* name, int32_t start,
                                     int32_t length, const std::vector<ExportNote>& notes)
    {
        PhraseDef def;
        def.name = name;
        def.length = length;
        def.notes.length = length;
        for (const ExportNote& n : notes)
        {
            PhraseNoteEvent note(n.start, n.length, n.pitch, 100);
            note.expr = static_cast<float>(n.velocity) / 127.0f;
            def.notes.AddEvent(note);
        }
        auto p = std::make_unique<PhraseInstance>(&def);
        p->rendered_notes = def.notes;
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        p->UpdateDisplayRange();
        track->phrases.AddItem(p.get());
        return p.release();
    }

    Track* TrackNamed(const char* name)
    {
        for (Track* track : Current()->tracks)
            if (track->GetName() == name) return track;
        return nullptr;
    }

    // The names of the files in the folder, sorted.
    static std::set<std::string> FilesIn(const std::string& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file()) names.insert(entry.path().filename().string());
        return names;
    }

    // The mido dump of a file split into chunks, the header line first.
    std::vector<std::vector<std::string>> Chunks(const std::string& path)
    {
        std::vector<std::vector<std::string>> chunks;
        for (const std::string& line : mido_support::Dump(path, scratch.Path()))
        {
            if (line.rfind("chunk ", 0) == 0 || chunks.empty()) chunks.emplace_back();
            if (line.rfind("chunk ", 0) != 0) chunks.back().push_back(line);
        }
        return chunks;
    }

    // The notes of a chunk as its "note" lines.
    static std::vector<std::string> NoteLines(const std::vector<std::string>& chunk)
    {
        std::vector<std::string> notes;
        for (const std::string& line : chunk)
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
        return notes;
    }

    // What a file must hold for a track over the whole song: its name, programs, controllers and its notes
    // as the track renders them, at 96 ticks per quarter (a note sounding at the end closes on the last
    // tick).
    static std::vector<std::string> Expected(Track* track, const std::string& name, int32_t end)
    {
        TimedEventList list;
        track->CollectMIDIEvents(0, Track::kWholeTrackEnd, &list, false);
        const auto at = [](int64_t tick) { return std::to_string((tick * 3) >> 3); };
        const std::string channel = std::to_string(track->channel & 15);
        std::vector<std::string> lines{"name " + name};
        std::vector<std::tuple<int32_t, int, int32_t, int>> notes;
        for (const TimedEvent& e : list.events)
        {
            if (e.tick < 0 || e.tick >= end) continue;
            if (e.status == 0xC0)
                lines.push_back("program " + at(e.tick) + " " + channel + " " + std::to_string(e.data1));
            if (e.status == 0xB0)
                lines.push_back("cc " + at(e.tick) + " " + channel + " " + std::to_string(e.data1) + " " +
                                std::to_string(e.data2));
            if (e.status != 0x90) continue;
            const int64_t off = int64_t{e.tick} + e.length;
            const int32_t from = (e.tick * 3) >> 3;
            const int32_t to = static_cast<int32_t>(((off < end ? off : end - 1) * 3) >> 3);
            notes.emplace_back(from, e.data1, to - from, e.data2);
        }
        std::sort(notes.begin(), notes.end());
        for (const auto& [from, pitch, length, velocity] : notes)
            lines.push_back("note " + std::to_string(from) + " " + std::to_string(length) + " " +
                            std::to_string(pitch) + " " + std::to_string(velocity) + " " + channel);
        return lines;
    }

    // Refuses the current song's lock to the window thread for the scope, as a thread tearing it down would.
    struct RefusedSongLock
    {
        explicit RefusedSongLock(Song* song) : lock(song->trackLock) { lock.SetBlockingThread(0xFFFFFFF0u); }
        ~RefusedSongLock() { lock.SetBlockingThread(0); }
        PLock& lock;
    };

    ChordDB chordLibrary;
};
