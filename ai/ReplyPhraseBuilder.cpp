/*
 * Turns the text parts of one reply item into a phrase of notes and pitch bends.
 * CreatePhraseFromReplyItem passes the parts in order to ReadReplyNotePart, which splits each into
 * words and hands them to the bend reader or to the reader for the current mode. The readers share
 * one ReplyPhraseBuilder: a running position for notes written without a start, an origin that is
 * taken off written starts, and a count of dropped notes. Every note passes through AddReplyNote,
 * which enforces the limits. The order of parts matters, because a bend applies to the last note
 * added so far; sorting and the removal of duplicates therefore wait until all parts are read.
 */
#include "ai/ReplyPhraseBuilder.h"

#include "framework/LocaleFreeNumbers.h"
#include "library/GenericDBT.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

constexpr int8_t kReplyNoteLevel = 100;
constexpr int kChordHitNotes = 6;

// Checks characters, not syntax: an empty word and a lone "-" pass too, and the conversion that
// follows decides their value. ParseReplyPitch relies on the empty word passing here.
bool IsNumberWord(const char* word, bool allowPoint)
{
    int points = 0;
    for (const char* p = word; *p != '\0'; ++p)
    {
        // The first point is skipped; a second one falls through to the digit test and fails the
        // word.
        if (*p == '.' && allowPoint && ++points <= 1) continue;
        if ((*p < '0' || *p > '9') && *p != '+' && *p != '-') return false;
    }
    return true;
}

// strtol with automatic base, held within int.
long ReadCInteger(const char* text, char** end = nullptr)
{
    errno = 0;
    char* stop = nullptr;
    // Base 0 means a leading zero selects octal, so the pitch word "060" reads as 48, and "0x3C"
    // is read as hexadecimal where a caller lets it through.
    long value = std::strtol(text, &stop, 0);
    if (end != nullptr) *end = stop;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return value;
}

// Ticks of a 1/denominator note, with 1024 to the whole note and 256 to the quarter. The
// denominator must not be 0; ParseReplyDuration admits 1 to 256, for which the result is at least
// 4. A denominator of 3 gives 341 and 6 gives 171.
int TicksOfFraction(long denominator)
{
    switch (denominator)
    {
    case 1:
        return 1024;
    case 2:
        return 512;
    case 4:
        return 256;
    case 8:
        return 128;
    case 16:
        return 64;
    case 32:
        return 32;
    case 64:
        return 16;
    case 128:
        return 8;
    case 256:
        return 4;
    default:
        // Denominators that are no power of two get the nearest whole tick count of a 1/d note.
        return static_cast<int>(std::lround(1024.0 / static_cast<double>(denominator)));
    }
}

TArray<PString> ReplyWords(const PString& part)
{
    std::string_view text = part.View();
    // The cast keeps bytes from 128 up from counting as negative, which would trim UTF-8 text
    // along with the blanks.
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 33)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 33)
        text.remove_suffix(1);
    return PString(text.data(), static_cast<int>(text.size())).SplitAny(" ,;");
}

// Chord-note word: the index, and after it an octave shift when the word ends with "oct".
void ReadChordNoteWord(const char* word, int* index, int* octave)
{
    char* end = nullptr;
    *index = static_cast<int>(ReadCInteger(word, &end));
    *octave = 0;
    const size_t length = std::strlen(word);
    // The length test comes first, as word + length - 3 would otherwise point before the start of
    // a short word.
    if (length < 3 || std::strcmp(word + length - 3, "oct") != 0) return;
    // Skips the index to reach the shift behind it: "2+1oct" gives index 2 and octave 1, and
    // "-1-1oct" gives -1 and -1. With no number in between, as in "1oct", the octave stays 0.
    const char* p = word;
    if (*p == '+' || *p == '-') ++p;
    while (*p >= '0' && *p <= '9')
        ++p;
    while (*p == ' ')
        ++p;
    *octave = static_cast<int>(ReadCInteger(p));
}

bool FitsTicks(int64_t value)
{
    return value >= -kMaxReplyPhraseTicks && value <= kMaxReplyPhraseTicks;
}

