#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class PBuffer;
class PString;

// The chunk form of every binary record of the model: a tag (a four-character code written as a
// little-endian 32-bit integer, so "PhNo" reads "oNhP" in a dump), a version of a width fixed per kind, then
// the fields packed without padding. There is no length and no end marker: a reader consumes exactly the
// fields of the version it finds.
//
// Reading: a value that would reach past the end of the data reads as zero (a text as empty) and leaves the
// cursor where it was, so a chunk cut short reads as if its tail held zeros, and nothing is over-read. Such a
// read marks the buffer (PBuffer::RanShort), so that a loader of a whole file can refuse a file cut short.
namespace chunk
{
enum class VersionWidth
{
    Byte,
    Int16,
    Int32,
};

inline constexpr uint32_t kPhraseNote = FourCC("PhNo");
inline constexpr uint32_t kPhraseNoteList = FourCC("nlst");
inline constexpr uint32_t kPhraseDef = FourCC("PDef");
inline constexpr uint32_t kPhrase = FourCC("phrs");
inline constexpr uint32_t kHistory = FourCC("hist");
inline constexpr uint32_t kController = FourCC("ctrl");
inline constexpr uint32_t kChord = FourCC("chrd");
inline constexpr uint32_t kScale = FourCC("scal");
inline constexpr uint32_t kCurve = FourCC("Mcrv");
inline constexpr uint32_t kCurveList = FourCC("MCCs");
inline constexpr uint32_t kGroove = FourCC("!rhy");
inline constexpr uint32_t kTiming = FourCC("Tmng");
inline constexpr uint32_t kNoteList = FourCC("NLst");
inline constexpr uint32_t kMarkov = FourCC("MARK");
inline constexpr uint32_t kMelody = FourCC("Melo");
inline constexpr uint32_t kRhythmOptions = FourCC("RhyO");
inline constexpr uint32_t kMelodyOptions = FourCC("MelO");

// Appends the tag and the version in the kind's width.
void WriteHeader(PBuffer* out, uint32_t tag, VersionWidth width, int32_t version);

// Reads the tag and the version at the cursor. False when the data end before the tag, the tag is another,
// or nothing follows the tag; the version is not judged here (the caller accepts or refuses it).
bool ReadHeader(PBuffer* in, uint32_t tag, VersionWidth width, int32_t* version);

// Bounded reads: zero and the cursor unchanged when the value does not lie wholly within the data.
int32_t ReadInt32(PBuffer* in);
uint32_t ReadUInt32(PBuffer* in);
int16_t ReadInt16(PBuffer* in);
uint16_t ReadUInt16(PBuffer* in);
uint8_t ReadUInt8(PBuffer* in);
int8_t ReadInt8(PBuffer* in);
float ReadFloat(PBuffer* in);
int64_t ReadInt64(PBuffer* in);
uint64_t ReadUInt64(PBuffer* in);
// The zero-terminated text at the cursor; a text without its zero is taken up to the end of the data.
// At the end: the empty text, cursor unchanged.
void ReadString(PBuffer* in, PString& out);

// The next 32-bit integer without consuming it; false (and *out 0) when fewer than four bytes remain.
bool PeekInt32(const PBuffer* in, int32_t* out);
bool NextTagIs(const PBuffer* in, uint32_t tag);
// The text that starts five bytes behind the cursor: the first field of a following chunk with a one-byte
// version (the name that opens a "ctrl" chunk). Empty when the data end before it.
void PeekNameBehindHeader(const PBuffer* in, PString& out);

// Caps for counts and nesting read from stored data: a count above its cap is refused by the reader, and
// a container nested deeper than kMaxNesting is not read.
inline constexpr int32_t kMaxNesting = 32;
} // namespace chunk
