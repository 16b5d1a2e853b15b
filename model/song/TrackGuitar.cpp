#include "model/song/Track.h"

#include "model/song/GuitarPositionWord.h"
#include "theory/GuitarFingering.h"
#include "theory/TablatureStrings.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

namespace
{
constexpr int kHighestFingeredPitch = 120;

// The search keeps its setup in one process-wide record: conversions take turns.
std::mutex gConversionLock;

PhraseNoteEvent& NoteOf(const guitar_decision_tree_node& node)
{
    return *static_cast<PhraseNoteEvent*>(node.note);
}

// By tick; at one tick releases before starts, so that a note ending where another starts does not overlap
// it; then by pitch.
bool EventBefore(const guitar_decision_tree_node& a, const guitar_decision_tree_node& b)
{
    if (a.time != b.time) return a.time < b.time;
    if (a.isRelease != b.isRelease) return a.isRelease > b.isRelease;
    return a.pitch < b.pitch;
}

void SortEvents(std::vector<guitar_decision_tree_node>& events)
{
    std::stable_sort(events.begin(), events.end(), EventBefore);
}

void AddNoteEvents(PhraseNoteEvent& note, int32_t phraseStart, std::vector<guitar_decision_tree_node>& events)
{
    guitar_decision_tree_node on;
    on.note = &note;
    on.pitch = note.note_rendered;
    // Held to the tick range: a damaged file's phrase and note can each start anywhere in it.
    const auto ticks = [](int64_t t)
    { return static_cast<int32_t>(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)); };
    on.time = ticks(int64_t{phraseStart} + note.start);
    const uint32_t word = guitar_word::Get(note);
    if ((note.flags & guitar_word::kFingeringLocked) != 0 && word != guitar_word::kNone)
    {
        on.fixedPosition = true;
        on.fixedString = guitar_word::String(word);
        on.fixedFret = guitar_word::Fret(word);
    }
    guitar_decision_tree_node off = on;
    off.fixedPosition = false;
    off.isRelease = 1;
    off.time = ticks(int64_t{on.time} + note.length);
    events.push_back(std::move(on));
    events.push_back(std::move(off));
}

// A start of a pitch already sounding, and the release that would then end nothing, cannot be played.
void RemoveRepeatedOnsets(std::vector<guitar_decision_tree_node>& events)
{
    std::array<bool, 128> sounding{};
    std::erase_if(events,
                  [&](const guitar_decision_tree_node& e)
                  {
                      bool& flag = sounding[static_cast<size_t>(e.pitch)];
                      const bool keep = e.isRelease == 0 ? !flag : flag;
                      if (keep) flag = e.isRelease == 0;
                      return !keep;
                  });
}

// Each start beyond the number of strings ends the next release early, at that start. Whether anything was
// shortened. The count drops only when the walk reaches a moved release; a release already moved is not
// taken again, which would move it later and lengthen its note.
bool LimitPolyphony(std::vector<guitar_decision_tree_node>& events, int strings)
{
    bool shortened = false;
    int count = 0;
    std::vector<bool> moved(events.size(), false);
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (events[i].isRelease != 0)
        {
            --count;
            continue;
        }
        if (++count <= strings) continue;
        for (size_t j = i + 1; j < events.size(); ++j)
        {
            if (events[j].isRelease == 0 || moved[j]) continue;
            moved[j] = true;
            const int32_t cut = events[j].time - events[i].time;
            events[j].time = events[i].time;
            NoteOf(events[j]).length -= cut;
            shortened = true;
            break;
        }
    }
    return shortened;
}
} // namespace

PString Track::ConvertPhrasesToGuitar(bool editList)
{
    std::vector<guitar_decision_tree_node> events;
    for (PhraseInstance* phrase : phrases)
    {
        PhraseNoteList& list = editList ? phrase->edit_notes : phrase->rendered_notes;
        for (int i = 0; i < list.CountEvents(); ++i)
        {
            PhraseNoteEvent& note = list.EventAt(i);
            if (note.IsDeleted() || (note.flags & PhraseNoteEvent::kLocked) != 0) continue;
            if (note.note_rendered < 0 || note.note_rendered > kHighestFingeredPitch) continue;
            // A note without length is not played; its release would sort ahead of its start and leave the
            // pitch sounding for the rest of the track.
            if (note.length <= 0)
            {
                guitar_word::Set(note, guitar_word::kNone);
                continue;
            }
            AddNoteEvents(note, phrase->start, events);
        }
    }

    SortEvents(events);
    RemoveRepeatedOnsets(events);
    const bool shortened = LimitPolyphony(events, guitarSetup.tuning.Strings());
    if (shortened)
    {
        SortEvents(events);
        // A note cut to nothing is not played and holds no string.
        std::erase_if(events,
                      [](const guitar_decision_tree_node& e)
                      {
                          PhraseNoteEvent& note = NoteOf(e);
                          if (note.length > 0) return false;
                          guitar_word::Set(note, guitar_word::kNone);
                          return true;
                      });
    }
    for (guitar_decision_tree_node& e : events)
        e.chosen = guitar_position{};

    guitar_error_t status;
    {
        std::lock_guard<std::mutex> hold(gConversionLock);
        ResetGuitarTabState(guitarSetup.tuning, guitarSetup.fromFret, guitarSetup.toFret,
                            guitarSetup.maxSpread, guitarSetup.maxFingers);
        guitar_tab_state& state = GetGuitarTabState();
        state.maxFretJump = 24;
        state.windowNotes = 8;
        state.contextNotes = 2;
        state.keepNotes = 2;
        state.spare = 4;
        state.lastFret = -1;
        state.lastString = -1;
        status = AssignGuitarPositions(events);
    }

    for (const guitar_decision_tree_node& e : events)
    {
        if (e.isRelease != 0) continue;
        guitar_position chosen = e.chosen;
        PhraseNoteEvent& note = NoteOf(e);
        // A position the user fixed keeps its finger.
        if (e.fixedPosition && chosen.string == e.fixedString && chosen.fret == e.fixedFret)
            chosen.reserved = static_cast<int8_t>(guitar_word::Finger(guitar_word::Get(note)));
        guitar_word::Set(note, guitar_word::Pack(chosen));
    }

    if (status == kGuitarFingeringFound && shortened)
        return PString(
            "Some notes were shortened because the\npolyphony was bigger than the number of strings");
    return GetGuitarErrorText(status);
}
