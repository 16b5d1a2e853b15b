#include "playback/transcription/PolyphonicTranscriber.h"

#include "fileio/AudioFile.h"
#include "fileio/FileUtilities.h"
#include "playback/transcription/BasicPitchModel.h"
#include "playback/transcription/HarmonicFeatureModel.h"
#include "playback/transcription/TranscriptionLifetime.h"
#include "playback/transcription/TranscriptionNetworkModel.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <cmath>
#include <limits>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <new>
#include <vector>

namespace
{

constexpr double kFramesPerMillisecond = 0.08613282;
// The feature model's constant-Q stage pads its lowest octaves by reflection, which fails for takes shorter
// than about 1.6 s; shorter takes are padded with silence to this length and keep only their own frames.
constexpr int64_t kShortestModelInput = 40000;
constexpr int64_t kMostFrames = int64_t{1} << 24;

// The samples of a take already in memory.
class SamplesAudio : public TranscriptionAudio
{
public:
    SamplesAudio(const float* samples, int64_t count) : fSamples(samples), fCount(count) {}
    void Rewind() override { fAt = 0; }
    int64_t Read(float* out, int64_t count) override
    {
        const int64_t given = std::clamp<int64_t>(fCount - fAt, 0, count);
        std::copy_n(fSamples + fAt, given, out);
        fAt += given;
        return given;
    }

private:
    const float* fSamples;
    int64_t fCount;
    int64_t fAt = 0;
};

// The samples of a take from a first one on, read in order as far as they are wanted. A take shorter than
// the feature model's shortest input ends in the silence it is padded with.
class SampleWindow
{
public:
    explicit SampleWindow(TranscriptionAudio& audio) : fAudio(audio) {}

    void Restart()
    {
        fAudio.Rewind();
        fSamples.clear();
        fStart = 0;
        fLength = 0;
        fEnded = false;
    }
    // Reads until the samples before end are held or the take has ended; false for a sample that is not a
    // number or an infinity.
    bool ReadTo(int64_t end)
    {
        constexpr int64_t block = 65536;
        while (!fEnded && fStart + static_cast<int64_t>(fSamples.size()) < end)
        {
            const size_t at = fSamples.size();
            fSamples.resize(at + block);
            const int64_t given = std::clamp<int64_t>(fAudio.Read(fSamples.data() + at, block), 0, block);
            fSamples.resize(at + static_cast<size_t>(given));
            // A NaN or an infinity spreads through the feature stage's filters to every frame after it and
            // reads as notes everywhere: such audio is refused before it gets there.
            if (!std::all_of(fSamples.begin() + static_cast<std::ptrdiff_t>(at), fSamples.end(),
                             [](float v) { return std::isfinite(v); }))
                return false;
            fLength += given;
            if (given == 0)
            {
                fEnded = true;
                if (fLength < kShortestModelInput)
                    fSamples.resize(fSamples.size() + static_cast<size_t>(kShortestModelInput - fLength),
                                    0.0f);
            }
        }
        return true;
    }
    void DropBefore(int64_t first)
    {
        const auto drop = static_cast<size_t>(std::clamp<int64_t>(first - fStart, 0, fSamples.size()));
        fSamples.erase(fSamples.begin(), fSamples.begin() + static_cast<std::ptrdiff_t>(drop));
        fStart += static_cast<int64_t>(drop);
    }
    const float* At(int64_t sample) const { return fSamples.data() + (sample - fStart); }
    bool Ended() const { return fEnded; }
    // The take's own samples, and the samples the model runs on (with the padding).
    int64_t Length() const { return fLength; }
    int64_t ModelLength() const { return std::max(fLength, kShortestModelInput); }

private:
    TranscriptionAudio& fAudio;
    std::vector<float> fSamples;
    int64_t fStart = 0;
    int64_t fLength = 0;
    bool fEnded = false;
};

// The models' runs free their tensors, but the C library keeps freed blocks of a few megabytes for later
// allocations, so that the spectrum's and the networks' tensors would stay resident side by side; after
// each piece they are given back to the system.
void ReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// Sessions of a transcriber deleted after the end: kept where nothing releases them (not even the exit),
// since the runtime they belong to may be gone.
void KeepSessionsPastTheEnd(std::unique_ptr<HarmonicFeatureModel> features,
                            std::unique_ptr<TranscriptionNetworkModel> networks)
{
    struct Kept
    {
        std::mutex lock;
        std::vector<std::unique_ptr<HarmonicFeatureModel>> features;
        std::vector<std::unique_ptr<TranscriptionNetworkModel>> networks;
    };
    static Kept* const kept = new Kept;
    const std::lock_guard guard(kept->lock);
    if (features != nullptr) kept->features.push_back(std::move(features));
    if (networks != nullptr) kept->networks.push_back(std::move(networks));
}

} // namespace

