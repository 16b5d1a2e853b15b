#include "fileio/AudioFile.h"
#include "fileio/AudioResampling.h"
#include "framework/PBuffer.h"
#include "framework/PFile.h"

#include <sndfile.h>
#include <stb_vorbis.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

// Where the bytes of a clip come from: a file, read as libsndfile asks, or a block in memory.
class AudioByteSource
{
public:
    virtual ~AudioByteSource() = default;
    virtual int64_t Size() = 0;
    virtual int64_t Read(void* into, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    // The whole input as one block (stb_vorbis reads from memory); false when it is too large to hold.
    virtual bool Whole(std::span<const uint8_t>* bytes) = 0;
};

namespace
{

using AudioSource = AudioByteSource;

class MemoryAudioSource final : public AudioSource
{
public:
    explicit MemoryAudioSource(std::span<const uint8_t> bytes) : fBytes(bytes) {}

    int64_t Size() override { return static_cast<int64_t>(fBytes.size()); }
    int64_t Read(void* into, int64_t count) override
    {
        const int64_t left = Size() - fPosition;
        const int64_t n = std::clamp<int64_t>(count, 0, std::max<int64_t>(left, 0));
        if (n > 0) std::memcpy(into, fBytes.data() + fPosition, static_cast<size_t>(n));
        fPosition += n;
        return n;
    }
    int64_t Seek(int64_t offset, int whence) override
    {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? fPosition : Size();
        // libsndfile probes with offsets from headers: anything outside the block is refused, not clamped.
        if (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) return -1;
        const int64_t target = base + offset;
        if (target < 0 || target > Size()) return -1;
        fPosition = target;
        return fPosition;
    }
    int64_t Tell() override { return fPosition; }
    bool Whole(std::span<const uint8_t>* bytes) override
    {
        *bytes = fBytes;
        return true;
    }

private:
    std::span<const uint8_t> fBytes;
    int64_t fPosition = 0;
};

struct FileClose
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

class FileAudioSource final : public AudioSource
{
public:
    explicit FileAudioSource(std::FILE* file) : fFile(file)
    {
        struct stat st;
        if (::fstat(::fileno(file), &st) == 0) fSize = st.st_size;
    }

    int64_t Size() override { return fSize; }
    int64_t Read(void* into, int64_t count) override
    {
        if (count <= 0) return 0;
        return static_cast<int64_t>(std::fread(into, 1, static_cast<size_t>(count), fFile.get()));
    }
    int64_t Seek(int64_t offset, int whence) override
    {
        if (::fseeko(fFile.get(), static_cast<off_t>(offset), whence) != 0) return -1;
        return Tell();
    }
    int64_t Tell() override { return static_cast<int64_t>(::ftello(fFile.get())); }
    bool Whole(std::span<const uint8_t>* bytes) override
    {
        if (fSize < 0 || fSize > std::numeric_limits<int>::max()) return false;
        if (fWhole.empty() && fSize > 0)
        {
            fWhole.resize(static_cast<size_t>(fSize));
            if (Seek(0, SEEK_SET) != 0 || Read(fWhole.data(), fSize) != fSize)
            {
                fWhole.clear();
                return false;
            }
        }
        *bytes = fWhole;
        return true;
    }

private:
    std::unique_ptr<std::FILE, FileClose> fFile;
    int64_t fSize = 0;
    std::vector<uint8_t> fWhole;
};

// ---- libsndfile over a source

sf_count_t SourceLength(void* user)
{
    return static_cast<AudioSource*>(user)->Size();
}
sf_count_t SourceSeek(sf_count_t offset, int whence, void* user)
{
    return static_cast<AudioSource*>(user)->Seek(offset, whence);
}
sf_count_t SourceRead(void* into, sf_count_t count, void* user)
{
    return static_cast<AudioSource*>(user)->Read(into, count);
}
sf_count_t SourceWrite(const void*, sf_count_t, void*)
{
    return 0;
}
sf_count_t SourceTell(void* user)
{
    return static_cast<AudioSource*>(user)->Tell();
}

struct SndfileClose
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileClose>;

struct VorbisClose
{
    void operator()(stb_vorbis* vorbis) const { stb_vorbis_close(vorbis); }
};
using VorbisPtr = std::unique_ptr<stb_vorbis, VorbisClose>;

// Whether libsndfile's major format belongs to the decoder asked for: the WAV decoder reads the RIFF and AIFF
// families, the others one format each.
bool FormatBelongsTo(int format, int32_t decoder)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
        return decoder == audio_decoder::kWav;
    case SF_FORMAT_MPEG:
        return decoder == audio_decoder::kMp3;
    case SF_FORMAT_FLAC:
        return decoder == audio_decoder::kFlac;
    default:
        return false;
    }
}