// Appends an event unless it is one a reply must not make; the reason counts as dropped.
void AddReplyNote(ReplyPhraseBuilder& state, PhraseNoteEvent&& event, bool pitched)
{
    PhraseNoteList& notes = state.phrase->notes;
    // Only absolute notes pass pitched as true; chord and scale notes carry an index instead of a
    // final pitch, so their note_rendered is not tested. A length of 0, which is what an
    // unreadable duration yields, drops the note here.
    if (notes.CountEvents() >= kMaxReplyPhraseNotes || event.length <= 0 ||
        event.length > kMaxReplyPhraseTicks || !FitsTicks(event.start) ||
        (pitched && (event.note_rendered < 0 || event.note_rendered > 127)))
    {
        ++state.dropped;
        return;
    }
    notes.AddEvent(event);
}

PhraseNoteEvent ReplyEvent(int32_t start, int32_t length)
{
    PhraseNoteEvent event;
    event.start = start;
    event.start_offset = 0;
    event.length = length;
    event.expr = 1.0f;
    event.level = kReplyNoteLevel;
    return event;
}

void AddAbsoluteNote(ReplyPhraseBuilder& state, int32_t start, int32_t length, const char* word)
{
    const int16_t pitch = ParseReplyPitch(word);
    PhraseNoteEvent event = ReplyEvent(start, length);
    event.flags = PhraseNoteEvent::kAbsoluteNote;
    event.note_rendered = pitch;
    event.note_fixed = pitch;
    // The narrowing may wrap for a pitch such as 200, but note_rendered still holds 200, so
    // AddReplyNote refuses the event.
    event.note_index = static_cast<int8_t>(pitch);
    AddReplyNote(state, std::move(event), true);
}

void AddChordNote(ReplyPhraseBuilder& state, int32_t start, int32_t length, const char* word)
{
    int index = 0, octave = 0;
    ReadChordNoteWord(word, &index, &octave);
    // Checked before the casts to int8_t below, because AddReplyNote does not look at the index or
    // the octave: 260 would otherwise turn into index 4.
    if (index < -128 || index > 127 || octave < -128 || octave > 127)
    {
        ++state.dropped;
        return;
    }
    PhraseNoteEvent event = ReplyEvent(start, length);
    event.flags = PhraseNoteEvent::kChordTone;
    event.note_rendered = 0;
    event.note_fixed = 0;
    event.note_index = static_cast<int8_t>(index);
    event.oct = static_cast<int8_t>(octave);
    AddReplyNote(state, std::move(event), false);
}

void SetOriginOnFirstNote(ReplyPhraseBuilder& state, int32_t start)
{
    // The origin follows each new start until a note has been accepted and is fixed from then on.
    // If the first accepted note is written at tick 1024, one written at 1280 lands at 256. A
    // dropped note does not fix it.
    if (state.phrase->notes.CountEvents() == 0) state.origin = start;
}

// Grows the running position by a length, held within what a phrase may span.
int32_t Advance(ReplyPhraseBuilder& state, int32_t length)
{
    // Returns the position before the step, which is where the note of this length starts.
    const int32_t start = state.position;
    // Added in 64 bits so that a huge length cannot overflow. The result is held one tick beyond
    // the limit rather than at it, so that FitsTicks still refuses a start taken from there
    // unchanged.
    const int64_t next = static_cast<int64_t>(state.position) + length;
    state.position = static_cast<int32_t>(
        std::max<int64_t>(-kMaxReplyPhraseTicks - 1, std::min<int64_t>(next, kMaxReplyPhraseTicks + 1)));
    return start;
}

// The difference saturates instead of wrapping: start 2147483647 with origin -256 stays at
// 2147483647, where a wrapped value would be negative.
int32_t Relative(int32_t start, int32_t origin)
{
    const int64_t value = static_cast<int64_t>(start) - origin;
    return static_cast<int32_t>(std::max<int64_t>(
        std::numeric_limits<int32_t>::min(), std::min<int64_t>(value, std::numeric_limits<int32_t>::max())));
}