PolyphonicTranscriber::PolyphonicTranscriber()
{
    fParams.onsetThreshold = 0.3f;
    fParams.frameThreshold = 0.5f;
    fParams.minimumNoteLength = 11;
    fParams.inferOnsets = true;
    fParams.highestFrequency = -1;
    fParams.lowestFrequency = -1;
    fParams.melodyTrick = true;
    fParams.pitchBendMode = 0;
    fParams.energyTolerance = 11;
}

PolyphonicTranscriber::~PolyphonicTranscriber()
{
    // Releasing the sessions is a use of them too: the end waits for it. A transcriber deleted once the end
    // has begun (between two uses, or held past the end by something that does not run it) leaves its
    // sessions alone: the runtime they belong to may be gone by then.
    const TranscriptionInUse use;
    if (!use.Active())
    {
        KeepSessionsPastTheEnd(std::move(fFeatures), std::move(fNetworks));
        return;
    }
    fNetworks.reset();
    fFeatures.reset();
}

bool PolyphonicTranscriber::Load(const std::string& folder, std::string* error)
{
    fLoaded = false;
    std::vector<uint8_t> models[2];
    const char* const names[2] = {"log_spectrum_model.onnx", "cnn_model.onnx"};
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = folder + "/" + names[i];
        if (ReadWholeFile(path.c_str(), models[i]) <= 0)
        {
            if (error != nullptr) *error = "cannot read " + path;
            return false;
        }
    }
    fLoaded = MakeModels(models[0], models[1], folder + "/", error);
    return fLoaded;
}

bool PolyphonicTranscriber::LoadBuiltIn(std::string* error)
{
    const BasicPitchModel& model = BuiltInBasicPitchModel();
    fLoaded = MakeModels(model.features, model.networks, "built-in ", error);
    return fLoaded;
}

bool PolyphonicTranscriber::MakeModels(std::span<const uint8_t> features, std::span<const uint8_t> networks,
                                       const std::string& name, std::string* error)
{
    const TranscriptionInUse use;
    if (!use.Active())
    {
        if (error != nullptr) *error = "the transcriber is shutting down";
        return false;
    }
    fFeatures.reset();
    fNetworks.reset();
    const char* file = "log_spectrum_model.onnx";
    try
    {
        std::unique_ptr<HarmonicFeatureModel> featureModel = std::make_unique<HarmonicFeatureModel>(features);
        file = "cnn_model.onnx";
        fNetworks = std::make_unique<TranscriptionNetworkModel>(networks);
        fFeatures = std::move(featureModel);
    }
    catch (const Ort::Exception& e)
    {
        if (error != nullptr) *error = name + file + ": " + e.what();
        return false;
    }
    return true;
}

