#pragma once

#include "framework/PBuffer.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "tests/model/song/SavedSongBody.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WrittenBytes.h"
#include "tests/theory/TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The song the edit tests work on:
//   Part 1 (4/4, 120): a line of four 1024-tick slots, a line of two (the second at tempo 100);
//   Part 2 (3/4, 90):  a line of three 768-tick slots;
//   Part 3:            a line of one 2048-tick slot.
// Lines start at 0, 4096, 6144 and 8448; the composition ends at 10496. Tracks: "Melody" with phrases
// (one linked to the first), a modulation curve and a phrase envelope; its ghost; a guitar track; the
// global envelope has points on three lines.
class SongEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Track::SetAlertHook([](const char*) {});
        SongFragment* root = song.rootFragment;
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();
        SongFragment* first = AddNode(root);
        AddLine(first, {1024, 1024, 1024, 1024});
        SongFragment* second = AddLine(first, {1024, 1024});
        second->ChildAt(1)->tempo = 100.0f;
        SongFragment* waltz = AddNode(root);
        waltz->signature = TimeSignature(3, 4);
        waltz->tempo = 90.0f;
        AddLine(waltz, {768, 768, 768});
        AddLine(AddNode(root), {2048});
        song.InvalidateAll();
        song.UpdateStructure();

        melody = AddTrack(Track::kTypeMIDI, "Melody");
        PhraseInstance* a = Put(melody, "A", 0, 1024);
        PhraseInstance* b = Put(melody, "B", 1024, 1024);
        b->source = a;
        Put(melody, "C", 2048, 2048);
        Put(melody, "D", 4096, 512);
        Put(melody, "E", 6144, 768);
        Put(melody, "F", 8448, 1024);
        melody->phrasesChanged = 1;
        melody->ValidatePhrases();
        melody->ccCurves = std::make_unique<MIDICCCurveList>();
        MIDICCCurve* modulation = melody->ccCurves->AddCurve(1, 0);
        for (int32_t tick : {0, 1024, 2048, 4096, 6144, 9000})
            modulation->AddPoint(tick, 0.5f);
        melody->hasPhraseEnvelope = 1;
        for (int32_t tick : {512, 4608})
            melody->phraseEnvelope.ParameterAt(0)->curve.AddPoint(tick, 0.25f);

        guitar = AddTrack(Track::kTypeGuitarTab, "Guitar");
        Put(guitar, "G", 0, 4096);
        guitar->phrasesChanged = 1;
        guitar->ValidatePhrases();

        ghost = song.CreateGhostTrack(melody, true);

        if (song.globalEnvelope.parameters.empty()) song.globalEnvelope.AddParameter();
        for (int32_t tick : {0, 4096, 8448})
            song.globalEnvelope.ParameterAt(0)->curve.AddPoint(tick, 0.75f);
        // Rendered, as the editor has it: splits work on the rendered notes, ghosts mirror their source.
        song.InvalidateAll();
        song.RenderPhrases2(true);
        // Plain phrases of absolute notes sound as they are written.
        for (Track* track : {melody, guitar})
            for (PhraseInstance* p : track->phrases)
                p->rendered_notes = p->definition.notes;
    }
    void TearDown() override { Track::SetAlertHook(nullptr); }

    SongFragment* AddNode(SongFragment* parent, int32_t length = 0)
    {
        auto* node = new SongFragment;
        node->length = length;
        parent->AddChild(node);
        return node;
    }
    SongFragment* AddLine(SongFragment* part, const std::vector<int32_t>& slots)
    {
        SongFragment* line = AddNode(part);
        for (int32_t length : slots)
            AddNode(line, length);
        return line;
    }
    Track* AddTrack(int32_t type, const char* name)
    {
        auto* track = new Track(type, 0, nullptr, &song, false);
        track->SetName(name);
        song.AddTrack(track);
        return track;
    }
    PhraseInstance* Put(Track* track, const char* name, int32_t start, int32_t length)
    {
        PhraseDef def;
        def.name = name;
        def.length = length;
        def.notes.length = length;
        for (int32_t at = 0; at < length; at += 256)
            def.notes.AddEvent(PhraseNoteEvent(at, 200, 60, 100));
        auto* p = new PhraseInstance(&def);
        p->start = start;
        p->length = length;
        p->track = track;
        p->id = song.nextPhraseId++;
        track->phrases.AddItem(p);
        return p;
    }

    SongFragment* Line(int part, int line) { return song.rootFragment->ChildAt(part)->ChildAt(line); }

    // Each line as "start:slot,slot,…".
    std::vector<std::string> Lines()
    {
        song.UpdateStructure();
        std::vector<std::string> lines;
        song.rootFragment->ForEach(
            [&](SongFragment* node)
            {
                if (node->level != 2) return;
                std::string text = std::to_string(node->start) + ":";
                for (int i = 0; i < node->CountChildren(); ++i)
                    text += (i > 0 ? "," : "") + std::to_string(node->ChildAt(i)->length);
                lines.push_back(text);
            });
        return lines;
    }
    // Each phrase as "name@start", a linked one with ">source".
    static std::vector<std::string> Phrases(const Track* track)
    {
        std::vector<std::string> out;
        for (const PhraseInstance* p : track->phrases)
        {
            std::string text = std::string(p->definition.name.String()) + "@" + std::to_string(p->start);
            if (p->source != nullptr) text += ">" + std::string(p->source->definition.name.String());
            out.push_back(text);
        }
        return out;
    }
    static std::vector<int32_t> PointTicks(const MIDICCCurve& curve)
    {
        std::vector<int32_t> ticks;
        for (const MIDICCPoint& point : curve.Points())
            ticks.push_back(point.tick);
        return ticks;
    }
    std::vector<int32_t> Modulation() const { return PointTicks(*melody->ccCurves->CurveAt(0)); }
    std::vector<int32_t> PhraseEnvelope() const
    {
        return PointTicks(melody->phraseEnvelope.ParameterAt(0)->curve);
    }
    std::vector<int32_t> GlobalEnvelope() const
    {
        return PointTicks(song.globalEnvelope.ParameterAt(0)->curve);
    }

    static std::string SavedBody(Song& song) { return SavedSongBody(song); }

    // The edit as one history step: undoing it loads a song that saves what was saved before the edit, byte
    // for byte.
    void ExpectUndoRestoresSavedFile(const std::function<void()>& edit)
    {
        ScratchFolder folder;
        ASSERT_TRUE(folder.Ok());
        CompositionHistory store;
        store.Open(nullptr, true);
        store.AddSong("Opened", song);
        const std::string before = SavedBody(song);
        ASSERT_EQ(song.Save((folder / "Before.vqCOMP").c_str()), 0);
        edit();
        store.AddSong("Edit", song);
        Song undone;
        ASSERT_EQ(store.Undo(undone), 0) << undone.fileError.String();
        ASSERT_EQ(undone.Save((folder / "Undone.vqCOMP").c_str()), 0);
        EXPECT_TRUE(before == SavedBody(undone)) << "the undone song saves differently";
        EXPECT_FALSE(before == SavedBody(song)) << "the edit changed nothing";
    }

    TestChordLibrary chords;
    TestScaleLibrary scales;
    Song song;
    Track* melody = nullptr;
    Track* guitar = nullptr;
    Track* ghost = nullptr;
};
