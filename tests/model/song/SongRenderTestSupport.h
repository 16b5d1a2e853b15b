#pragma once

#include "TrackTestSupport.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/ForwardingRule.h"
#include "model/song/Song.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <tuple>
#include <vector>

// A song of whole 4/4 bars whose tracks hold plain phrases of absolute notes, so what renders does not
// depend on chords; helpers to wire tracks together and to read the rendered results.
class SongRenderTest : public TrackTest
{
protected:
    struct Note
    {
        int32_t start;
        int32_t length;
        int pitch;
    };

    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(8);
        Track::SetUpdateHook(&RecordUpdate, &updated);
    }
    void TearDown() override
    {
        Track::SetUpdateHook(nullptr, nullptr);
        Song::SetSendMIDIClock(false);
        TrackTest::TearDown();
    }

    static void RecordUpdate(int32_t, int32_t, Track* track, void* user)
    {
        static_cast<std::vector<int32_t>*>(user)->push_back(track->id);
    }

    // A track with its own id (the song numbers them) and a dirty, forced range over the whole track.
    Track* AddDirtyTrack(int32_t type = Track::kTypeMIDI)
    {
        Track* track = AddTrack(type);
        track->MarkAllDirty(true);
        return track;
    }

    // A plain phrase of absolute notes, placed straight into the (start-sorted) list.
    PhraseInstance* AddPhrase(Track* track, int32_t start, int32_t length, std::initializer_list<Note> notes)
    {
        PhraseInstance* p = Put(track, "Notes", start, length);
        for (const Note& n : notes)
        {
            PhraseNoteEvent note(n.start, n.length, n.pitch, 100);
            note.expr = 100.0f / 127.0f;
            p->definition.notes.AddEvent(note);
        }
        p->definition.notes.SortEvents();
        track->MarkAllDirty(true);
        return p;
    }

    static ForwardingRule Forward(uint8_t condition, int32_t value1, const Track* target)
    {
        ForwardingRule rule;
        rule.condition = condition;
        rule.value1 = value1;
        rule.targetId = target->id;
        return rule;
    }

    // A processor that takes its input from the track with the given id (-3: the first selected track).
    static void AddInputProcessor(Track* track, int32_t sourceId)
    {
        auto* processor = new PhraseController;
        processor->name = "Input";
        processor->flags |= PhraseControllerFlags::kFollowsTrack;
        processor->AddParameter();
        processor->SetParamValue(0, static_cast<float>(sourceId));
        track->processors.AddItem(processor);
    }

    // The sounding pitches of a track's rendered notes, in phrase and note order.
    static std::vector<int> RenderedPitches(const Track* track)
    {
        std::vector<int> pitches;
        for (const PhraseInstance* p : track->phrases)
            for (const PhraseNoteEvent& note : p->rendered_notes.events)
                if (!note.IsDeleted() && note.note_rendered >= 0 && note.note_rendered < 128)
                    pitches.push_back(note.note_rendered);
        return pitches;
    }

    // First rendering of each track, in the order the forced regenerations began.
    std::vector<int32_t> FirstRenders() const
    {
        std::vector<int32_t> order;
        for (int32_t id : updated)
            if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
        return order;
    }

    std::vector<int32_t> updated;
};

// One event of a track's buffer as the renderer sees it, with the track it came from.
struct RenderedEvent
{
    int32_t track;
    int32_t tick;
    int status;
    int data1;
    int data2;
    int32_t length;

    auto Key() const { return std::tie(track, tick, status, data1, data2, length); }
    bool operator==(const RenderedEvent& other) const { return Key() == other.Key(); }
};

inline std::ostream& operator<<(std::ostream& os, const RenderedEvent& e)
{
    return os << "{track " << e.track << " tick " << e.tick << " status 0x" << std::hex << e.status
              << std::dec << " d1 " << e.data1 << " d2 " << e.data2 << " len " << e.length << "}";
}

// Appends the current event buffer of every track in song order.
inline void AppendCurrentBuffers(const Song& song, std::vector<RenderedEvent>& out)
{
    for (const Track* track : song.tracks)
        for (const TimedEvent& e : track->eventBuffers[song.eventBufferIndex].events)
            out.push_back({track->id, e.tick, e.status, e.data1, e.data2, e.length});
}
