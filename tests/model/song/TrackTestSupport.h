/*
 * Builds a small song in memory and fills its tracks by hand, so that a test can start from an
 * exact phrase list and read the outcome back as plain values. SetUp only hooks the alerts: a test
 * calls BuildSong itself, then AddTrack, then Put. Report texts gather in alerts in the order they
 * are posted.
 */
#pragma once

#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A song of one part holding one line of whole bars, with tracks added on demand, and the validation
// reports the tracks post.
class TrackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Track::SetAlertHook([this](const char* text) { alerts.emplace_back(text); });
    }
    // The hook is set on the Track class and holds this fixture's address, so it must go before
    // the members do; a report posted later would write into a destroyed vector.
    void TearDown() override { Track::SetAlertHook(nullptr); }

    void BuildSong(int bars, TimeSignature signature = TimeSignature::FourFour())
    {
        SongFragment* root = song.rootFragment;
        root->signature = signature;
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < bars; ++i)
        {
            auto* slot = new SongFragment;
            // Only the slots are given a length; with zero bars the line stays without children.
            slot->length = signature.TicksPerBar();
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
    }

    Track* AddTrack(int32_t type = Track::kTypeMIDI)
    {
        auto* track = new Track(type, 0, nullptr, &song, false);
        song.AddTrack(track);
        return track;
    }

    // A plain phrase, or with flags a definition carrying them (0x100 gives it a note generator).
    static std::unique_ptr<PhraseInstance> MakePhrase(const char* name, int32_t length, uint32_t flags = 0)
    {
        // This definition dies on return, so the instance has to carry its own, which Names reads
        // later.
        PhraseDef def;
        def.name = name;
        def.length = length;
        def.notes.length = length;
        def.flags = flags;
        if (flags & PhraseDef::kGenerated)
        {
            def.note_generator = std::make_unique<PhraseController>();
            def.note_generator->name = "Test Generator";
            def.note_generator->AddParameter();
        }
        return std::make_unique<PhraseInstance>(&def);
    }

    // Puts a phrase straight into the list, as a loaded track has it before validation.
    PhraseInstance* Put(Track* track, const char* name, int32_t start, int32_t length, uint32_t flags = 0)
    {
        auto p = MakePhrase(name, length, flags);
        p->start = start;
        p->track = track;
        p->id = song.nextPhraseId++;
        track->phrases.AddItem(p.get());
        // The track's list owns the phrase from here on; removing it there deletes it and leaves
        // the returned pointer dangling.
        return p.release();
    }

    static std::vector<std::string> Names(const Track* track)
    {
        std::vector<std::string> names;
        for (const PhraseInstance* p : track->phrases)
            names.emplace_back(p->definition.name.String());
        return names;
    }
    static std::vector<int32_t> Starts(const Track* track)
    {
        std::vector<int32_t> starts;
        for (const PhraseInstance* p : track->phrases)
            starts.push_back(p->start);
        return starts;
    }

    // Lacks the 0x100 bit, so passed alone to MakePhrase it gives a phrase without a generator.
    static constexpr uint32_t kMorpher = 0x8000;

    Song song;
    std::vector<std::string> alerts;
};