void PolyphonicTranscriber::SetParameters(float frameThreshold, float onsetThreshold,
                                          float minimumMilliseconds, bool melodyTrick, bool inferOnsets)
{
    fParams.frameThreshold = frameThreshold;
    fParams.onsetThreshold = onsetThreshold;
    fParams.minimumNoteLength =
        static_cast<int32_t>(std::lround(minimumMilliseconds * kFramesPerMillisecond));
    fParams.melodyTrick = melodyTrick;
    fParams.inferOnsets = inferOnsets;
    fParams.pitchBendMode = 2;
}

void PolyphonicTranscriber::SetPieceFrames(int32_t frames)
{
    constexpr int32_t networkPiece = TranscriptionNetworkModel::kPieceFrames;
    fPieceFrames = std::max(1, (frames + networkPiece / 2) / networkPiece) * networkPiece;
}

bool PolyphonicTranscriber::Transcribe(const float* samples, int64_t count, std::string* error)
{
    SamplesAudio audio(samples, samples == nullptr ? 0 : std::max<int64_t>(count, 0));
    return Transcribe(audio, error);
}

bool PolyphonicTranscriber::Transcribe(TranscriptionAudio& audio, std::string* error)
{
    const TranscriptionInUse use;
    fNotes.clear();
    fFrames = 0;
    fNoteMatrix = ActivationMatrix();
    fOnsets = ActivationMatrix();
    fBends = PitchBendTable();
    if (!use.Active())
    {
        if (error != nullptr) *error = kTranscriptionStopped;
        return false;
    }
    if (fFeatures == nullptr || fNetworks == nullptr)
    {
        if (error != nullptr) *error = "the transcriber's model is not loaded";
        return false;
    }
    bool done = false;
    try
    {
        done = Run(audio, error);
    }
    catch (const Ort::Exception& e)
    {
        if (error != nullptr) *error = e.what();
    }
    catch (const std::bad_alloc&)
    {
        if (error != nullptr) *error = "not enough memory for the transcription";
    }
    if (!done)
    {
        fNoteMatrix = ActivationMatrix();
        fOnsets = ActivationMatrix();
        fBends = PitchBendTable();
        return false;
    }
    ExtractNotesAgain();
    return true;
}

bool PolyphonicTranscriber::Stopped(std::string* error) const
{
    if (!TranscriptionsEnded() && !(fStop && fStop())) return false;
    if (error != nullptr) *error = kTranscriptionStopped;
    return true;
}

