/*
 * Keeps the fixed texts of four choice lists and hands each one out as a read-only TArray of C
 * strings. A getter copies its constant array into a static list, with the length taken from
 * std::begin and std::end, so a new entry needs no count changed. The entries are pointers to
 * string literals, so they stay valid as long as the program runs, and repeated calls return a
 * reference to the same list.
 */
#include "ai/AIOptionLists.h"

#include <iterator>

namespace
{

// "Unspecified" is entry 0 here and in kAIComplexities; kAIGenres and kAIPhraseTypes have no such
// entry.
constexpr const char* kAIMoods[] = {
    "Unspecified", "Joyful",     "Melancholic", "Romantic",   "Peaceful", "Tense",      "Mysterious",
    "Euphoric",    "Reflective", "Nostalgic",   "Aggressive", "Somber",   "Uplifting",  "Dreamy",
    "Anxious",     "Calming",    "Hopeful",     "Solemn",     "Festive",  "Empowering", "Bittersweet"};

// The bracketed explanation is part of each entry's text, so code that compares or sends an entry
// deals with the whole string.
constexpr const char* kAIComplexities[] = {
    "Unspecified",
    "Basic Triads (Simple major and minor chords)",
    "Seventh Chords (Major 7th, Minor 7th, Dominant 7th, etc.)",
    "Extended Chords (9th, 11th, 13th chords)",
    "Altered Chords (Sharp or flat 5th, 9th, etc.)",
    "Inversions (Using chord inversions for smoother transitions)",
    "Modal Interchange (Borrowing chords from parallel modes)",
    "Polytonality (Using two different tonal centers simultaneously)",
    "Polychords (Two different chords played at the same time)",
    "Quartal and Quintal Harmony (Chords built on fourths or fifths)",
    "Cluster Chords (Chords with notes that are a second apart)",
    "Non-functional Harmony (Not following traditional harmonic functions)",
    "Minimalist (Repetitive, simple structures)",
    "Complex Rhythmic Changes (Syncopation, irregular time signatures)",
    "Progressive (Changing key centers, unexpected chord changes)",
    "Free-form or Atonal (No strict adherence to keys or traditional harmony)",
};

constexpr const char* kAIGenres[] = {
    "Pop",        "Rock",  "Jazz",   "Blues",   "Classical", "EDM/Dance", "Hip Hop", "Metal",
    "R&B/Soul",   "Funk",  "Reggae", "Country", "Folk",      "Latin",     "Ambient", "Progressive Rock",
    "Bossa Nova", "Gospel"};

// AIHelper::GetPhrase depends on this spelling: it compares the type with "Chords" exactly and
// looks for "with bends" inside it. Rewording those entries here without changing the method would
// silently select a different reply format or drop the bend instructions.
constexpr const char* kAIPhraseTypes[] = {"Melody",
                                          "Bass",
                                          "Chords",
                                          "Arpeggiated chords",
                                          "Percussion",
                                          "Guitar lick (with bends)",
                                          "Guitar solo (with bends)"};

} // namespace

const TArray<const char*>& GetAIMoods()
{
    // A function-local static: its first initialisation is thread-safe.
    static const TArray<const char*> list(std::begin(kAIMoods), std::end(kAIMoods));
    return list;
}

const TArray<const char*>& GetAIComplexities()
{
    // A function-local static: its first initialisation is thread-safe.
    static const TArray<const char*> list(std::begin(kAIComplexities), std::end(kAIComplexities));
    return list;
}

const TArray<const char*>& GetAIGenres()
{
    // A function-local static: its first initialisation is thread-safe.
    static const TArray<const char*> list(std::begin(kAIGenres), std::end(kAIGenres));
    return list;
}

const TArray<const char*>& GetAIPhraseTypes()
{
    // A function-local static: its first initialisation is thread-safe.
    static const TArray<const char*> list(std::begin(kAIPhraseTypes), std::end(kAIPhraseTypes));
    return list;
}
