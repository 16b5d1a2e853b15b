/*
 * Builds tracks from hand-placed notes, runs AnalysePhrases or AnalysePhrasesInParts on them and
 * compares the phrases left on the track with what is expected. TrackWith turns a note list into a
 * track, and Phrases turns a track back into tuples that can be compared. Regions pins the
 * splitting and merging rules with literal numbers, while the two tests of AnalysePhrasesInParts
 * send equal tracks down two routes and demand equal results. Detection changes the track in
 * place, so each route needs a track of its own. Ranges are given in song ticks, while notes count
 * from the start of their phrase.
 */
#include "fileio/PhraseDetection.h"
#include "fileio/PhraseCuts.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/model/song/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace phrase_detection_test
{

namespace
{
// Ticks in a bar of 4/4, the signature passed throughout. A quarter is 256 ticks, so bar 2 starts
// at 2048.
constexpr int32_t kBar = 1024;

struct Note
{
    // Ticks from the start of the phrase that receives the note. They equal song ticks only for a
    // phrase placed at 0.
    int32_t start, length;
    int key = 60;
};

// Gives each test a fresh song of 16 bars, so 16 * kBar is the song's end and the default length
// of the phrase that TrackWith places.
class PhraseDetectionTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(16);
    }
    void TearDown() override
    {
        // RepeatsGiveEqualPhrases leaves the grid at two bars, and several tests never set it.
        // Going back to 1 keeps their results from depending on which test ran before them.
        SetPreferredPhraseBars(1);
        TrackTest::TearDown();
    }

    // One long phrase over the whole song, as the conversion leaves a track before detection.
    Track* TrackWith(const std::vector<Note>& notes, const char* name = "Lead", int32_t at = 0,
                     int32_t length = 16 * kBar)
    {
        Track* track = AddTrack();
        track->SetName(name);
        PhraseInstance* phrase = Put(track, "midi", at, length);
        for (const Note& n : notes)
        {
            PhraseNoteEvent& event = phrase->definition.notes.AddEvent();
            event.start = n.start;
            event.length = n.length;
            event.note_rendered = static_cast<int16_t>(n.key);
            event.flags = 0xC000;
        }
        // Join does not sort, so the notes are put in order here, whatever order a case lists them
        // in.
        phrase->definition.notes.SortEvents();
        return track;
    }

    // Each phrase as {name, start, length, note count}.
    static std::vector<std::tuple<std::string, int32_t, int32_t, int>> Phrases(Track* track)
    {
        std::vector<std::tuple<std::string, int32_t, int32_t, int>> out;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
        {
            const PhraseInstance& p = *track->phrases.ItemAt(i);
            out.emplace_back(p.definition.name.String(), p.start, p.length, p.definition.notes.CountEvents());
        }
        return out;
    }
};

// Four notes of a bar's first three beats, starting at the given bar.
std::vector<Note> Sentence(int bar)
{
    // The notes touch each other and end at beat four, which leaves 256 ticks of rest before the
    // next bar. Sentence(2) has notes at 2048, 2304 and 2560 and ends at 2816.
    return {{bar * kBar, 256}, {bar * kBar + 256, 256}, {bar * kBar + 512, 256}};
}