// The first decoder to try for a file-name extension; kNone when the extension is none of ours.
int32_t DecoderForExtension(std::string_view extension)
{
    struct Entry
    {
        std::string_view extension;
        int32_t decoder;
    };
    static constexpr std::array<Entry, 7> kTable = {{{"wav", audio_decoder::kWav},
                                                     {"wave", audio_decoder::kWav},
                                                     {"aif", audio_decoder::kWav},
                                                     {"aiff", audio_decoder::kWav},
                                                     {"mp3", audio_decoder::kMp3},
                                                     {"flac", audio_decoder::kFlac},
                                                     {"ogg", audio_decoder::kOggVorbis}}};
    for (const Entry& entry : kTable)
    {
        if (entry.extension.size() != extension.size()) continue;
        bool same = true;
        for (size_t i = 0; i < extension.size() && same; ++i)
        {
            const char c = extension[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == entry.extension[i];
        }
        if (same) return entry.decoder;
    }
    return audio_decoder::kNone;
}

std::string_view ExtensionOfFileName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    const std::string_view leaf = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = leaf.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : leaf.substr(dot + 1);
}

// Values decoded as 16-bit, then scaled by 2^-15: the precision every decoder delivers alike.
constexpr float kSixteenBitScale = 1.0f / 32768.0f;

int16_t ToSixteenBits(double value)
{
    const double scaled = std::floor(value * 32768.0);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// The decoded values of one clip, appended a block at a time and capped.
struct DecodedClip
{
    std::vector<float> samples;
    int32_t channels = 0; // as kept: 1 or 2
    int32_t rate = 0;
    bool tooLarge = false;
    bool nonFinite = false; // a float file's NaN or infinity

    void Append(const int16_t* frames, size_t count, int32_t fileChannels)
    {
        const size_t room = (AudioFile::kMaxSamples - samples.size()) / static_cast<size_t>(channels);
        if (count > room)
        {
            count = room;
            tooLarge = true;
        }
        for (size_t f = 0; f < count; ++f)
            for (int32_t c = 0; c < channels; ++c)
                samples.push_back(frames[f * static_cast<size_t>(fileChannels) + static_cast<size_t>(c)] *
                                  kSixteenBitScale);
    }
};

// Frames per block of decoding, so that a block of any channel count stays small: a few thousand values, so
// that a short clip is not read through half a megabyte of buffers.
size_t BlockFrames(int32_t channels)
{
    return std::max<size_t>(1, 4096 / static_cast<size_t>(channels));
}

bool DecodeWithSndfile(AudioSource& source, int32_t decoder, DecodedClip* clip)
{
    if (source.Seek(0, SEEK_SET) != 0) return false;
    SF_VIRTUAL_IO io{&SourceLength, &SourceSeek, &SourceRead, &SourceWrite, &SourceTell};
    SF_INFO info{};
    SndfilePtr file(sf_open_virtual(&io, SFM_READ, &info, &source));
    if (!file || !FormatBelongsTo(info.format, decoder)) return false;
    if (info.channels < 1 || info.samplerate < 1) return false;

    clip->channels = std::min(info.channels, 2);
    clip->rate = info.samplerate;
    // The header's frame count is a claim: blocks are read until the data ends, never sized from it.
    const size_t block = BlockFrames(info.channels);
    std::vector<double> values(block * static_cast<size_t>(info.channels));
    std::vector<int16_t> shorts(values.size());
    for (;;)
    {
        const sf_count_t got = sf_readf_double(file.get(), values.data(), static_cast<sf_count_t>(block));
        if (got <= 0) break;
        const size_t count = static_cast<size_t>(got) * static_cast<size_t>(info.channels);
        // Clamped to full scale or silenced, such a value would pass for sound: a run of infinities reads
        // as loud notes, scattered NaNs as clicks.
        if (!std::all_of(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count),
                         [](double v) { return std::isfinite(v); }))
        {
            clip->nonFinite = true;
            break;
        }
        for (size_t i = 0; i < count; ++i)
            shorts[i] = ToSixteenBits(values[i]);
        clip->Append(shorts.data(), static_cast<size_t>(got), info.channels);
        if (clip->tooLarge) break;
    }
    return true;
}

bool DecodeWithVorbis(AudioSource& source, DecodedClip* clip)
{
    std::span<const uint8_t> bytes;
    if (!source.Whole(&bytes) || bytes.empty()) return false;
    int error = 0;
    VorbisPtr vorbis(stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr));
    if (!vorbis) return false;
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
    if (info.channels < 1 || info.sample_rate < 1 ||
        info.sample_rate > static_cast<unsigned>(std::numeric_limits<int32_t>::max()))
        return false;

    clip->channels = std::min(info.channels, 2);
    clip->rate = static_cast<int32_t>(info.sample_rate);
    // Asking for every channel keeps stb_vorbis from mixing them down: the first two are taken as they are.
    const size_t block = BlockFrames(info.channels);
    std::vector<int16_t> shorts(block * static_cast<size_t>(info.channels));
    for (;;)
    {
        const int got = stb_vorbis_get_samples_short_interleaved(vorbis.get(), info.channels, shorts.data(),
                                                                 static_cast<int>(shorts.size()));
        if (got <= 0) break;
        clip->Append(shorts.data(), static_cast<size_t>(got), info.channels);
        if (clip->tooLarge) break;
    }
    return true;
}

