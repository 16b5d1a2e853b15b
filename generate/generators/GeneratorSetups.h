#pragma once

class PhraseController;

// Descriptors of the built-in generators: each names its controller, sets its kind flags and appends its
// parameters in the order its callback reads them. Callbacks are installed by the generators that exist;
// the others stay without one (Run then leaves the phrase as it was).

// Rhythm generators.
void InitializeRhythmLab(PhraseController& controller);
void InitializeClaveRhythm(PhraseController& controller);
void InitializeSchillingersInterference(PhraseController& controller);
void InitializeSubdivision(PhraseController& controller);
void InitializePolyrhythm(PhraseController& controller);
void InitializeGenericRhythm(PhraseController& controller);
void InitializeProbabilisticRhythm(PhraseController& controller);
void InitializeEuclideanRhythm(PhraseController& controller);
void InitializeSmoothRhythm(PhraseController& controller);
void InitializeModernRhythm(PhraseController& controller);
void InitializeModernRandomRhythm(PhraseController& controller);
void InitializeModernIrregularRhythm(PhraseController& controller);
void InitializeModernRhythmPatterns(PhraseController& controller);
void InitializeRetroRhythm(PhraseController& controller);
void InitializeSimpleDivisions(PhraseController& controller);
void InitializeToggleDivisions(PhraseController& controller);
void InitializeFollowTrack(PhraseController& controller);

// Pitch generators.
void InitializeChordGenerator(PhraseController& controller);
void InitializeGenericGenerator(PhraseController& controller);
void InitializeBassGenerator(PhraseController& controller);
void InitializeVidudeZazavev(PhraseController& controller);
void InitializePhraseContainer(PhraseController& controller);
void InitializePercussionGenerator(PhraseController& controller);
void InitializeMotiveGenerator(PhraseController& controller);
void InitializeFingerpickingGenerator(PhraseController& controller);
void InitializeRandomMelodyGenerator(PhraseController& controller);
void InitializeMelodyGenerator(PhraseController& controller);
void InitializeMelodyGeneratorV2(PhraseController& controller);
void InitializeDyadsRunGenerator(PhraseController& controller);
void InitializePianoRunGenerator(PhraseController& controller);
void InitializeStringsStaccatoGenerator(PhraseController& controller);
void InitializeArpeggiator(PhraseController& controller);
void InitializeRest(PhraseController& controller);
void InitializeOstinatoGenerator(PhraseController& controller);
void InitializeMarkovGenerator(PhraseController& controller);
void InitializeMarkovMelodyGenerator(PhraseController& controller);
void InitializePianoChordPatternGenerator(PhraseController& controller);
void InitializeStrumPatternGenerator(PhraseController& controller);
void InitializeModernChordPatternGenerator(PhraseController& controller);
void InitializeRhythmMapper(PhraseController& controller);
void InitializeRandomNoteGenerator(PhraseController& controller);
