#include "fileio/AudioChannelReader.h"

#include "fileio/AudioResampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Frames decoded at a time.
constexpr size_t kDecodeFrames = 4096;
// Values of the channel kept before they are dropped from the front of the window: the converter asks again
// for up to a block it did not take.
constexpr size_t kWindowSlack = 65536;
} // namespace

AudioChannelReader::AudioChannelReader(const char* path) : fFile(path)
{
    if (!fFile.IsOpen())
    {
        fStatus = fFile.Status();
        fErrorText = fFile.ErrorText();
        return;
    }
    fFrameBlock.resize(kDecodeFrames * static_cast<size_t>(fFile.Channels()));
    for (;;)
    {
        const size_t got = fFile.ReadFrames(fFrameBlock.data(), kDecodeFrames);
        if (got == 0) break;
        fFrames += got;
    }
    if (fFile.NonFinite())
    {
        fStatus = audio_status::kUnsupported;
        fErrorText.SetTo(audio_status::kNonFiniteText);
        return;
    }
    RestartDecoding();
}

AudioChannelReader::~AudioChannelReader() = default;

bool AudioChannelReader::Start(int32_t channel, int32_t rate)
{
    fStream.reset();
    if (!IsOpen()) return false;
    if (channel < 0 || channel >= fFile.Channels())
    {
        fErrorText.SetTo("the audio has no such channel");
        return false;
    }
    fChannel = static_cast<size_t>(channel);
    if (rate > 0 && rate != fFile.SampleRate())
    {
        const double factor = static_cast<double>(rate) / fFile.SampleRate();
        // The converter counts its output in 32 bits.
        if (static_cast<double>(fFrames) * factor + 64.0 >
            static_cast<double>(std::numeric_limits<int32_t>::max()))
        {
            fErrorText.SetTo("Audio file too large");
            return false;
        }
        fStream = std::make_unique<MonoResampleStream>(
            fFrames, factor, [this](size_t first, size_t count, float* out) { Fetch(first, count, out); });
    }
    Rewind();
    return true;
}

void AudioChannelReader::Rewind()
{
    fAt = 0;
    RestartDecoding();
    if (fStream != nullptr) fStream->Rewind();
}

size_t AudioChannelReader::Read(float* out, size_t count)
{
    if (!IsOpen()) return 0;
    if (fStream != nullptr) return fStream->Read(out, count);
    const size_t given = std::min(count, fFrames - fAt);
    // In pieces, so that the window stays a piece long however much is asked for at once.
    for (size_t done = 0; done < given;)
    {
        const size_t piece = std::min(given - done, kWindowSlack);
        Fetch(fAt, piece, out + done);
        fAt += piece;
        done += piece;
    }
    return given;
}

void AudioChannelReader::RestartDecoding()
{
    fWindow.clear();
    fWindowStart = 0;
    fDecodingEnded = !fFile.Rewind();
}

void AudioChannelReader::Fetch(size_t first, size_t count, float* out)
{
    // Values are asked for in order; a step back past the window decodes from the start again.
    if (first < fWindowStart) RestartDecoding();
    const auto channels = static_cast<size_t>(fFile.Channels());
    while (fWindowStart + fWindow.size() < first + count)
    {
        if (first > fWindowStart + kWindowSlack)
        {
            const size_t drop = std::min(first - fWindowStart, fWindow.size());
            fWindow.erase(fWindow.begin(), fWindow.begin() + static_cast<std::ptrdiff_t>(drop));
            fWindowStart += drop;
        }
        const size_t got = fDecodingEnded ? 0 : fFile.ReadFrames(fFrameBlock.data(), kDecodeFrames);
        if (got == 0)
        {
            fDecodingEnded = true;
            fChanged = fChanged || fFile.NonFinite();
            // A file cut short since it was measured ends in silence, so that both passes of a reader see
            // the same length.
            const float fill = fChanged ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
            fWindow.resize(first + count - fWindowStart, fill);
            break;
        }
        for (size_t f = 0; f < got; ++f)
            fWindow.push_back(fFrameBlock[f * channels + fChannel]);
    }
    std::copy_n(fWindow.begin() + static_cast<std::ptrdiff_t>(first - fWindowStart), count, out);
}