void ReadNotesFrom(ReplyPhraseBuilder& state, const TArray<PString>& words, int from, int32_t start,
                   int32_t length, bool chord, PString firstWord = PString())
{
    // firstWord stands in for the word at from when the opening parenthesis was attached to it, so
    // "(60" is read as "60". A word that is just ")" ends the list, and words after it are
    // ignored.
    for (int i = from; i < words.CountItems(); ++i)
    {
        const PString& word = i == from && !firstWord.IsEmpty() ? firstWord : *words.ItemAt(i);
        if (word == ")") break;
        if (chord)
            AddChordNote(state, start, length, word.String());
        else
            AddAbsoluteNote(state, start, length, word.String());
    }
}

// Accepts "0.5 (60 64 )", "0.5 ( 60 64 )" and "2 0.5 60". The first two give a length only: the
// notes start at the running position, which moves on by 128 ticks. The third gives a start and a
// length, 512 and 128 ticks; it is placed relative to the origin and leaves the running position
// alone. The caller guarantees at least one word.
void ReadAbsolutePart(ReplyPhraseBuilder& state, const TArray<PString>& words)
{
    const int count = words.CountItems();
    const PString second = count > 1 ? *words.ItemAt(1) : PString();
    const int32_t length = ParseReplyDuration(words.ItemAt(0)->String());
    if (second.StartsWith("(") && second.Length() > 1)
    {
        const int32_t start = Advance(state, length);
        ReadNotesFrom(state, words, 1, start, length, false, PString(second.String() + 1));
    }
    else if (second != "(")
    {
        int32_t start = ParseReplyDuration(words.ItemAt(0)->String());
        const int32_t noteLength = count > 1 ? ParseReplyDuration(second.String()) : 0;
        SetOriginOnFirstNote(state, start);
        start = Relative(start, state.origin);
        ReadNotesFrom(state, words, 2, start, noteLength, false);
    }
    else
    {
        const int32_t start = Advance(state, length);
        ReadNotesFrom(state, words, 2, start, length, false);
    }
}

// Takes a start, a length and then any number of degrees, all sounding together. The running
// position is not used in this mode, and a part with fewer than two words is ignored.
void ReadScalePart(ReplyPhraseBuilder& state, const TArray<PString>& words)
{
    if (words.CountItems() < 2) return;
    const int32_t start = ParseReplyDuration(words.ItemAt(0)->String());
    const int32_t length = ParseReplyDuration(words.ItemAt(1)->String());
    SetOriginOnFirstNote(state, start);
    const int32_t relative = Relative(start, state.origin);
    for (int i = 2; i < words.CountItems(); ++i)
    {
        const int16_t degree = ParseReplyPitch(words.ItemAt(i)->String());
        // Tested before the cast to int8_t, since AddReplyNote does not check note_index for these
        // events.
        if (degree < -128 || degree > 127)
        {
            ++state.dropped;
            continue;
        }
        PhraseNoteEvent event = ReplyEvent(relative, length);
        event.flags = PhraseNoteEvent::kScaleDegree;
        event.note_rendered = 0;
        event.note_fixed = 0;
        event.note_index = static_cast<int8_t>(degree);
        AddReplyNote(state, std::move(event), false);
    }
}