bool PolyphonicTranscriber::Run(TranscriptionAudio& audio, std::string* error)
{
    constexpr int64_t hop = HarmonicFeatureModel::kHop;
    constexpr int64_t reach = HarmonicFeatureModel::kReachSamples;
    constexpr int32_t bins = HarmonicFeatureModel::kSpectrumBins;
    constexpr int32_t context = TranscriptionNetworkModel::kReach;
    SampleWindow window(audio);

    // The spectrum rows [first, last) of the take, from the samples they depend on; rows gets the first of
    // them. The model sees the take's own start and end where they are near, as a single run does.
    int64_t modelFrames = 0; // once the take's end is known
    const auto spectrum = [&](int64_t first, int64_t last, const float*& rows) -> bool
    {
        // ONNX Runtime takes the logarithm of the spectrum in vectors of up to 16 values and of the last
        // few values one by one, which can differ in the last bit: a piece that starts a multiple of 16
        // frames into the take ends with the same few values as a single run over the take.
        constexpr int64_t align = 16 * hop;
        const int64_t from = std::max<int64_t>(0, (first * hop - reach) / align * align);
        if (!window.ReadTo(last * hop + reach))
        {
            if (error != nullptr) *error = audio_status::kNonFiniteText;
            return false;
        }
        window.DropBefore(from);
        const int64_t to = window.Ended() ? window.ModelLength() : last * hop + reach;
        int64_t frames = 0;
        const float* all = fFeatures->LogSpectrum(window.At(from), to - from, frames);
        if (all == nullptr || frames != (to - from) / hop + 1)
        {
            if (error != nullptr) *error = "the feature model gave no harmonic stack";
            return false;
        }
        if (window.Ended()) modelFrames = window.ModelLength() / hop + 1;
        rows = all + static_cast<size_t>(first - from / hop) * bins;
        return true;
    };

    // The extremes of the decibels over the whole take, which scale every frame.
    float lowest = std::numeric_limits<float>::infinity();
    float highest = -std::numeric_limits<float>::infinity();
    const float* rows = nullptr;
    bool single = false;
    for (int64_t first = 0; modelFrames == 0 || first < modelFrames; first += fPieceFrames)
    {
        // Frames are counted in 32 bits, and a day of audio has fewer than 2^23.
        if (first >= kMostFrames)
        {
            if (error != nullptr) *error = "the take is too long to transcribe";
            return false;
        }
        if (Stopped(error) || !spectrum(first, first + fPieceFrames, rows)) return false;
        const int64_t last =
            std::min<int64_t>(first + fPieceFrames, modelFrames > 0 ? modelFrames : INT64_MAX);
        const auto [low, high] = std::minmax_element(rows, rows + static_cast<size_t>(last - first) * bins);
        lowest = std::min(lowest, *low);
        highest = std::max(highest, *high);
        ReturnFreedMemory();
        single = first == 0 && modelFrames > 0 && modelFrames <= fPieceFrames;
    }
    // Rounding is monotonic, so the largest of the rows less the lowest is the highest less the lowest.
    const float range = highest - lowest;

    // One frame per 256 samples, and one for the start.
    const auto t = static_cast<int32_t>(std::min(modelFrames, window.Length() / hop + 1));
    fNoteMatrix = ActivationMatrix(t, kNoteBins);
    fOnsets = ActivationMatrix(t, kNoteBins);
    fBends.bends.reserve(static_cast<size_t>(t) * kNoteBins);
    constexpr int32_t networkPiece = TranscriptionNetworkModel::kPieceFrames;
    std::vector<float> stack;
    std::vector<float> contour(static_cast<size_t>(networkPiece) * kContourBins);
    constexpr size_t stackFrame =
        size_t{HarmonicFeatureModel::kStackBins} * HarmonicFeatureModel::kStackChannels;
    if (!single) window.Restart();
    for (int32_t first = 0; first < t; first += fPieceFrames)
    {
        const int32_t last = std::min(t, first + fPieceFrames);
        const int32_t from = std::max(0, first - context);
        const int32_t to = std::min(t, last + context);
        // A take of one piece has its rows from the first pass still.
        if (Stopped(error) || (!single && !spectrum(from, to, rows))) return false;
        const float* base = single ? rows : rows - static_cast<size_t>(from) * bins;
        for (int32_t piece = first; piece < last; piece += networkPiece)
        {
            const int32_t end = std::min(last, piece + networkPiece);
            const int32_t before = std::max(0, piece - context);
            const int32_t after = std::min(t, end + context);
            stack.resize(static_cast<size_t>(after - before) * stackFrame);
            StackHarmonics(base + static_cast<size_t>(before) * bins, after - before, lowest, range,
                           stack.data());
            if (!fNetworks->ComputePiece(stack.data(), after - before, piece - before, end - piece,
                                         contour.data(), &fNoteMatrix.At(piece, 0), &fOnsets.At(piece, 0)))
            {
                if (error != nullptr) *error = "the convolution networks gave no activations";
                return false;
            }
            fBends.Append(contour.data(), end - piece);
            ReturnFreedMemory();
        }
    }
    fFrames = t;
    return true;
}

bool PolyphonicTranscriber::ExtractNotesAgain()
{
    fNotes.clear();
    if (fFrames <= 0) return false;
    // The remaining energy is a copy of the note matrix for the time of the extraction only.
    ActivationMatrix work;
    ExtractNoteEvents(work, fNotes, fNoteMatrix, fOnsets, &fBends, fParams, true);
    return true;
}
