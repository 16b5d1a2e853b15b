/*
 * Exports guitar tab tracks to MusicXML and checks the text by reading it back into notes, string
 * positions and chord symbols. The fixture builds a song and a track; Export keeps the document in
 * text, has xmllint check it where installed, parses it with XmlReader and walks the measures of
 * the resulting Score. A Score holds no notes, chords or problems until Walk has run with the
 * measure length in divisions, 24 to a quarter note. Expected converts the song's ticks, 256 to a
 * quarter, to the same unit, so both sides compare directly. Other tests call the smaller
 * conversion functions for note types, pitches and dynamics without a whole document.
 */
#include "../model/song/TrackTestSupport.h"

#include "fileio/MusicXMLGuitarExport.h"
#include "model/song/GuitarPositionWord.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
// ---- a small reader for the documents the export writes: elements, attributes, text, the five entities.
struct XmlNode
{
    std::string name;
    std::map<std::string, std::string> attributes;
    // Joins the character data found between the child elements, indentation included, so it is a
    // clean value only for elements without children.
    std::string text;
    // Kept in document order. Child and All hand out pointers into this vector, so the tree must
    // stay unchanged while they are in use.
    std::vector<XmlNode> children;

    // Looks at direct children only and returns the first match, or null. Callers that dereference
    // the result at once rely on the element being there.
    const XmlNode* Child(const std::string& childName) const
    {
        for (const XmlNode& c : children)
            if (c.name == childName) return &c;
        return nullptr;
    }
    std::vector<const XmlNode*> All(const std::string& childName) const
    {
        std::vector<const XmlNode*> out;
        for (const XmlNode& c : children)
            if (c.name == childName) out.push_back(&c);
        return out;
    }
    bool Has(const std::string& childName) const { return Child(childName) != nullptr; }
    // A missing child and an empty one both give an empty string; Has tells them apart.
    std::string Text(const std::string& childName) const
    {
        const XmlNode* c = Child(childName);
        return c != nullptr ? c->text : std::string();
    }
    // The fallback covers a missing element only. An element that is there but holds no number
    // makes std::stoi throw, which ends the test.
    int Int(const std::string& childName, int missing = 0) const
    {
        const XmlNode* c = Child(childName);
        return c != nullptr ? std::stoi(c->text) : missing;
    }
};

// A recursive descent reader for the plain form the export writes: double-quoted attributes, no
// space around the equals sign, no comments or CDATA inside the root. One cursor is shared by the
// methods, and ParseElement leaves it just behind the element it has read.
class XmlReader
{
public:
    explicit XmlReader(std::string text) : s(std::move(text)) {}

    // The root element; fails the test on anything this reader does not expect.
    XmlNode Read()
    {
        XmlNode root;
        SkipProlog();
        // The failure is not fatal: the partly filled root is still returned, so the caller's own
        // checks go on and report what is missing.
        if (!ParseElement(root)) ADD_FAILURE() << "unreadable document at " << pos;
        return root;
    }

private:
    void SkipSpace()
    {
        // The cast matters because std::isspace is undefined for negative values, which the bytes
        // of UTF-8 text are where char is signed.
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
            ++pos;
    }
    void SkipProlog()
    {
        // Each pass drops one declaration up to its first '>', first the <?xml line and then the
        // DOCTYPE. The first other tag is the root and ends the loop.
        for (;;)
        {
            SkipSpace();
            if (s.compare(pos, 2, "<?") == 0 || s.compare(pos, 2, "<!") == 0)
                pos = s.find('>', pos) + 1;
            else
                return;
        }
    }
    static std::string Unescape(const std::string& raw)
    {
        static const std::pair<const char*, char> kEntities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        std::string out;
        // One pass from left to right, so text that comes out of an entity is not decoded again:
        // "&amp;lt;" becomes "&lt;" and not "<".
        for (size_t i = 0; i < raw.size();)
        {
            bool matched = false;
            for (const auto& [entity, c] : kEntities)
            {
                if (raw.compare(i, std::char_traits<char>::length(entity), entity) == 0)
                {
                    out += c;
                    i += std::char_traits<char>::length(entity);
                    matched = true;
                    break;
                }
            }
            // Ordinary characters end up here, and so does the '&' of an entity the table does not
            // know, which is copied unchanged.
            if (!matched) out += raw[i++];
        }
        return out;
    }
    // Fills node in place and returns false when no tag starts here or the text ends before the
    // end tag. A failure in a child passes up through each level to Read.
    bool ParseElement(XmlNode& node)
    {
        SkipSpace();
        if (pos >= s.size() || s[pos] != '<') return false;
        ++pos;
        // Stops at whichever follows the name: the space before attributes, the slash of <rest/>
        // or the bracket of <note>.
        const size_t nameEnd = s.find_first_of(" />", pos);
        node.name = s.substr(pos, nameEnd - pos);
        pos = nameEnd;
        for (;;)
        {
            SkipSpace();
            // An empty element ends here. Going on to the content loop would take the parent's end
            // tag for its own.
            if (s.compare(pos, 2, "/>") == 0)
            {
                pos += 2;
                return true;
            }
            if (s[pos] == '>')
            {
                ++pos;
                break;
            }
            // For number="12" the equals sign is at offset 6, the value starts two further at 8
            // and the closing quote is at 10, which gives "12". The cursor then moves past the
            // quote.
            const size_t eq = s.find('=', pos);
            const std::string key = s.substr(pos, eq - pos);
            const size_t valueEnd = s.find('"', eq + 2);
            node.attributes[key] = Unescape(s.substr(eq + 2, valueEnd - eq - 2));
            pos = valueEnd + 1;
        }
        for (;;)
        {
            // Each round takes the text up to the next tag and then handles that tag as either the
            // end of this element or a child.
            const size_t lt = s.find('<', pos);
            if (lt == std::string::npos) return false;
            node.text += Unescape(s.substr(pos, lt - pos));
            pos = lt;
            // The name in the end tag is not compared with node.name; mismatched tags are left to
            // xmllint.
            if (s.compare(pos, 2, "</") == 0)
            {
                pos = s.find('>', pos) + 1;
                return true;
            }
            XmlNode child;
            if (!ParseElement(child)) return false;
            node.children.push_back(std::move(child));
        }
    }

    std::string s;
    size_t pos = 0;
};