void ReadChordPart(ReplyPhraseBuilder& state, const TArray<PString>& words)
{
    const int count = words.CountItems();
    // A lone duration is a hit of the whole chord: one event for each index from 0 to 5, all with
    // the same start and length, at the running position.
    if (count == 1)
    {
        const int32_t length = ParseReplyDuration(words.ItemAt(0)->String());
        int32_t start = Advance(state, length);
        SetOriginOnFirstNote(state, start);
        start = Relative(start, state.origin);
        for (int index = 0; index < kChordHitNotes; ++index)
        {
            PhraseNoteEvent event = ReplyEvent(start, length);
            event.flags = PhraseNoteEvent::kChordTone | PhraseNoteEvent::kNonExistent;
            event.note_index = static_cast<int8_t>(index);
            AddReplyNote(state, std::move(event), false);
        }
        return;
    }
    const PString& second = *words.ItemAt(1);
    // With only two words the second one stands in, so the comparison with "(" below has something
    // to read; no notes follow in that case.
    const PString third = count > 2 ? *words.ItemAt(2) : second;
    const int32_t firstDuration = ParseReplyDuration(words.ItemAt(0)->String());
    int32_t start = 0;
    int32_t length = 0;
    int from = 0;
    PString firstWord;
    if (second.StartsWith("(") && second.Length() > 1)
    {
        length = firstDuration;
        start = Advance(state, length);
        from = 1;
        firstWord = PString(second.String() + 1);
    }
    else if (second != "(")
    {
        start = firstDuration;
        length = ParseReplyDuration(second.String());
        // Here the notes may come with or without parentheses: "1 0.5 ( 0 1 2 )" and "1 0.5 0 1 2"
        // both start at tick 256 with length 128, and differ only in the word where the notes
        // begin.
        from = third == "(" ? 3 : 2;
    }
    else
    {
        length = firstDuration;
        start = Advance(state, length);
        from = 2;
    }
    // Unlike in absolute mode, the origin is taken off for all forms, including those that start
    // at the running position.
    SetOriginOnFirstNote(state, start);
    start = Relative(start, state.origin);
    ReadNotesFrom(state, words, from, start, length, true, firstWord);
}

const MIDICCCurvePreset* FindBendPreset(const char* name)
{
    MIDICCCurvePresetDB* presets = MIDICCCurvePresetDB::Current();
    if (presets == nullptr) return nullptr;
    return MIDICCCurvePresetDB::PresetOf(presets->FindRecord(name));
}