std::vector<Note> Join(std::initializer_list<std::vector<Note>> parts)
{
    std::vector<Note> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Every case analyses the full 16 bars of a new track, so the cases share nothing but the song and
// the grid setting.
TEST_F(PhraseDetectionTest, Regions)
{
    using Phrase = std::tuple<std::string, int32_t, int32_t, int>;
    struct Case
    {
        const char* what;
        int preferredBars;
        std::vector<Note> notes;
        std::vector<Phrase> phrases;
        const char* name = "Lead";
    };
    const std::vector<Note> fourQuarters = {{0, 200}, {256, 200}, {512, 200}, {768, 200}};
    // Expected lengths are whole beats: the four quarters end at 768 + 200 = 968, yet their phrase
    // is 1024 long. The held note runs from 768 to 1280, across the bar line at 1024, and so ties
    // both sentences into 0 to 1792. The lone note at 1280 is 512 ticks after the previous
    // sentence and 2688 before the next, so it goes back; the one at 2816 is 2048 after and 1152
    // before, so it goes forward and the phrase starts at 2816.
    const Case cases[] = {
        {"four one-bar sentences separated by rests",
         1,
         Join({Sentence(0), Sentence(2), Sentence(4), Sentence(6)}),
         {{"Lead 1", 0, 768, 3},
          {"Lead 2", 2048, 768, 3},
          {"Lead 3", 4096, 768, 3},
          {"Lead 4", 6144, 768, 3}}},
        {"four quarters in one bar merge on the grid", 1, fourQuarters, {{"Lead 1", 0, 1024, 4}}},
        {"a held note keeps two bars together",
         1,
         Join({Sentence(0), {{768, 512}}, Sentence(1), Sentence(4)}),
         {{"Lead 1", 0, 1792, 7}, {"Lead 2", 4096, 768, 3}}},
        {"two-bar grid merges what starts before the next grid line",
         2,
         Join({Sentence(0), Sentence(1), Sentence(2), Sentence(3)}),
         {{"Lead 1", 0, 1792, 6}, {"Lead 2", 2048, 1792, 6}}},
        {"a lone note folds into the nearer neighbour: the previous",
         1,
         Join({Sentence(0), {{kBar + 256, 128}}, Sentence(4)}),
         {{"Lead 1", 0, 1536, 4}, {"Lead 2", 4096, 768, 3}}},
        {"… or the next",
         1,
         Join({Sentence(0), {{2 * kBar + 768, 128}}, Sentence(4)}),
         {{"Lead 1", 0, 768, 3}, {"Lead 2", 2816, 2048, 4}}},
        {"… into the next one when the previous spans two bars",
         1,
         Join({Sentence(0), {{768, 512}}, Sentence(1), {{2 * kBar + 768, 128}}, Sentence(3)}),
         {{"Lead 1", 0, 1792, 7}, {"Lead 2", 2816, 1024, 4}}},
        {"a lone note last in the range joins the previous phrase",
         1,
         Join({Sentence(0), {{15 * kBar + 768, 128}}}),
         {{"Lead 1", 0, 16 * kBar, 4}}},
        {"an empty track name gives MIDI", 1, Sentence(0), {{"MIDI 1", 0, 768, 3}}, ""},
    };
    for (const Case& c : cases)
    {
        // Must come before AnalysePhrases, which is not handed the grid as an argument.
        SetPreferredPhraseBars(c.preferredBars);
        Track* track = TrackWith(c.notes, c.name);
        AnalysePhrases(track, Signature{4, 4}, 0, 16 * kBar);
        EXPECT_EQ(Phrases(track), c.phrases) << c.what;
    }
}

// Detecting the later part has to carry on from the names the track already holds: the first call
// makes Bass 1 and Bass 2, so the second must start at 3.
TEST_F(PhraseDetectionTest, SecondPartNumbersAfterTheFirst)
{
    Track* track = TrackWith(Join({Sentence(0), Sentence(2)}), "Bass", 0, 4 * kBar);
    Put(track, "midi", 8 * kBar, 4 * kBar);
    // Fetched before any detection, because the first call replaces the phrase at index 0 with two
    // and index 1 would then be Bass 2. The notes added below count from bar 8, so they sound in
    // bars 8 and 10.
    PhraseInstance* second = track->phrases.ItemAt(1);
    for (const Note& n : Join({Sentence(0), Sentence(2)}))
    {
        PhraseNoteEvent& event = second->definition.notes.AddEvent();
        event.start = n.start;
        event.length = n.length;
    }
    AnalysePhrases(track, Signature{4, 4}, 0, 4 * kBar);
    AnalysePhrases(track, Signature{4, 4}, 8 * kBar, 12 * kBar);
    std::vector<std::string> names;
    for (const auto& phrase : Phrases(track))
        names.push_back(std::get<0>(phrase));
    EXPECT_EQ(names, (std::vector<std::string>{"Bass 1", "Bass 2", "Bass 3", "Bass 4"}));
}

// The import's detection of every part in one go gives what detecting part after part gives: the same
// phrases, names, notes and order of ids, also where a phrase found in one part reaches into the next (a
// piece starting off the beat) and for a part without notes.
TEST_F(PhraseDetectionTest, PartsInOneBatchEqualPartByPart)
{
    // The notes count from at, so Sentence(1) in a piece at 4 * kBar sounds in bar 5.
    struct Piece
    {
        int32_t at, length;
        std::vector<Note> notes;
    };
    struct Case
    {
        const char* what;
        std::vector<Piece> pieces;
    };
    // In the second case the piece starts at 128, half a beat late, and its last note sounds from
    // 3968 to 4068. Whole beats counted from 128 reach 4224, which is past the part's end at 4096.
    const std::vector<Case> cases = {
        {"a piece in each of two parts", {{0, 4 * kBar, Sentence(0)}, {4 * kBar, 4 * kBar, Sentence(1)}}},
        {"a phrase of the first part reaches into the second",
         {{128, 4 * kBar - 128, {{0, 200}, {kBar, 200}, {3840, 100}}},
          {4 * kBar, 4 * kBar, {{0, 256}, {512, 256}, {2 * kBar, 256}}}}},
        {"a part without notes between two with notes",
         {{0, 4 * kBar, Sentence(1)}, {12 * kBar, 4 * kBar, Join({Sentence(0), Sentence(2)})}}},
        // Each part's new phrases go in before the phrases of the parts still to come.
        {"a piece in every part",
         {{0, 4 * kBar, Sentence(2)},
          {4 * kBar, 4 * kBar, Sentence(0)},
          {8 * kBar, 4 * kBar, Join({Sentence(1), Sentence(2)})},
          {12 * kBar, 4 * kBar, Sentence(1)}}},
    };
    // Four adjoining parts of four bars: each end is the next start, and together they cover the
    // song. Parts that hold no piece are listed as well, so empty ranges get exercised.
    const std::vector<PhraseDetectionRange> ranges = {{Signature{4, 4}, 0, 4 * kBar},
                                                      {Signature{4, 4}, 4 * kBar, 8 * kBar},
                                                      {Signature{4, 4}, 8 * kBar, 12 * kBar},
                                                      {Signature{4, 4}, 12 * kBar, 16 * kBar}};
    // Called twice per case, so that both routes start from equal but separate tracks.
    const auto made = [&](const Case& c)
    {
        Track* track = AddTrack();
        track->SetName("Lead");
        for (const Piece& piece : c.pieces)
        {
            PhraseInstance* phrase = Put(track, "midi", piece.at, piece.length);
            for (const Note& n : piece.notes)
            {
                PhraseNoteEvent& event = phrase->definition.notes.AddEvent();
                event.start = n.start;
                event.length = n.length;
                event.note_rendered = static_cast<int16_t>(n.key);
                event.flags = 0xC000;
            }
            phrase->definition.notes.SortEvents();
        }
        return track;
    };
    // Each phrase with its notes' starts and its id counted from the first phrase's.
    const auto described = [](Track* track)
    {
        std::vector<std::tuple<std::string, int32_t, int32_t, std::vector<int32_t>, int32_t>> out;
        // The two tracks hold different phrase objects, so their absolute ids can't be compared.
        // Distances from the first id still show whether phrases were created in the same order.
        int32_t firstId = 0;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
        {
            const PhraseInstance& p = *track->phrases.ItemAt(i);
            if (i == 0) firstId = p.id;
            std::vector<int32_t> starts;
            for (const PhraseNoteEvent& note : p.definition.notes.events)
                starts.push_back(note.start);
            out.emplace_back(p.definition.name.String(), p.start, p.length, starts, p.id - firstId);
        }
        return out;
    };
    for (const Case& c : cases)
    {
        Track* byPart = made(c);
        for (const PhraseDetectionRange& range : ranges)
            AnalysePhrases(byPart, range.signature, range.start, range.end);
        Track* batched = made(c);
        AnalysePhrasesInParts(batched, ranges);
        // Equality alone would also hold if both routes left the track empty or with a single
        // phrase.
        EXPECT_GT(batched->phrases.CountItems(), 1) << c.what;
        EXPECT_EQ(described(batched), described(byPart)) << c.what;
    }
}

// A track's only phrase over several parts is detected where its notes stand, without being cut first: the
// same phrases, names, notes and order of ids as cutting it at the parts' starts and then detecting, also for
// notes played early across a start, a note sounding over one, a part without notes, parts of no whole
// number of beats (a phrase found in one reaches into the next, and pieces are left that nothing replaces)
// and a phrase without notes.
TEST_F(PhraseDetectionTest, OnlyPhraseOverSeveralPartsEqualsItsCutPieces)
{
    // Here start is in song ticks, and made() subtracts the phrase's position. In the case with
    // early notes, start minus offset gives the part's start: 4086 + 10 = 4096.
    struct EarlyNote
    {
        int32_t start, length, offset;
    };
    struct Case
    {
        const char* what;
        std::vector<EarlyNote> notes;
        std::vector<int32_t> partStarts;
        int32_t at = 0;
    };
    // The uneven parts begin at 4224 and 7104 ticks, which is 16.5 and 27.75 beats, so phrases of
    // whole beats can't line up with the borders. In the late phrase, at is 1024, and its first
    // listed note, at 5120, is stored as 4096.
    const std::vector<Case> cases = {
        {"sentences in each part",
         {{0, 256, 0}, {kBar, 200, 0}, {4 * kBar + 256, 256, 0}, {9 * kBar, 512, 0}},
         {0, 4 * kBar, 8 * kBar, 12 * kBar}},
        {"early notes just before a start and a note over one",
         {{4 * kBar - 10, 100, -10},
          {4 * kBar - 20, 300, -20},
          {3 * kBar, 2 * kBar, 0},
          {8 * kBar - 1, 50, -1},
          {8 * kBar + 512, 64, 0}},
         {0, 4 * kBar, 8 * kBar, 12 * kBar}},
        {"a part without notes", {{256, 256, 0}, {13 * kBar, 256, 0}}, {0, 4 * kBar, 8 * kBar, 12 * kBar}},
        {"parts of no whole number of beats",
         {{0, 256, 0},
          {4 * kBar, 200, 0},
          {4 * kBar + 100, 100, 0},
          {6 * kBar + 900, 300, 0},
          {9 * kBar + 64, 100, 0},
          {12 * kBar, 256, 0}},
         {0, 4 * kBar + 128, 6 * kBar + 960, 12 * kBar}},
        {"a phrase starting late, notes out of start order",
         {{5 * kBar, 256, 0}, {2 * kBar, 256, 0}, {5 * kBar, 128, 0}, {9 * kBar + 768, 512, 0}},
         {0, 4 * kBar, 8 * kBar, 12 * kBar},
         kBar},
        {"a phrase without notes", {}, {0, 4 * kBar, 8 * kBar, 12 * kBar}},
    };
    for (const Case& c : cases)
    {
        std::vector<PhraseDetectionRange> ranges;
        // Each part ends where the next one starts, and the last ends with the song.
        for (size_t k = 0; k < c.partStarts.size(); ++k)
            ranges.push_back({Signature{4, 4}, c.partStarts[k],
                              k + 1 < c.partStarts.size() ? c.partStarts[k + 1] : 16 * kBar});
        // Unlike TrackWith, this does not sort the notes, so the case with notes out of start
        // order really reaches both routes that way.
        const auto made = [&]
        {
            Track* track = AddTrack();
            track->SetName("Lead");
            PhraseInstance* phrase = Put(track, "midi", c.at, 16 * kBar - c.at);
            for (const EarlyNote& n : c.notes)
            {
                PhraseNoteEvent& event = phrase->definition.notes.AddEvent();
                event.start = n.start - c.at;
                event.length = n.length;
                event.start_offset = n.offset;
                event.note_rendered = 60;
                event.flags = 0xC000;
            }
            return track;
        };
        const auto described = [](Track* track)
        {
            std::vector<
                std::tuple<std::string, int32_t, int32_t, std::vector<std::pair<int32_t, int32_t>>, int32_t>>
                out;
            int32_t firstId = 0;
            for (int i = 0; i < track->phrases.CountItems(); ++i)
            {
                const PhraseInstance& p = *track->phrases.ItemAt(i);
                if (i == 0) firstId = p.id;
                std::vector<std::pair<int32_t, int32_t>> notes;
                for (const PhraseNoteEvent& note : p.definition.notes.events)
                    notes.emplace_back(note.start, note.start_offset);
                out.emplace_back(p.definition.name.String(), p.start, p.length, notes, p.id - firstId);
            }
            return out;
        };
        Track* cutFirst = made();
        std::vector<int64_t> cuts;
        // The start at 0 is left out, since nothing lies before it to be cut off.
        for (int32_t start : c.partStarts)
            if (start > 0) cuts.push_back(start);
        // The reference route: cut at the part starts first, then detect. The other track skips
        // this call and goes into detection with its one phrase whole.
        CutPhrasesKeepingNotes(*cutFirst, cuts);
        AnalysePhrasesInParts(cutFirst, ranges);
        Track* whole = made();
        AnalysePhrasesInParts(whole, ranges);
        EXPECT_EQ(described(whole), described(cutFirst)) << c.what;
        // A phrase without notes gives nothing to split, so that case checks only that both routes
        // agree.
        if (!c.notes.empty())
        {
            EXPECT_GT(whole->phrases.CountItems(), 1) << c.what;
        }
    }
}

// A tune of |: A :| B A form: the repeated sections come out as phrases with equal notes.
TEST_F(PhraseDetectionTest, RepeatsGiveEqualPhrases)
{
    // Both sections end at 1792, within two bars, and so match the grid of two bars set below.
    // Placed at bars 0, 2, 4 and 6, each can become one phrase.
    const std::vector<Note> a = {{0, 256, 62},    {256, 256, 66},  {512, 512, 69},
                                 {1024, 256, 67}, {1280, 256, 64}, {1536, 256, 62}};
    const std::vector<Note> b = {{0, 512, 74}, {512, 512, 72}, {1024, 768, 71}};
    std::vector<Note> tune;
    for (auto [section, at] :
         std::vector<std::pair<const std::vector<Note>*, int>>{{&a, 0}, {&a, 2}, {&b, 4}, {&a, 6}})
        for (Note n : *section)
        {
            // n is a copy, which leaves a unshifted for its next two uses.
            n.start += at * kBar;
            tune.push_back(n);
        }
    SetPreferredPhraseBars(2);
    Track* track = TrackWith(tune, "Tune");
    AnalysePhrases(track, Signature{4, 4}, 0, 16 * kBar);
    // Stops the test on a wrong count, because notesOf reads up to index 3 without checking.
    ASSERT_EQ(track->phrases.CountItems(), 4);
    // Starts count from each phrase's own beginning, so a section compares equal wherever it
    // stands in the song.
    const auto notesOf = [&](int i)
    {
        std::vector<std::pair<int32_t, int>> notes;
        const PhraseNoteList& list = track->phrases.ItemAt(i)->definition.notes;
        for (int n = 0; n < list.CountEvents(); ++n)
            notes.emplace_back(list.EventAt(n).start, list.EventAt(n).note_rendered);
        return notes;
    };
    EXPECT_EQ(notesOf(0), notesOf(1));
    EXPECT_EQ(notesOf(0), notesOf(3));
    EXPECT_NE(notesOf(0), notesOf(2));
}

} // namespace
} // namespace phrase_detection_test