bool Decode(AudioSource& source, int32_t decoder, DecodedClip* clip)
{
    *clip = DecodedClip{};
    return decoder == audio_decoder::kOggVorbis ? DecodeWithVorbis(source, clip)
                                                : DecodeWithSndfile(source, decoder, clip);
}

} // namespace

AudioFile::AudioFile(const char* path, int32_t targetRate)
{
    const std::string systemPath = [&]
    {
        std::string text(path != nullptr ? path : "");
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    }();
    // A folder, a pipe or a device is no clip: opening a pipe by name could wait for ever. What stands
    // there is named, so that a user looks for the right thing.
    const int32_t check = CheckFileToRead(systemPath.c_str(), std::numeric_limits<int64_t>::max());
    std::FILE* file = check == 0 ? std::fopen(systemPath.c_str(), "rb") : nullptr;
    if (file == nullptr)
    {
        const bool missing = check == 0 || check == file_read::kCannotOpen;
        const std::string text =
            missing ? std::string("File does not exist") : std::string("File ") + FileReadErrorText(check);
        Fail(audio_status::kFileMissing, text.c_str());
        return;
    }
    FileAudioSource source(file);
    const std::string extension(ExtensionOfFileName(systemPath));
    Load(source, extension.c_str(), targetRate);
}

AudioFile::AudioFile(std::span<const uint8_t> bytes, const char* extension, int32_t targetRate)
{
    MemoryAudioSource source(bytes);
    Load(source, extension != nullptr ? extension : "", targetRate);
}

void AudioFile::Load(AudioByteSource& source, const char* extension, int32_t targetRate)
{
    const int32_t first = DecoderForExtension(extension);
    if (first == audio_decoder::kNone)
    {
        Fail(audio_status::kUnsupported, "Unsupported audio format");
        return;
    }
    constexpr std::array<int32_t, 4> kFallbackOrder = {audio_decoder::kWav, audio_decoder::kMp3,
                                                       audio_decoder::kFlac, audio_decoder::kOggVorbis};
    DecodedClip clip;
    int32_t opened = audio_decoder::kNone;
    if (Decode(source, first, &clip))
    {
        opened = first;
    }
    else
    {
        for (int32_t decoder : kFallbackOrder)
        {
            if (decoder == first) continue;
            if (Decode(source, decoder, &clip))
            {
                opened = decoder;
                break;
            }
        }
    }
    if (opened == audio_decoder::kNone)
    {
        Fail(audio_status::kUnsupported, "Unsupported audio format");
        return;
    }
    if (clip.tooLarge)
    {
        Fail(audio_status::kUnsupported, "Audio file too large");
        return;
    }
    if (clip.nonFinite)
    {
        Fail(audio_status::kUnsupported, audio_status::kNonFiniteText);
        return;
    }

    fDecoder = opened;
    fChannels = clip.channels;
    fSamples = std::move(clip.samples);
    fFileSampleRate = clip.rate;
    fSampleRate = clip.rate;
    fFileFrameCount = fSamples.size() / static_cast<size_t>(fChannels);
    fFrameCount = fFileFrameCount;
    if (targetRate > 0 && targetRate != fFileSampleRate) ConvertRate(targetRate);
}

void AudioFile::ConvertRate(int32_t targetRate)
{
    const double factor = static_cast<double>(targetRate) / fFileSampleRate;
    if (static_cast<double>(fFrameCount) * factor * fChannels + 64.0 * fChannels >
        static_cast<double>(kMaxSamples))
    {
        Fail(audio_status::kUnsupported, "Audio file too large");
        return;
    }
    if (fChannels == 1)
    {
        fSamples = ResampleMono(fSamples, factor);
        fFrameCount = fSamples.size();
    }
    else
    {
        std::vector<float> left(fFrameCount), right(fFrameCount);
        SplitStereo(fSamples.data(), fFrameCount, left.data(), right.data());
        left = ResampleMono(left, factor);
        right = ResampleMono(right, factor);
        // Both channels see the same input and produce alike; the shorter decides, and a clip keeps one
        // frame so that it is never mistaken for a failed load.
        const size_t frames = std::max<size_t>(1, std::min(left.size(), right.size()));
        left.resize(frames);
        right.resize(frames);
        fSamples.assign(frames * 2, 0.0f);
        for (size_t i = 0; i < frames; ++i)
        {
            fSamples[2 * i] = left[i];
            fSamples[2 * i + 1] = right[i];
        }
        fFrameCount = frames;
    }
    fSampleRate = targetRate;
}

void AudioFile::Fail(int32_t status, const char* text)
{
    fStatus = status;
    fErrorText.SetTo(text);
    fSamples.clear();
    fSamples.shrink_to_fit();
    fFrameCount = 0;
    fFileFrameCount = 0;
    fDecoder = audio_decoder::kNone;
}