bool HaveXmllint()
{
    // The shell reports a missing program with a non-zero status, so one call covers both a
    // missing and a failing xmllint.
    return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

// xmllint's verdict on the text: 0 for a well-formed document.
int Xmllint(const std::string& text)
{
    // Has to be a writable array, because mkstemp replaces the six X characters with the name it
    // picked.
    char path[] = "/tmp/vq-musicxml-XXXXXX";
    const int fd = mkstemp(path);
    // Not being able to create the file counts as non-zero, so it cannot pass for a well-formed
    // document.
    if (fd < 0) return -1;
    close(fd);
    {
        // The inner block closes the stream, and so flushes it, before xmllint opens the file.
        // Without it the tool could read a truncated document.
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    // --nonet keeps xmllint from fetching the DTD named in the DOCTYPE, so the check needs no
    // network. It covers well-formedness, not validity against that DTD.
    const std::string command = std::string("xmllint --noout --nonet ") + path + " 2>/dev/null";
    const int result = std::system(command.c_str());
    std::remove(path);
    return result;
}

// ---- what a document says, read back as a player would read it

struct WrittenNote
{
    int start = 0; // divisions from the start of the piece
    int length = 0;
    int pitch = 0;
    bool operator==(const WrittenNote&) const = default;
    // Orders by start, then pitch, then length. Notes and Expected both sort with it, so chord
    // notes line up in whatever order they were written.
    bool operator<(const WrittenNote& o) const
    {
        return std::tie(start, pitch, length) < std::tie(o.start, o.pitch, o.length);
    }
};

// Lets a failed comparison print readable notes; without it GoogleTest would show the raw bytes.
std::ostream& operator<<(std::ostream& os, const WrittenNote& n)
{
    return os << "{" << n.start << ", " << n.length << ", " << n.pitch << "}";
}

int StepToPitchClass(const std::string& step)
{
    static const std::map<std::string, int> kSteps = {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                      {"G", 7}, {"A", 9}, {"B", 11}};
    // at() throws for a letter outside C to B, so a wrong step ends the test instead of turning
    // into a C.
    return kSteps.at(step);
}

int PitchOf(const XmlNode& pitch)
{
    // Octave 4 starts at MIDI note 60: B flat 4 is (4 + 1) * 12 + 11 - 1 = 70. A missing alter
    // counts as 0.
    return (pitch.Int("octave") + 1) * 12 + StepToPitchClass(pitch.Text("step")) + pitch.Int("alter");
}

// One written note element. A note that crosses a bar line gives several pieces, which Notes joins
// again.
struct Piece
{
    int start, length, pitch, voice;
    bool tieStart, tieStop;
    // String counts from 1 as in the document. Both values are -1 when the note has no position,
    // since fret 0 is a valid open string.
    int string, fret;
};

struct ChordSymbolRead
{
    int position;
    std::string root; // step and alter, "Bb"
    std::string kind;
    // Holds "?" when the kind has no text attribute, which keeps that case apart from an attribute
    // that is present but empty.
    std::string text;
    std::string bass;
    bool operator==(const ChordSymbolRead&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ChordSymbolRead& c)
{
    return os << "{" << c.position << " " << c.root << " " << c.kind << " '" << c.text << "' /" << c.bass
              << "}";
}

struct Score
{
    XmlNode root;
    // This and measures point into root's tree. Moving a Score keeps them valid because the child
    // vectors keep their storage; a copy would still point into the tree of the Score it was made
    // from.
    const XmlNode* part = nullptr;
    std::vector<const XmlNode*> measures;
    int divisions = 0;
    std::map<int, int> tuningOfLine; // staff line -> open pitch
    int staffLines = 0;
    std::vector<Piece> pieces;
    std::vector<ChordSymbolRead> chords;
    std::vector<std::string> problems; // voices that do not fill their measure, notes past it

    explicit Score(const std::string& text) : root(XmlReader(text).Read())
    {
        part = root.Child("part");
        // A document without a part leaves measures empty and divisions at 0, so a test fails on
        // its own expectations and not on a null pointer.
        if (part == nullptr) return;
        measures = part->All("measure");
        if (!measures.empty())
        {
            // Divisions, staff lines and tuning are taken from the first measure only, which is
            // where the export writes them.
            const XmlNode* attributes = measures[0]->Child("attributes");
            if (attributes != nullptr)
            {
                divisions = attributes->Int("divisions");
                if (const XmlNode* details = attributes->Child("staff-details"))
                {
                    staffLines = details->Int("staff-lines");
                    // Uses the octave formula of PitchOf: E in octave 2 gives 3 * 12 + 4 = 40, and
                    // D with an alter of 1 gives 39.
                    for (const XmlNode* t : details->All("staff-tuning"))
                        tuningOfLine[std::stoi(t->attributes.at("line"))] =
                            (t->Int("tuning-octave") + 1) * 12 + StepToPitchClass(t->Text("tuning-step")) +
                            t->Int("tuning-alter");
                }
            }
        }
    }

    // Walks every measure with the measure length w in divisions.
    void Walk(int w)
    {
        // Appends to pieces, chords and problems without clearing them, so it is meant to run once
        // per Score, as Export does.
        for (size_t m = 0; m < measures.size(); ++m)
        {
            // Takes the same length for every measure, so a song that changes its signature midway
            // would be placed wrongly. With w at 96 the third measure starts at 192.
            const int measureStart = static_cast<int>(m) * w;
            int position = 0;
            std::map<int, int> filled; // voice -> divisions written
            for (const XmlNode& e : measures[m]->children)
            {
                // Voices are written one after the other. After voice 1 has filled 96 divisions, a
                // backup of 96 returns to the bar line for voice 2.
                if (e.name == "backup") position -= e.Int("duration");
                if (e.name == "harmony")
                {
                    ChordSymbolRead c;
                    // A harmony element does not move the position itself. Written at the start of
                    // measure 3 with an offset of 24, it lands at 192 + 24 = 216.
                    c.position = measureStart + position + e.Int("offset");
                    const XmlNode* r = e.Child("root");
                    // Only the sign of the alter is used, which is enough for the single flats and
                    // sharps these tests expect.
                    c.root = r->Text("root-step") + std::string(r->Int("root-alter") < 0   ? "b"
                                                                : r->Int("root-alter") > 0 ? "#"
                                                                                           : "");
                    c.kind = e.Text("kind");
                    c.text = e.Child("kind")->attributes.count("text")
                                 ? e.Child("kind")->attributes.at("text")
                                 : "?";
                    if (const XmlNode* b = e.Child("bass"))
                        c.bass = b->Text("bass-step") + std::string(b->Int("bass-alter") < 0   ? "b"
                                                                    : b->Int("bass-alter") > 0 ? "#"
                                                                                               : "");
                    chords.push_back(c);
                }
                if (e.name != "note") continue;
                const int duration = e.Int("duration");
                const int voice = e.Int("voice");
                // Rests count as well: a voice with one quarter note in 4/4 must also hold 72
                // divisions of rest to reach 96.
                filled[voice] += duration;
                if (!e.Has("rest"))
                {
                    Piece p{measureStart + position,
                            duration,
                            PitchOf(*e.Child("pitch")),
                            voice,
                            false,
                            false,
                            -1,
                            -1};
                    // The conditional picks which of the two flags is set. A note tied both ways
                    // has two tie elements and sets one flag with each.
                    for (const XmlNode* tie : e.All("tie"))
                        (tie->attributes.at("type") == "start" ? p.tieStart : p.tieStop) = true;
                    if (const XmlNode* notations = e.Child("notations"))
                    {
                        // A notations element may lack the technical part, as for a note without a
                        // position; string and fret then stay at -1.
                        if (const XmlNode* technical = notations->Child("technical"))
                        {
                            p.string = technical->Int("string", -1);
                            p.fret = technical->Int("fret", -1);
                        }
                        // The tied elements agree with the tie elements.
                        bool tiedStart = false, tiedStop = false;
                        // In MusicXML, tie stands for the sound and tied for the drawn curve. A
                        // document with only one of them would play and look different, so a
                        // mismatch is recorded as a problem.
                        for (const XmlNode* tied : notations->All("tied"))
                            (tied->attributes.at("type") == "start" ? tiedStart : tiedStop) = true;
                        if (tiedStart != p.tieStart || tiedStop != p.tieStop)
                            problems.push_back("tie and tied differ at " + std::to_string(p.start));
                    }
                    pieces.push_back(p);
                }
                // Rests move the position too, and so does each note: simultaneous notes are
                // expected in separate voices, not as MusicXML chord members.
                position += duration;
            }
            // Checks the voices that occur in this measure; a voice absent from it needs no
            // filling rests.
            for (const auto& [voice, total] : filled)
                if (total != w)
                    problems.push_back("measure " + std::to_string(m + 1) + " voice " +
                                       std::to_string(voice) + " holds " + std::to_string(total));
        }
    }

    // The notes that sound, tied pieces joined.
    std::vector<WrittenNote> Notes() const
    {
        std::vector<Piece> sorted = pieces;
        // Pieces were collected voice by voice. Sorting by start puts each tied continuation
        // behind the piece it continues, which the loop below depends on.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Piece& a, const Piece& b) { return a.start < b.start; });
        std::vector<WrittenNote> out;
        std::vector<size_t> open; // indices into out of notes whose last piece ties forward
        for (const Piece& p : sorted)
        {
            if (p.tieStop)
            {
                // The continuation must have the same pitch and start exactly where the open note
                // ends. A 64 at 72 with length 24 ends at 96, so a 64 starting at 96 extends it to
                // 48.
                auto it = std::find_if(open.begin(), open.end(),
                                       [&](size_t k) {
                                           return out[k].pitch == p.pitch &&
                                                  out[k].start + out[k].length == p.start;
                                       });
                if (it != open.end())
                {
                    // The index is copied first because erase invalidates the iterator.
                    const size_t k = *it;
                    out[k].length += p.length;
                    open.erase(it);
                    // The middle piece of a note across two bar lines is tied both ways, so the
                    // note goes back on the open list for the next piece.
                    if (p.tieStart) open.push_back(k);
                    continue;
                }
                out.push_back({p.start, p.length, -1000}); // a stop without its start: never matches
                continue;
            }
            out.push_back({p.start, p.length, p.pitch});
            // If the continuation never comes, the note simply stays short and the comparison with
            // Expected shows it.
            if (p.tieStart) open.push_back(out.size() - 1);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// ---- the composition side

struct N
{
    int32_t start; // ticks within the phrase
    int32_t length;
    int pitch;
};

class MusicXMLGuitarExportTest : public TrackTest
{
protected:
    // A song of one part and line whose chord slots have these lengths, in one signature, at a tempo.
    void BuildSlots(std::initializer_list<int32_t> lengths,
                    TimeSignature signature = TimeSignature::FourFour(), float tempo = 120.0f)
    {
        // Builds the nesting the song uses, root, part, line and slots. Lengths are in ticks, so
        // one 4/4 bar is 1024 and one 3/4 bar is 768. The structure is updated last, once all
        // slots hang in the tree.
        SongFragment* root = song.rootFragment;
        root->signature = signature;
        root->tempo = tempo;
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int32_t length : lengths)
        {
            auto* slot = new SongFragment;
            slot->length = length;
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
    }
    // Works only after BuildSlots, which makes the single part and the single line that the two
    // zeros select.
    SongFragment* Slot(int index) { return song.rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(index); }

    // The default is standard tuning from low to high, E2 at 40 to E4 at 64.
    Track* GuitarTrack(std::initializer_list<int8_t> strings = {40, 45, 50, 55, 59, 64})
    {
        Track* track = AddTrack(Track::kTypeGuitarTab);
        guitar_tuning& tuning = track->guitarSetup.tuning;
        tuning.stringCount = static_cast<int8_t>(strings.size());
        // The array has a fixed size, so the entries behind the last string are cleared and
        // nothing from an earlier tuning stays there.
        std::fill(std::begin(tuning.notes), std::end(tuning.notes), 0);
        std::copy(strings.begin(), strings.end(), tuning.notes);
        return track;
    }

    // Writes straight into the rendered notes and so bypasses the rendering step: a test fixes
    // exactly what sounds. Note starts count from the phrase, not from the song, and no string
    // position is set.
    PhraseInstance* Phrase(Track* track, int32_t start, std::initializer_list<N> notes, int32_t length = 4096)
    {
        PhraseInstance* p = Put(track, "Tab", start, length);
        for (const N& n : notes)
        {
            PhraseNoteEvent note(n.start, n.length, n.pitch, 100);
            // The sounding pitch is stored apart from the pitch given to the constructor. Expected
            // reads this one, so it has to be filled in by hand here.
            note.note_rendered = static_cast<int16_t>(n.pitch);
            p->rendered_notes.AddEvent(note);
        }
        return p;
    }

    // The track's notes in divisions, as a composition on the division grid should come back.
    static std::vector<WrittenNote> Expected(const Track* track)
    {
        std::vector<WrittenNote> out;
        for (const PhraseInstance* p : track->phrases)
            for (int i = 0; i < p->rendered_notes.CountEvents(); ++i)
            {
                const PhraseNoteEvent& e = p->rendered_notes.EventAt(i);
                // Multiplying before dividing keeps grid values exact: 1280 + 128 ticks give 1408
                // * 24 / 256 = 132. Off the grid the division truncates, so tests with such ticks
                // state their numbers directly.
                out.push_back({(p->start + e.start) * 24 / 256, e.length * 24 / 256, e.note_rendered});
            }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Exports, checks the document with xmllint and reads it back.
    Score Export(Track* track, int w, const MusicXMLExportOptions& options = {})
    {
        // Kept in the fixture so that a test can also search the raw document. The next Export
        // overwrites it, so a test that still needs the old one must copy it first.
        text = std::string(ConvertGuitarTrackToMusicXML(track, options).String());
        // Without xmllint the test still runs on the reader alone; the separate IsInstalled test
        // reports the skip.
        if (HaveXmllint())
        {
            EXPECT_EQ(Xmllint(text), 0) << text;
        }
        Score score(text);
        score.Walk(w);
        return score;
    }

    // Every note with a position names a string whose open note plus the fret sounds the note's pitch.
    static void ExpectPositionsSoundThePitch(const Score& score)
    {
        for (const Piece& p : score.pieces)
        {
            // Pieces without a position are passed over, so a test that wants one for each note
            // has to check string itself.
            if (p.string < 0) continue;
            const int line = score.staffLines + 1 - p.string; // string 1 is the top line
            ASSERT_TRUE(score.tuningOfLine.count(line)) << "string " << p.string;
            EXPECT_EQ(score.tuningOfLine.at(line) + p.fret, p.pitch)
                << "string " << p.string << " fret " << p.fret;
        }
    }

    std::string text;
};

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

// Checks the checker: xmllint has to reject a broken document, otherwise the zero expected in
// Export would prove nothing.
TEST(MusicXMLGuitarExportXmllint, IsInstalled)
{
    if (!HaveXmllint()) GTEST_SKIP() << "xmllint is not installed: documents are only read back, not checked";
    EXPECT_NE(Xmllint("<a><b></a>"), 0);
    EXPECT_EQ(Xmllint("<a><b/></a>"), 0);
}

TEST_F(MusicXMLGuitarExportTest, SmallTrackComesBackNoteForNote)
{
    // 119.95 + 0.1 is 120.05, which rounds down to the 120 expected below; without the addition it
    // would come out as 119.
    BuildSlots({1024, 1024, 1024}, TimeSignature::FourFour(), 119.95f);
    Track* track = GuitarTrack();
    // A note, a three-note chord, a note across the first bar line, two overlapping notes of different
    // pitch, and an empty last bar.
    Phrase(track, 0, {{0, 256, 45}, {256, 256, 52}, {256, 256, 55}, {256, 256, 60}, {768, 512, 64}});
    Phrase(track, 1280, {{0, 512, 57}, {128, 256, 62}}, 768);
    // Gives the notes their strings and frets. Phrase leaves them without, and the position checks
    // further down need them.
    ASSERT_EQ(std::string(track->ConvertPhrasesToGuitar(false).String()), "");

    const Score score = Export(track, 96);
    EXPECT_TRUE(score.problems.empty()) << ::testing::PrintToString(score.problems) << text;
    EXPECT_EQ(score.root.name, "score-partwise");
    EXPECT_EQ(score.root.attributes.at("version"), "3.1");
    ASSERT_EQ(score.measures.size(), 3u);
    for (size_t m = 0; m < score.measures.size(); ++m)
        EXPECT_EQ(score.measures[m]->attributes.at("number"), std::to_string(m + 1));

    // The first measure opens with the attributes and the tempo, rounded down after adding 0.1.
    const XmlNode* attributes = score.measures[0]->Child("attributes");
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(score.divisions, 24);
    // The fallback is -1 because 0 is the expected value; a missing fifths element must not pass
    // as C major.
    EXPECT_EQ(attributes->Child("key")->Int("fifths", -1), 0);
    EXPECT_EQ(attributes->Child("time")->Int("beats"), 4);
    EXPECT_EQ(attributes->Child("time")->Int("beat-type"), 4);
    EXPECT_EQ(attributes->Child("clef")->Text("sign"), "TAB");
    EXPECT_EQ(attributes->Child("clef")->Int("line"), 5);
    EXPECT_EQ(score.staffLines, 6);
    EXPECT_EQ(score.tuningOfLine, (std::map<int, int>{{1, 40}, {2, 45}, {3, 50}, {4, 55}, {5, 59}, {6, 64}}));
    const XmlNode* direction = score.measures[0]->Child("direction");
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->Child("direction-type")->Child("metronome")->Int("per-minute"), 120);
    EXPECT_EQ(direction->Child("sound")->attributes.at("tempo"), "120");
    EXPECT_EQ(score.measures[1]->Child("attributes"), nullptr);

    EXPECT_EQ(score.Notes(), Expected(track));
    ExpectPositionsSoundThePitch(score);
    // Needed next to the check above, which skips pieces without a string.
    for (const Piece& p : score.pieces)
        EXPECT_GT(p.string, 0) << "every note got a position";

    // The 64 crosses the bar line: cut with a tie forward, continued with a tie back.
    std::vector<Piece> high;
    // The note starts at tick 768, division 72, and lasts 48 divisions. The bar ends at 96, so it
    // is cut into two pieces of 24.
    for (const Piece& p : score.pieces)
        if (p.pitch == 64) high.push_back(p);
    ASSERT_EQ(high.size(), 2u);
    EXPECT_EQ(std::make_tuple(high[0].start, high[0].length, high[0].tieStart, high[0].tieStop),
              std::make_tuple(72, 24, true, false));
    EXPECT_EQ(std::make_tuple(high[1].start, high[1].length, high[1].tieStart, high[1].tieStop),
              std::make_tuple(96, 24, false, true));

    // Voices are separated by backups of a whole measure; the empty bar is one whole rest.
    for (const XmlNode* measure : score.measures)
        for (const XmlNode* backup : measure->All("backup"))
            EXPECT_EQ(backup->Int("duration"), 96);
    // The 52, 55 and 60 start together at tick 256. Three voices need a backup before the second
    // and another before the third.
    EXPECT_GE(score.measures[0]->All("backup").size(), 2u); // the chord needs three voices
    // The second phrase ends at 1280 + 768 = 2048, exactly where the third bar begins, so nothing
    // sounds in it.
    const std::vector<const XmlNode*> last = score.measures[2]->All("note");
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(last[0]->Has("rest"));
    EXPECT_EQ(last[0]->Int("duration"), 96);
    EXPECT_EQ(last[0]->Text("type"), "whole");
}

// The second measure of 3/4 holds the overlapping pair in two voices and the long note in the middle of its
// ties.
TEST_F(MusicXMLGuitarExportTest, ThreeFourWithANoteAcrossTwoBarLines)
{
    BuildSlots({768, 768, 768, 384}, TimeSignature(3, 4));
    Track* track = GuitarTrack();
    // The 48 runs from tick 512 to 2048, divisions 48 to 192. Bar lines at 72 and 144 cut it into
    // 24, 72 and 48.
    Phrase(track, 512, {{0, 1536, 48}, {256, 512, 64}, {512, 256, 67}});
    ASSERT_EQ(std::string(track->ConvertPhrasesToGuitar(false).String()), "");

    const Score score = Export(track, 72);
    // 3.5 bars of song give four measures.
    ASSERT_EQ(score.measures.size(), 4u);
    EXPECT_EQ(score.measures[0]->Child("attributes")->Child("time")->Int("beats"), 3);
    // This includes the fourth measure, which the song covers only halfway: its voices must still
    // add up to 72.
    EXPECT_TRUE(score.problems.empty()) << ::testing::PrintToString(score.problems) << text;
    EXPECT_EQ(score.Notes(), Expected(track));
    ExpectPositionsSoundThePitch(score);

    std::vector<Piece> low;
    for (const Piece& p : score.pieces)
        if (p.pitch == 48) low.push_back(p);
    ASSERT_EQ(low.size(), 3u);
    EXPECT_TRUE(low[0].tieStart && !low[0].tieStop);
    // The middle piece fills the whole bar and is tied on both sides.
    EXPECT_TRUE(low[1].tieStart && low[1].tieStop);
    EXPECT_EQ(low[1].length, 72);
    EXPECT_TRUE(!low[2].tieStart && low[2].tieStop);
    // The tie elements of a note tied both ways come stop first.
    EXPECT_NE(text.find("        <tie type=\"stop\"/>\n        <tie type=\"start\"/>\n"), std::string::npos);
}

// String numbers follow the track's tuning: as many strings as it has, string 1 on the top line, which is
// the tuning's highest end.
TEST_F(MusicXMLGuitarExportTest, StringNumbersFollowTheTuning)
{
    struct Case
    {
        const char* name;
        std::vector<int8_t> tuning;
        std::map<int, int> lines; // staff line -> open note
        // Exact snippets for some of the staff lines, which show the element order and that alter
        // appears only where it is needed. May be empty.
        std::vector<std::string> tuningTexts;
    };
    const Case cases[] = {
        {"seven strings",
         {35, 40, 45, 50, 55, 59, 64},
         {{1, 35}, {2, 40}, {3, 45}, {4, 50}, {5, 55}, {6, 59}, {7, 64}},
         {"<staff-tuning "
          "line=\"1\"><tuning-step>B</tuning-step><tuning-octave>1</tuning-octave></staff-tuning>"}},
        {"four-string bass",
         {28, 33, 38, 43},
         {{1, 28}, {2, 33}, {3, 38}, {4, 43}},
         {"<staff-tuning "
          "line=\"4\"><tuning-step>G</tuning-step><tuning-octave>2</tuning-octave></staff-tuning>"}},
        {"four strings listed high to low", {43, 38, 33, 28}, {{1, 28}, {2, 33}, {3, 38}, {4, 43}}, {}},
        {"half step down",
         {39, 44, 49, 54, 58, 63},
         {{1, 39}, {2, 44}, {3, 49}, {4, 54}, {5, 58}, {6, 63}},
         {"<staff-tuning line=\"1\"><tuning-step>D</tuning-step><tuning-alter>1</tuning-alter>"
          "<tuning-octave>2</tuning-octave></staff-tuning>"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a song of its own.
        Song fresh;
        // The fixture's own song is not used, so one case's tracks and tuning cannot affect the
        // next. The structure is built before the track is added.
        Track* track = new Track(Track::kTypeGuitarTab, 0, nullptr, &fresh, false);
        {
            SongFragment* root = fresh.rootFragment;
            root->signature = TimeSignature::FourFour();
            auto* part = new SongFragment;
            root->AddChild(part);
            auto* line = new SongFragment;
            part->AddChild(line);
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
            fresh.SetStructureChanged(false);
            fresh.UpdateStructure();
        }
        fresh.AddTrack(track);
        guitar_tuning& tuning = track->guitarSetup.tuning;
        tuning.stringCount = static_cast<int8_t>(c.tuning.size());
        std::fill(std::begin(tuning.notes), std::end(tuning.notes), 0);
        std::copy(c.tuning.begin(), c.tuning.end(), tuning.notes);
        // One note on every open string and one fretted, all in a row.
        PhraseInstance* p = new PhraseInstance();
        p->start = 0;
        p->length = 1024;
        p->track = track;
        track->phrases.AddItem(p);
        // String k gets a note at fret 2 in its own slice of 64 ticks, so its pitch is the open
        // note plus 2: 30 for the 28 of the bass.
        for (size_t k = 0; k < c.tuning.size(); ++k)
        {
            PhraseNoteEvent note(static_cast<int>(k) * 64, 64, c.tuning[k] + 2, 100);
            note.note_rendered = static_cast<int16_t>(c.tuning[k] + 2);
            // The first value is a zero-based index into the tuning, not the written string
            // number. Index 0 is the lowest string in most cases here, but the highest, string 1,
            // in the one listed high to low.
            guitar_word::Set(note, guitar_word::Pack(guitar_position{static_cast<int8_t>(k), 2, -1, 0}));
            p->rendered_notes.AddEvent(note);
        }

        const Score score = Export(track, 96);
        EXPECT_EQ(score.staffLines, static_cast<int>(c.tuning.size()));
        EXPECT_EQ(score.tuningOfLine, c.lines);
        for (const std::string& t : c.tuningTexts)
            EXPECT_NE(text.find(t), std::string::npos) << t;
        // Fatal on purpose: max_element below needs at least one piece to point at.
        ASSERT_EQ(score.pieces.size(), c.tuning.size());
        std::vector<int> strings;
        for (const Piece& piece : score.pieces)
            strings.push_back(piece.string);
        std::sort(strings.begin(), strings.end());
        for (size_t k = 0; k < strings.size(); ++k)
            EXPECT_EQ(strings[k], static_cast<int>(k) + 1) << "strings 1 to n, each once";
        ExpectPositionsSoundThePitch(score);
        // The string with the highest open note is string 1.
        const auto highest =
            std::max_element(score.pieces.begin(), score.pieces.end(),
                             [](const Piece& a, const Piece& b) { return a.pitch < b.pitch; });
        // All notes are at fret 2, so the highest pitch also marks the highest open string.
        EXPECT_EQ(highest->string, 1);
        // The track came from new and was handed to the song, so it is removed before fresh goes
        // out of scope.
        fresh.DeleteAllTracks();
    }
}

TEST(MusicXMLNoteTypeTest, DurationsGiveTypeDotsAndTriplets)
{
    struct Row
    {
        int duration;
        const char* type;
        // Has two meanings: with normal at 0 it is the number of dots, otherwise the actual notes
        // of a tuplet, 3 in the time of 2.
        int dotsOrActual;
        int normal;
        int value;
    };
    // The type is the largest whose value fits into the duration: 41 still holds a dotted quarter
    // of 36, 42 a double-dotted one. Most rows come in pairs at the two ends of a range. Above 336
    // the value stays at 336, and 0 or less gives the smallest type, 1.
    const Row rows[] = {
        {400, "breve", 2, 0, 336}, {336, "breve", 2, 0, 336}, {335, "breve", 1, 0, 288},
        {288, "breve", 1, 0, 288}, {287, "breve", 0, 0, 192}, {192, "breve", 0, 0, 192},
        {191, "whole", 2, 0, 168}, {168, "whole", 2, 0, 168}, {167, "whole", 1, 0, 144},
        {144, "whole", 1, 0, 144}, {143, "whole", 0, 0, 96},  {96, "whole", 0, 0, 96},
        {95, "half", 2, 0, 84},    {84, "half", 2, 0, 84},    {83, "half", 1, 0, 72},
        {72, "half", 1, 0, 72},    {71, "half", 0, 0, 48},    {48, "half", 0, 0, 48},
        {47, "quarter", 2, 0, 42}, {42, "quarter", 2, 0, 42}, {41, "quarter", 1, 0, 36},
        {36, "quarter", 1, 0, 36}, {35, "quarter", 0, 0, 24}, {30, "quarter", 0, 0, 24},
        {24, "quarter", 0, 0, 24}, {23, "eighth", 1, 0, 18},  {20, "eighth", 1, 0, 18},
        {18, "eighth", 1, 0, 18},  {17, "quarter", 3, 2, 16}, {16, "quarter", 3, 2, 16},
        {15, "eighth", 0, 0, 12},  {12, "eighth", 0, 0, 12},  {11, "16th", 1, 0, 9},
        {9, "16th", 1, 0, 9},      {8, "eighth", 3, 2, 8},    {7, "16th", 0, 0, 6},
        {6, "16th", 0, 0, 6},      {5, "16th", 3, 2, 4},      {4, "16th", 3, 2, 4},
        {3, "32nd", 0, 0, 3},      {2, "32nd", 3, 2, 2},      {1, "64th", 3, 2, 1},
        {0, "64th", 3, 2, 1},      {-7, "64th", 3, 2, 1},
    };
    for (const Row& row : rows)
    {
        // The function writes the type's value back into its argument, so it works on a copy and
        // the row keeps the input for the message.
        int duration = row.duration;
        // Starting at -1 shows that both outputs are written even when the result is 0.
        int dotsOrActual = -1;
        int normal = -1;
        const std::string type = MusicXMLNoteType(duration, dotsOrActual, normal).String();
        EXPECT_EQ(std::make_tuple(type, dotsOrActual, normal, duration),
                  std::make_tuple(std::string(row.type), row.dotsOrActual, row.normal, row.value))
            << "duration " << row.duration;
    }
}

// The duration element keeps the written value; the type's own value goes back to the caller.
TEST(MusicXMLNoteTypeTest, DurationBlockText)
{
    // 20 lies between the dotted eighth, 18, and the next type up, so the text says 20 while the
    // variable comes back as 18.
    int dotted = 20;
    EXPECT_EQ(std::string(MusicXMLDurationBlock(dotted, 2, "        <tie type=\"start\"/>\n").String()),
              "        <duration>20</duration>\n        <tie type=\"start\"/>\n        <voice>2</voice>\n"
              "        <type>eighth</type>\n        <dot/>\n");
    EXPECT_EQ(dotted, 18);
    // A null tie argument leaves the tie lines out. 8 divisions are two thirds of an eighth's 12,
    // hence 3 notes in the time of 2.
    int triplet = 8;
    EXPECT_EQ(std::string(MusicXMLDurationBlock(triplet, 1, nullptr).String()),
              "        <duration>8</duration>\n        <voice>1</voice>\n        <type>eighth</type>\n"
              "        <time-modification>\n         <actual-notes>3</actual-notes>\n"
              "         <normal-notes>2</normal-notes>\n        </time-modification>\n");
    // 44 falls to the double-dotted quarter of 42; both dots stand on one line.
    int doubleDotted = 44;
    EXPECT_NE(std::string(MusicXMLDurationBlock(doubleDotted, 1, nullptr).String()).find("<dot/><dot/>\n"),
              std::string::npos);
}

// Triplets of the tick grid round to the nearest division: 85 ticks are an eighth triplet, 171 a quarter
// triplet; the written position grows by the unrounded type.
TEST_F(MusicXMLGuitarExportTest, TickTripletsRoundToTripletTypes)
{
    BuildSlots({1024});
    Track* track = GuitarTrack();
    // 85 ticks are 7.97 divisions, 86 are 8.06 and 171 are 16.03. Cutting the fraction off would
    // turn the 85s into 7, which is a plain 16th and no triplet.
    Phrase(track, 0,
           {{0, 85, 60}, {85, 85, 62}, {170, 86, 64}, {256, 171, 65}, {427, 171, 67}, {598, 170, 69}});
    const Score score = Export(track, 96);
    ASSERT_EQ(score.pieces.size(), 6u);
    const std::vector<const XmlNode*> notes = score.measures[0]->All("note");
    std::vector<std::string> types;
    // Rests are left out so that the list holds one entry per note. A note without a time
    // modification would show 0 as its last number.
    for (const XmlNode* n : notes)
        if (!n->Has("rest"))
            types.push_back(n->Text("type") + "/" + std::to_string(n->Int("duration")) + "/" +
                            std::to_string(n->Child("time-modification")
                                               ? n->Child("time-modification")->Int("actual-notes")
                                               : 0));
    EXPECT_EQ(types, (std::vector<std::string>{"eighth/8/3", "eighth/8/3", "eighth/8/3", "quarter/16/3",
                                               "quarter/16/3", "quarter/16/3"}));
}

TEST_F(MusicXMLGuitarExportTest, NoteJustBeforeABarLineMovesIntoTheNextMeasure)
{
    struct Case
    {
        // In divisions the three starts are 94.97, 94.03 and 93, so they round to one, two and
        // three before the bar line at 96.
        int32_t startTicks; // 10.67 ticks per division
        int expectedStart;  // divisions
        int expectedLength;
    };
    // One division before: moved; two: moved; three: stays and is tied over.
    const Case cases[] = {{1013, 96, 24}, {1003, 96, 24}, {992, 93, 24}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.startTicks);
        Song fresh;
        SongFragment* root = fresh.rootFragment;
        root->signature = TimeSignature::FourFour();
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        // Two bars, so that a moved or tied note has a second measure to go into.
        for (int i = 0; i < 2; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        fresh.SetStructureChanged(false);
        fresh.UpdateStructure();
        auto* track = new Track(Track::kTypeGuitarTab, 0, nullptr, &fresh, false);
        fresh.AddTrack(track);
        auto* p = new PhraseInstance();
        p->length = 2048;
        p->track = track;
        track->phrases.AddItem(p);
        PhraseNoteEvent note(c.startTicks, 256, 60, 100);
        note.note_rendered = 60;
        p->rendered_notes.AddEvent(note);

        const Score score = Export(track, 96);
        EXPECT_TRUE(score.problems.empty()) << ::testing::PrintToString(score.problems);
        // The moved notes keep their full length of 24. The third is written as 3 + 21 divisions,
        // and Notes joins the two pieces.
        EXPECT_EQ(score.Notes(), (std::vector<WrittenNote>{{c.expectedStart, c.expectedLength, 60}}));
        fresh.DeleteAllTracks();
    }
}

TEST_F(MusicXMLGuitarExportTest, OverlappingNotesOfOnePitchShareAVoice)
{
    BuildSlots({1024});
    Track* track = GuitarTrack();
    // The two 48s overlap: as the lowest pitch they form voice 1 alone; 60 and 64 overlap each other too.
    Phrase(track, 0, {{0, 512, 48}, {256, 512, 48}, {0, 256, 60}, {0, 256, 64}});
    const Score score = Export(track, 96);
    std::map<int, std::vector<int>> pitchesByVoice;
    for (const Piece& p : score.pieces)
        pitchesByVoice[p.voice].push_back(p.pitch);
    // The 60 and the 64 sound at the same time with different pitches, so each needs a voice of
    // its own, while the two 48s stay together although they overlap.
    EXPECT_EQ(pitchesByVoice, (std::map<int, std::vector<int>>{{1, {48, 48}}, {2, {60}}, {3, {64}}}));

    // As the lowest unassigned pitch of a later band, an overlapping pair pulls in every note left.
    Track* second = GuitarTrack();
    Phrase(second, 0, {{0, 512, 40}, {0, 256, 50}, {128, 256, 50}, {0, 256, 55}});
    const Score other = Export(second, 96);
    pitchesByVoice.clear();
    for (const Piece& p : other.pieces)
        pitchesByVoice[p.voice].push_back(p.pitch);
    // The 40 takes voice 1. The 50s at 0 to 256 and 128 to 384 overlap, so the 55 joins them in
    // voice 2 instead of opening a third.
    EXPECT_EQ(pitchesByVoice, (std::map<int, std::vector<int>>{{1, {40}}, {2, {50, 55, 50}}}));
}

TEST_F(MusicXMLGuitarExportTest, SpellingFollowsTheSongScale)
{
    struct Case
    {
        int root;
        int pitch;
        const char* pitchText;
    };
    // 70 is B flat in F major, 66 is F sharp in G major. In C major 61 lies outside the scale and
    // comes out as C sharp, and 60 has no alter element at all.
    const Case cases[] = {
        {5, 70,
         "        <pitch>\n          <step>B</step>\n          <alter>-1</alter>\n          "
         "<octave>4</octave>\n        </pitch>\n"},
        {7, 66,
         "        <pitch>\n          <step>F</step>\n          <alter>1</alter>\n          "
         "<octave>4</octave>\n        </pitch>\n"},
        {0, 60,
         "        <pitch>\n          <step>C</step>\n          <octave>4</octave>\n        </pitch>\n"},
        {0, 61,
         "        <pitch>\n          <step>C</step>\n          <alter>1</alter>\n          "
         "<octave>4</octave>\n        </pitch>\n"},
    };
    BuildSlots({1024});
    Track* track = GuitarTrack();
    for (const Case& c : cases)
    {
        // The scale is changed on a song that already has a track, so the change is announced to
        // the song before the pitch is spelled.
        song.rootFragment->scale.SetMajorOrMinor(c.root, false);
        song.SetStructureChanged(false);
        EXPECT_EQ(std::string(MusicXMLPitch(c.pitch, track).String()), c.pitchText) << "root " << c.root;
    }
}

TEST(MusicXMLDynamicsTest, VelocityBands)
{
    // Holds both ends of each band, because the bands differ in width: "mf" spans 16 velocities,
    // "f" 24. The 255 shows that values above the MIDI limit of 127 stay "fff".
    const std::pair<int, const char*> rows[] = {
        {0, "ppp"},  {15, "ppp"}, {16, "pp"},   {32, "pp"},   {33, "p"},   {48, "p"},
        {49, "mp"},  {64, "mp"},  {65, "mf"},   {80, "mf"},   {81, "f"},   {104, "f"},
        {105, "ff"}, {119, "ff"}, {120, "fff"}, {127, "fff"}, {255, "fff"}};
    for (const auto& [velocity, mark] : rows)
        EXPECT_EQ(std::string(MusicXMLDynamicMark(velocity).String()), mark) << velocity;
}

TEST_F(MusicXMLGuitarExportTest, NoteDetails)
{
    BuildSlots({1024});
    Track* track = GuitarTrack();
    PhraseInstance* p =
        Phrase(track, 0, {{0, 256, 64}, {256, 256, 57}, {512, 256, 50}, {768, 128, 60}, {896, 128, 40}});
    // Full expression, a finger; half expression, finger value 4; no finger; no position at all; a string
    // index the tuning does not have.
    p->rendered_notes.EventAt(0).expr = 1.0f;
    // String index 5 is the highest of six strings and becomes string 1. The third value is the
    // finger: 1 is written as "i", 4 as "c", and -1 leaves the element out.
    guitar_word::Set(p->rendered_notes.EventAt(0), guitar_word::Pack(guitar_position{5, 0, 1, 0}));
    p->rendered_notes.EventAt(1).expr = 0.5f;
    guitar_word::Set(p->rendered_notes.EventAt(1), guitar_word::Pack(guitar_position{3, 2, 4, 0}));
    guitar_word::Set(p->rendered_notes.EventAt(2), guitar_word::Pack(guitar_position{2, 0, -1, 0}));
    // With six strings the valid indices are 0 to 5, so 6 names no string and the note is written
    // as if it had no position.
    guitar_word::Set(p->rendered_notes.EventAt(4), guitar_word::Pack(guitar_position{6, 0, -1, 0}));
    const Score score = Export(track, 96);
    ASSERT_EQ(score.pieces.size(), 5u);
    EXPECT_EQ(std::make_tuple(score.pieces[0].string, score.pieces[0].fret), std::make_tuple(1, 0));
    EXPECT_NE(text.find("<fret>0</fret>\n            <fingering>i</fingering>\n"), std::string::npos);
    EXPECT_NE(text.find("<fret>2</fret>\n            <fingering>c</fingering>\n"), std::string::npos);
    EXPECT_NE(text.find("<fret>0</fret>\n          </technical>\n"), std::string::npos);
    EXPECT_EQ(score.pieces[3].string, -1);
    EXPECT_EQ(score.pieces[4].string, -1);
    // The first three notes have a usable position. The other two keep an empty notations element,
    // counted on the next line.
    EXPECT_EQ(CountOf(text, "<technical>"), 3);
    EXPECT_EQ(CountOf(text, "        <notations>\n        </notations>\n"), 2);
    // Dynamics: expression 1.0 is "fff" at 141; 0.5 is velocity 63 ("mp") at 70.
    EXPECT_NE(
        text.find(
            "<fff/>\n          </dynamics>\n        </direction-type>\n        <sound dynamics=\"141\"/>"),
        std::string::npos);
    // MusicXML gives dynamics as a percentage of velocity 90: 127 * 100 / 90 is 141 after rounding
    // down.
    EXPECT_NE(text.find("<note dynamics=\"141\" end-dynamics=\"141\">"), std::string::npos);
    // Half of 127 is 63 after rounding down, which lies in the "mp" band, and 63 * 100 / 90 is 70.
    EXPECT_NE(
        text.find(
            "<mp/>\n          </dynamics>\n        </direction-type>\n        <sound dynamics=\"70\"/>"),
        std::string::npos);
}

TEST_F(MusicXMLGuitarExportTest, NotesTheExportLeavesOut)
{
    BuildSlots({1024});
    Track* track = GuitarTrack();
    // Only the first note survives: the second is left out for its pitch, the third for its locked
    // flag and the fourth for its silent rendered pitch.
    PhraseInstance* p = Phrase(track, 0, {{0, 256, 60}, {256, 256, 121}, {512, 256, 62}, {768, 256, 64}});
    p->rendered_notes.EventAt(2).flags |= PhraseNoteEvent::kLocked;
    p->rendered_notes.EventAt(3).note_rendered = PhraseNoteEvent::kSilentPitch;
    const Score score = Export(track, 96);
    // Three quarters of the bar are left, so the rest searched for below has 3 * 24 = 72 divisions
    // and is not split by the dropped notes.
    EXPECT_EQ(score.Notes(), (std::vector<WrittenNote>{{0, 24, 60}}));
    // The gap after the last written note is one rest in the compact form.
    EXPECT_NE(text.find("      <note><rest/>\n        <duration>72</duration>\n"), std::string::npos);
}

TEST_F(MusicXMLGuitarExportTest, EmptyTrackAndEmptySong)
{
    BuildSlots({768, 768}, TimeSignature(3, 4));
    Track* track = GuitarTrack();
    const Score score = Export(track, 72);
    ASSERT_EQ(score.measures.size(), 2u);
    for (const XmlNode* measure : score.measures)
    {
        const std::vector<const XmlNode*> notes = measure->All("note");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_TRUE(notes[0]->Has("rest"));
        EXPECT_EQ(notes[0]->Int("duration"), 72);
        // A full 3/4 bar is 72 divisions, a half of 48 plus a dot, where the 4/4 tests get a plain
        // whole rest.
        EXPECT_EQ(notes[0]->Text("type"), "half");
        EXPECT_TRUE(notes[0]->Has("dot"));
    }

    // A song without slots has no length. The document keeps its part, but the part holds no
    // measures.
    Song empty;
    auto* lone = new Track(Track::kTypeGuitarTab, 0, nullptr, &empty, false);
    empty.AddTrack(lone);
    const Score none = Export(lone, 96);
    ASSERT_NE(none.part, nullptr);
    EXPECT_TRUE(none.measures.empty());
    EXPECT_NE(text.find("  <part id=\"P1\">\n  </part>\n</score-partwise>\n"), std::string::npos);
    empty.DeleteAllTracks();

    // A null track gives an empty string instead of a document without notes.
    EXPECT_EQ(ConvertGuitarTrackToMusicXML(nullptr).Length(), 0);
}

TEST_F(MusicXMLGuitarExportTest, DocumentFrame)
{
    BuildSlots({1024});
    Track* track = GuitarTrack();
    // Without chord symbols: the frame of the document alone.
    text = ConvertGuitarTrackToMusicXML(track, MusicXMLExportOptions{false}).String();
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // document without searching the rest.
    EXPECT_EQ(
        text.rfind(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE score-partwise PUBLIC "
            "\"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" \"http://www.musicxml.org/dtds/partwise.dtd\">\n"
            "<score-partwise version=\"3.1\">\n  <identification>\n    <encoding>\n"
            "      <software>Velquor 6.2.0</software>\n      <encoding-date>",
            0),
        0u);
    // 15 is the length of "<encoding-date>", so this points at the first character of the date.
    const size_t date = text.find("<encoding-date>") + 15;
    const std::string day = text.substr(date, 10);
    EXPECT_EQ(text.compare(date + 10, 16, "</encoding-date>"), 0);
    // The date changes from day to day, so only its shape is checked: ten characters with dashes
    // at 4 and 7.
    EXPECT_TRUE(day.size() == 10 && day[4] == '-' && day[7] == '-') << day;
    // One long search string also fixes the order of the elements and that nothing stands between
    // them.
    EXPECT_NE(
        text.find("  <part-list>\n    <score-part id=\"P1\">\n      <part-name>Guitar</part-name>\n"
                  "      <score-instrument id=\"P1-I1\">\n        <instrument-name>Guitar</instrument-name>\n"
                  "        <instrument-sound>pluck.guitar.acoustic</instrument-sound>\n"
                  "      </score-instrument>\n    </score-part>\n  </part-list>\n  <part id=\"P1\">\n"
                  "    <measure number=\"1\">\n      <attributes>\n        <divisions>24</divisions>\n"
                  "        <key><fifths>0</fifths></key>\n"
                  "        <time><beats>4</beats><beat-type>4</beat-type></time>\n"
                  "        <clef><sign>TAB</sign><line>5</line></clef>\n        <staff-details>\n"
                  "          <staff-lines>6</staff-lines>\n"
                  "          <staff-tuning "
                  "line=\"1\"><tuning-step>E</tuning-step><tuning-octave>2</tuning-octave></staff-tuning>\n"),
        std::string::npos);
    // A bar without notes gets the long form of the rest, with voice and type, unlike the compact
    // rest that fills a gap behind the last note.
    EXPECT_NE(
        text.find(
            "        </staff-details>\n      </attributes>\n      <direction>\n        <direction-type>\n"
            "          <metronome>\n            <beat-unit>quarter</beat-unit>\n"
            "            <per-minute>120</per-minute>\n          </metronome>\n        </direction-type>\n"
            "        <sound tempo=\"120\"/>\n      </direction>\n      <note>\n        <rest/>\n"
            "        <duration>96</duration>\n        <voice>1</voice>\n        <type>whole</type>\n"
            "      </note>\n    </measure>\n  </part>\n</score-partwise>\n"),
        std::string::npos);
}

// Chord symbols: one harmony element per chord slot, at the slot's start, with the MusicXML kind of the
// chord's notes and its own symbol as the kind's text.
TEST_F(MusicXMLGuitarExportTest, ChordSymbolsFollowTheMasterTrack)
{
    struct ChordCase
    {
        int root;
        std::vector<int16_t> intervals;
        // Several names may be separated by commas, and the first one counts even when empty: ",M"
        // is written as an empty text and "m7, min7" as "m7".
        const char* symbol; // the chord's first short name
        // A pitch class, or -1 for none. A bass equal to the root, as in the B flat case, writes
        // no bass element.
        int bass;
        ChordSymbolRead expected;
    };
    // In F major, so black keys are spelled with flats.
    const ChordCase cases[] = {
        {0, {0, 4, 7}, ",M", -1, {0, "C", "major", "", ""}},
        {2, {0, 3, 7, 10}, "m7, min7", -1, {48, "D", "minor-seventh", "m7", ""}},
        {7, {0, 4, 7, 10}, "7", 11, {96, "G", "dominant", "7", "B"}},
        {0, {0, 4, 7, 11}, "maj7", -1, {144, "C", "major-seventh", "maj7", ""}},
        {11, {0, 3, 6}, "dim", -1, {192, "B", "diminished", "dim", ""}},
        {11, {0, 3, 6, 10}, "m7b5", -1, {216, "B", "half-diminished", "m7b5", ""}},
        {9, {0, 5, 7}, "sus4", -1, {240, "A", "suspended-fourth", "sus4", ""}},
        {3, {0, 4, 8}, "aug", -1, {264, "Eb", "augmented", "aug", ""}},
        // Notes no kind names exactly: "other", with a symbol that needs escaping.
        {10, {0, 4, 7, 14}, "<add9 & \"more\">", 10, {288, "Bb", "other", "<add9 & \"more\">", ""}},
        {6, {0, 4, 7, 9, 14}, "6/9", -1, {312, "Gb", "other", "6/9", ""}},
        {1, {0, 7}, "5", 8, {336, "Db", "power", "5", "Ab"}},
        {4, {0, 4, 7, 10, 14}, "9", -1, {360, "E", "dominant-ninth", "9", ""}},
        {5, {0, 3, 7, 11}, "mM7", -1, {384, "F", "major-minor", "mM7", ""}},
        {7, {0, 2, 7}, "sus2", -1, {408, "G", "suspended-second", "sus2", ""}},
    };
    // 512 ticks are 48 divisions and 256 are 24, which gives the positions in the table: 0, 48,
    // 96, 144, 192, 216 and so on. The first fourteen slots end at 4608 ticks, so the last one
    // starts at 432.
    BuildSlots({512, 512, 512, 512, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 1024});
    song.rootFragment->scale.SetMajorOrMinor(5, false);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const ChordCase& c = cases[i];
        BasicChord chord("Test", static_cast<int>(c.intervals.size()), c.intervals.data());
        chord.SetRoot(c.root);
        chord.shortNames.SetTo(c.symbol);
        chord.bass = static_cast<int16_t>(c.bass);
        Slot(static_cast<int>(i))->chord = chord;
    }
    // The last slot holds a scale degree: IV of F major.
    BasicChord degree("Test", 3, std::vector<int16_t>{0, 4, 7}.data());
    // In degree mode the root counts scale steps from zero: F, G, A, B flat puts step 3 on B flat.
    degree.degreeMode = 1;
    degree.root = 3;
    degree.shortNames.SetTo("");
    Slot(static_cast<int>(std::size(cases)))->chord = degree;
    song.SetStructureChanged(false);

    Track* track = GuitarTrack();
    const Score score = Export(track, 96);
    std::vector<ChordSymbolRead> expected;
    for (const ChordCase& c : cases)
        expected.push_back(c.expected);
    expected.push_back({432, "Bb", "major", "", ""});
    // Compares in document order as well, since Walk collects the symbols as they come.
    EXPECT_EQ(score.chords, expected);
    // The chord after the first bar line sits in the second measure, at its start.
    EXPECT_EQ(CountOf(text, "<offset>"), static_cast<int>(expected.size()) - 5);

    // Symbols can be switched off; the rest of the document stays as it was.
    const std::string with = text;
    // Replaces the fixture's text, which is why the version with symbols was copied on the line
    // before.
    Export(track, 96, MusicXMLExportOptions{false});
    EXPECT_EQ(CountOf(text, "<harmony>"), 0);
    EXPECT_EQ(CountOf(with, "<harmony>"), static_cast<int>(expected.size()));
}

// A phrase placed since the last render is rendered, and fingered, before it is written.
TEST_F(MusicXMLGuitarExportTest, StaleNotesAreRenderedFirst)
{
    BuildSlots({1024, 1024});
    Track* track = GuitarTrack();
    std::unique_ptr<PhraseInstance> riff = MakePhrase("Riff", 1024);
    // Goes into the phrase definition and not into rendered notes, so the sounding notes do not
    // exist yet when the track is exported.
    riff->definition.notes.AddEvent(PhraseNoteEvent(0, 256, 64, 100));
    riff->definition.notes.AddEvent(PhraseNoteEvent(256, 512, 55, 100));
    // The track takes the phrase over; riff is empty from here on and must not be used.
    ASSERT_NE(track->AddNewPhrase(std::move(riff), 1024), nullptr);
    // Makes sure the track really waits for a render. If it were already up to date, the export
    // would have nothing to catch up on and the test would prove nothing.
    ASSERT_NE(track->dirty, 0);

    const Score score = Export(track, 96);
    // The phrase starts at tick 1024, division 96, and its second note 256 ticks later at 120.
    EXPECT_EQ(score.Notes(), (std::vector<WrittenNote>{{96, 24, 64}, {120, 48, 55}}));
    ASSERT_EQ(score.pieces.size(), 2u);
    // Nothing here calls ConvertPhrasesToGuitar, so the strings must have been assigned during the
    // export itself.
    for (const Piece& p : score.pieces)
        EXPECT_GT(p.string, 0);
    ExpectPositionsSoundThePitch(score);
}