void ReadBendPart(ReplyPhraseBuilder& state, const TArray<PString>& words, bool release)
{
    PhraseDef& phrase = *state.phrase;
    if (phrase.notes.CountEvents() == 0) return;
    // The events are still in reading order, so the last one is the note read most recently. If
    // that one was dropped, the bend goes to the last note that was accepted. The reference stays
    // valid because no events are added below.
    const PhraseNoteEvent& note = phrase.notes.EventAt(phrase.notes.CountEvents() - 1);

    if (!phrase.curves) phrase.curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* bend = nullptr;
    // A phrase has one pitch bend curve that all its bends share, so an existing one is looked up
    // before a new one is added.
    for (int i = 0; i < phrase.curves->CountCurves() && bend == nullptr; ++i)
        if (phrase.curves->CurveAt(i)->Controller() == midicc::kPitchBend) bend = phrase.curves->CurveAt(i);
    if (bend == nullptr) bend = phrase.curves->AddCurve(midicc::kPitchBend, 1);
    if (bend == nullptr) return;
    bend->SetFlags(2);

    // Without an amount the word "BEND" itself is read, which gives 0 and ends the bend at the
    // check below.
    const PString& amountWord = words.CountItems() > 1 ? *words.ItemAt(1) : *words.ItemAt(0);
    const long amount = ReadCInteger(amountWord.String());
    if (amount == 0) return;

    const char* presetName = release ? "Bend up+release" : (amount > 0 ? "Bend up" : "Bend down");
    const MIDICCCurvePreset* preset = FindBendPreset(presetName);
    // With no "Bend down" preset, "Bend up" is used and mirrored further on.
    if (preset == nullptr && !release && amount < 0)
    {
        presetName = "Bend up";
        preset = FindBendPreset(presetName);
    }
    if (preset == nullptr || preset->curve.CountPoints() == 0) return;

    // The preset belongs to the database and serves other bends too, so the changes below are made
    // on a copy.
    MIDICCCurve copy(preset->curve);
    // Values are mirrored around the centre 0.5, so 0.75 becomes 0.25. The "Bend down" preset
    // already points downwards and is left as it is, while a release with a negative amount is
    // mirrored.
    const bool mirror = amount < 0 && std::strcmp(presetName, "Bend down") != 0;
    if (mirror)
        for (int i = 0; i < copy.CountPoints(); ++i)
            copy.MutablePointAt(i)->value = 1.0f - copy.PointAt(i).value;
    const int32_t lastTick = copy.GetLastTick();
    // A note shorter than the preset squeezes the curve to its length: with a last tick of 256 and
    // a note of 128, a point at 200 moves to 100. A longer note keeps the preset's own timing. The
    // test for a last tick above 0 also avoids a division by zero.
    if (lastTick > 0 && note.length < lastTick)
    {
        const float scale = static_cast<float>(note.length) / static_cast<float>(lastTick);
        for (int i = 0; i < copy.CountPoints(); ++i)
            copy.MutablePointAt(i)->tick =
                static_cast<int32_t>(static_cast<float>(copy.PointAt(i).tick) * scale);
    }
    // An amount of 1 or -1 halves the distance from the centre: 1.0 becomes 0.75, 0.0 becomes 0.25
    // and 0.5 stays. Any other amount keeps the preset's full depth, so 2 and 5 give the same
    // curve.
    if (amount == 1 || amount == -1)
        for (int i = 0; i < copy.CountPoints(); ++i)
            copy.MutablePointAt(i)->value = 0.5f * copy.PointAt(i).value + 0.25f;
    if (!release)
    {
        // The pitch snaps back to the centre just before the note ends.
        const int last = copy.CountPoints() - 1;
        // With a former last tick of 256, the last point moves to 254 and the centre goes in at
        // 255. A release keeps the preset's own ending.
        const int32_t formerTick = copy.PointAt(last).tick;
        copy.MutablePointAt(last)->tick = formerTick - 2;
        MIDICCPoint centre;
        centre.tick = formerTick - 1;
        centre.value = 0.5f;
        centre.tension = 1.0f;
        centre.shape = 0;
        copy.InsertPoint(centre);
    }
    if (copy.CountPoints() == 0) return;
    // Old points in the span are removed first, so that a second bend on the same note does not
    // mix with the first. Ticks in the copy count from the start of the note, hence the added
    // note.start.
    bend->DeletePointsBetween(note.start, note.start + copy.GetLastTick());
    for (int i = 0; i < copy.CountPoints(); ++i)
    {
        const MIDICCPoint& point = copy.PointAt(i);
        bend->AddPoint(note.start + point.tick, point.value, point.tension, point.shape);
    }
}

} // namespace

// A plain number counts quarter notes of 256 ticks, with any remainder cut off: "0.5" is 128 and
// "0.33" is 84. A fraction is a share of a whole note: "1/4" is 256 and "3/8" is 384. Other text
// gives 0, which as a length makes AddReplyNote drop the note.
int ParseReplyDuration(const char* word)
{
    if (word == nullptr) return 0;
    if (IsNumberWord(word, true))
    {
        const double beats = locale_free::ToDouble(word, nullptr);
        const double ticks = std::trunc(beats * 256.0);
        // Held within int before the conversion: a reply may write any number of digits. A value past the
        // range stays past every limit, so the note is dropped rather than moved to 0.
        if (std::isnan(ticks)) return 0;
        if (ticks >= 2147483647.0) return std::numeric_limits<int>::max();
        if (ticks <= -2147483648.0) return std::numeric_limits<int>::min();
        return static_cast<int>(ticks);
    }
    if (std::strchr(word, '/') == nullptr) return 0;
    const TArray<PString> parts = PString(word).Split('/');
    if (parts.CountItems() != 2) return 0;
    const long count = ReadCInteger(parts.ItemAt(0)->String());
    const long denominator = ReadCInteger(parts.ItemAt(1)->String());
    // The bounds on the denominator keep a zero away from the division in TicksOfFraction.
    if (count <= 0 || denominator < 1 || denominator > 256) return 0;
    // A count may be as large as an int and is multiplied by up to 1024, which needs 64 bits.
    const int64_t ticks = static_cast<int64_t>(count) * TicksOfFraction(denominator);
    return ticks > std::numeric_limits<int>::max() ? 0 : static_cast<int>(ticks);
}

