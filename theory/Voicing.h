#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"
#include "theory/BasicChord.h"

// Voicing pattern texts: NAME@variant$variant…, each variant a list of entries separated by ';' (one per
// chord tone, then "+7:", "+9:", "+11:", "+13:" extension entries), each entry a list of octave offsets
// separated by ','. An empty entry leaves its tone out.

// Header classes of the encoded tables; the low five bits hold the number of values.
inline constexpr uint8_t kVoicingPlain = 0x00;
inline constexpr uint8_t kVoicing7th = 0x20;
inline constexpr uint8_t kVoicing9th = 0x40;
inline constexpr uint8_t kVoicing11th = 0x60;
inline constexpr uint8_t kVoicing13th = 0x80;
inline constexpr uint8_t kVoicingLeftOut = 255;
inline constexpr uint8_t kExtraPlacementsEnd = 127;

// The named patterns the inversion search tries.
inline constexpr const char* kFirstInversionPattern =
    "1ST INV@1;0;0$1;0;0;0$1;0;0;0;0$1;0;0;0;0;0$1;0;0;0;0;0;0";
inline constexpr const char* kSecondInversionPattern =
    "2ND INV@1;1;0$1;1;0;0$1;1;0;0;0$1;1;0;0;0;0$1;1;0;0;0;0;0";
inline constexpr const char* kThirdUpPattern = "3RD UP@0;1;0$0;1;0;0$0;1;0;0;0$0;1;0;0;0;0$0;1;0;0;0;0;0";
inline constexpr const char* kDropThirdPattern =
    "DROP 3RD@0;-1;0$0;-1;0;0$0;-1;0;0;0$0;-1;0;0;0;0$0;-1;0;0;0;0;0";
inline constexpr const char* kThirdInversionPattern =
    "3RD INV@1;1;1$1;1;1;0$1;1;1;0;0$1;1;1;0;0;0$1;1;1;0;0;0;0";
inline constexpr const char* kFourthInversionPattern = "4TH INV@1;1;1;1$1;1;1;1;0$1;1;1;1;0;0$1;1;1;1;0;0;0";

// The text before '@'; "" without one.
PString GetVoicingPatternName(const PString& pattern);
// The variants after '@' (the whole text without one); runs of '$' separate once, a quoted variant runs to
// its closing quote.
TArray<PString> GetVoicingVariants(const PString& pattern);
// The first variant of this size, or "".
PString GetVoicingVariant(const PString& pattern, int size);
// Number of ';' + 1 - number of '+': the tones a variant voices.
int CountVoicingNotes(const PString& variant);
// Replaces the first variant of the same size, or appends the variant.
void ReplaceVoicingVariant(PString& pattern, const PString& variant);
// Removes the first 7 / 9 / 11 / 13 (any other number: 13) extension entry of the variant of this size.
void RemoveExtensionFromVoicing(PString& pattern, int extension, int size);

// Every octave offset of every entry.
void EncodeVoicingFull(const PString& variant, VoicingTable& table);
// One offset per entry (0, else 1, else -1, else the smallest); the others go to extra.
void EncodeVoicingPrimary(const PString& variant, VoicingTable& table, VoicingTable& extra);
// Ends the table before the first entry that does not fit with a terminator in its 64 bytes (stored data
// may lack one); a well-formed table is left as it is.
void TerminateVoicingTable(VoicingTable& table);
// Bytes of the table up to and including its terminator; 65 when it has none within its 64 bytes.
int EncodedVoicingSize(const VoicingTable& table);
// "1;0;0", "0;;+7:1", read from at most 64 table bytes.
PString VoicingTableToText(const VoicingTable& table);