int16_t ParseReplyPitch(const char* word)
{
    if (word == nullptr) return 0;
    if (IsNumberWord(word, false))
    {
        const long value = ReadCInteger(word);
        // Held at the int16_t limits rather than cut down to 16 bits: 65596 becomes 32767 and is
        // refused as a pitch, where a plain cast would turn it into 60.
        return static_cast<int16_t>(std::max<long>(-32768, std::min<long>(value, 32767)));
    }
    int pitchClass = 0;
    switch (word[0])
    {
    case 'C':
    case 'c':
        pitchClass = 0;
        break;
    case 'D':
    case 'd':
        pitchClass = 2;
        break;
    case 'E':
    case 'e':
        pitchClass = 4;
        break;
    case 'F':
    case 'f':
        pitchClass = 5;
        break;
    case 'G':
    case 'g':
        pitchClass = 7;
        break;
    case 'A':
    case 'a':
        pitchClass = 9;
        break;
    case 'B':
    case 'b':
    case 'H':
    case 'h':
        pitchClass = 11;
        break;
    default:
        pitchClass = 0;
    }
    // The word has at least one character here, because an empty one was taken as a number above;
    // so rest points at worst to the terminator.
    const char* rest = word + 1;
    if (*rest == '#')
    {
        ++pitchClass;
        ++rest;
    }
    else if (*rest == 'b')
    {
        // A "b" in second place is a flat, so "Bb3" is class 10 and gives 12 + 10 + 36 = 58. The
        // class may reach -1 or 12, which moves into the neighbouring octave: "Cb4" is 59.
        --pitchClass;
        ++rest;
    }
    // The octave is a signed byte, as the reader stores it.
    const int octave = static_cast<int8_t>(std::atoi(rest));
    // A missing octave and a written 0 look the same here, and both place the note in the octave
    // from 72, so "C" equals "C5". "C4" gives 60 and "C-1" gives 0.
    if (octave == 0) return static_cast<int16_t>(72 + pitchClass);
    return static_cast<int16_t>(12 + pitchClass + 12 * octave);
}

void ReadReplyNotePart(ReplyPhraseBuilder& state, const PString& part)
{
    const TArray<PString> words = ReplyWords(part);
    if (words.IsEmpty()) return;
    const PString& first = *words.ItemAt(0);
    // Bend words are matched in capitals only and work in every mode, so they are tested before
    // the mode decides how the words are read.
    if (first == "BEND" || first == "BENDR")
    {
        ReadBendPart(state, words, first == "BENDR");
        return;
    }
    switch (state.mode)
    {
    case kAbsoluteNotes:
        ReadAbsolutePart(state, words);
        break;
    case kScaleRelative:
        ReadScalePart(state, words);
        break;
    case kChordRelative:
        ReadChordPart(state, words);
        break;
    default:
        break;
    }
}

// The caller owns the result, which is a phrase even when no part could be read; it then has no
// notes and length 0. dropped may be null. It counts the notes refused while reading, not those
// that RemoveDuplicates takes out.
std::unique_ptr<PhraseDef> CreatePhraseFromReplyItem(const TArray<PString>& parts, RelativeMode mode,
                                                     int* dropped)
{
    auto phrase = std::make_unique<PhraseDef>();
    ReplyPhraseBuilder state(phrase.get(), mode);
    for (const PString& part : parts)
        ReadReplyNotePart(state, part);

    int32_t end = 0;
    for (int i = 0; i < phrase->notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = phrase->notes.EventAt(i);
        if (event.note_rendered < 0 || event.note_rendered > 127) continue;
        end = std::max(end, event.start + event.length);
    }
    // Rounded up to whole quarter notes: an end at 300 gives 512, 256 stays 256, and 0 stays 0.
    const int32_t length = (end + 255) / 256 * 256;
    phrase->notes.length = length;
    phrase->length = length;
    phrase->notes.SortEvents();
    RemoveDuplicates(phrase->notes);
    if (dropped != nullptr) *dropped = state.dropped;
    return phrase;
}
