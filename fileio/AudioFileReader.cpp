#include "fileio/AudioFileReader.h"

#include "framework/PBuffer.h"
#include "framework/WaveListGuard.h"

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

// Frames per block of decoding, so that a block of any channel count stays small: a few thousand values, so
// that a short clip is not read through half a megabyte of buffers.
size_t BlockFrames(int32_t channels)
{
    return std::max<size_t>(1, 4096 / static_cast<size_t>(channels));
}

} // namespace

struct AudioFileReader::Decoding
{
    // Not in the anonymous namespace: a type of it in this member would differ between unity batches.
    struct CloseSndfile
    {
        void operator()(SNDFILE* file) const { sf_close(file); }
    };
    struct CloseVorbis
    {
        void operator()(stb_vorbis* vorbis) const { stb_vorbis_close(vorbis); }
    };
    std::unique_ptr<SNDFILE, CloseSndfile> sndfile;
    std::unique_ptr<stb_vorbis, CloseVorbis> vorbis;
    std::vector<double> values;
    std::vector<int16_t> shorts;
};

AudioFileReader::AudioFileReader(const char* path)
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
    fSource = std::make_unique<FileAudioSource>(file);
    const std::string extension(ExtensionOfFileName(systemPath));
    Open(extension.c_str());
}

AudioFileReader::AudioFileReader(std::span<const uint8_t> bytes, const char* extension)
{
    fSource = std::make_unique<MemoryAudioSource>(bytes);
    Open(extension != nullptr ? extension : "");
}

AudioFileReader::~AudioFileReader() = default;

void AudioFileReader::Open(const char* extension)
{
    const int32_t first = DecoderForExtension(extension);
    if (first == audio_decoder::kNone)
    {
        Fail(audio_status::kUnsupported, "Unsupported audio format");
        return;
    }
    const auto readAt = [this](int64_t at, uint8_t* into, size_t size)
    {
        return fSource->Seek(at, SEEK_SET) == at &&
               fSource->Read(into, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
    };
    if (WaveListStallsLibsndfile(readAt, fSource->Size()))
    {
        Fail(audio_status::kUnsupported, kWaveListStallText);
        return;
    }
    constexpr std::array<int32_t, 4> kFallbackOrder = {audio_decoder::kWav, audio_decoder::kMp3,
                                                       audio_decoder::kFlac, audio_decoder::kOggVorbis};
    if (OpenWith(first)) return;
    for (const int32_t decoder : kFallbackOrder)
        if (decoder != first && OpenWith(decoder)) return;
    Fail(audio_status::kUnsupported, "Unsupported audio format");
}

bool AudioFileReader::OpenWith(int32_t decoder)
{
    auto decoding = std::make_unique<Decoding>();
    int32_t channels = 0;
    int32_t rate = 0;
    if (decoder == audio_decoder::kOggVorbis)
    {
        std::span<const uint8_t> bytes;
        if (!fSource->Whole(&bytes) || bytes.empty()) return false;
        int error = 0;
        decoding->vorbis.reset(
            stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr));
        if (!decoding->vorbis) return false;
        const stb_vorbis_info info = stb_vorbis_get_info(decoding->vorbis.get());
        if (info.channels < 1 || info.sample_rate < 1 ||
            info.sample_rate > static_cast<unsigned>(std::numeric_limits<int32_t>::max()))
            return false;
        channels = info.channels;
        rate = static_cast<int32_t>(info.sample_rate);
    }
    else
    {
        if (fSource->Seek(0, SEEK_SET) != 0) return false;
        SF_VIRTUAL_IO io{&SourceLength, &SourceSeek, &SourceRead, &SourceWrite, &SourceTell};
        SF_INFO info{};
        decoding->sndfile.reset(sf_open_virtual(&io, SFM_READ, &info, fSource.get()));
        if (!decoding->sndfile || !FormatBelongsTo(info.format, decoder)) return false;
        if (info.channels < 1 || info.samplerate < 1) return false;
        channels = info.channels;
        rate = info.samplerate;
        decoding->values.resize(BlockFrames(channels) * static_cast<size_t>(channels));
    }
    decoding->shorts.resize(BlockFrames(channels) * static_cast<size_t>(channels));
    fDecoding = std::move(decoding);
    fDecoder = decoder;
    fFileChannels = channels;
    fChannels = std::min(channels, 2);
    fRate = rate;
    fBlock.assign(BlockFrames(channels) * static_cast<size_t>(fChannels), 0.0f);
    fBlockAt = 0;
    fBlockFrames = 0;
    fEnded = false;
    fNonFinite = false;
    return true;
}

void AudioFileReader::Fail(int32_t status, const char* text)
{
    fStatus = status;
    fErrorText.SetTo(text);
    fDecoding.reset();
    fDecoder = audio_decoder::kNone;
    fEnded = true;
}

bool AudioFileReader::NextBlock()
{
    if (fEnded || fDecoding == nullptr) return false;
    Decoding& decoding = *fDecoding;
    const size_t block = BlockFrames(fFileChannels);
    const auto fileChannels = static_cast<size_t>(fFileChannels);
    size_t got = 0;
    if (decoding.vorbis)
    {
        // Asking for every channel keeps stb_vorbis from mixing them down: the first two are taken as they
        // are.
        const int made = stb_vorbis_get_samples_short_interleaved(decoding.vorbis.get(), fFileChannels,
                                                                  decoding.shorts.data(),
                                                                  static_cast<int>(decoding.shorts.size()));
        got = made > 0 ? static_cast<size_t>(made) : 0;
    }
    else
    {
        // The header's frame count is a claim: blocks are read until the data ends, never sized from it.
        const sf_count_t made =
            sf_readf_double(decoding.sndfile.get(), decoding.values.data(), static_cast<sf_count_t>(block));
        got = made > 0 ? static_cast<size_t>(made) : 0;
        const auto values = decoding.values.begin();
        const auto count = static_cast<std::ptrdiff_t>(got * fileChannels);
        // Clamped to full scale or silenced, such a value would pass for sound: a run of infinities reads
        // as loud notes, scattered NaNs as clicks.
        if (!std::all_of(values, values + count, [](double v) { return std::isfinite(v); }))
        {
            fNonFinite = true;
            got = 0;
        }
        for (std::ptrdiff_t i = 0; i < count && got > 0; ++i)
            decoding.shorts[static_cast<size_t>(i)] = ToSixteenBits(values[i]);
    }
    if (got == 0)
    {
        fEnded = true;
        return false;
    }
    const auto channels = static_cast<size_t>(fChannels);
    for (size_t f = 0; f < got; ++f)
        for (size_t c = 0; c < channels; ++c)
            fBlock[f * channels + c] = decoding.shorts[f * fileChannels + c] * kSixteenBitScale;
    fBlockAt = 0;
    fBlockFrames = got;
    return true;
}

size_t AudioFileReader::ReadFrames(float* out, size_t frames)
{
    const auto channels = static_cast<size_t>(fChannels);
    size_t given = 0;
    while (given < frames)
    {
        if (fBlockAt == fBlockFrames && !NextBlock()) break;
        const size_t n = std::min(frames - given, fBlockFrames - fBlockAt);
        std::copy_n(fBlock.data() + fBlockAt * channels, n * channels, out + given * channels);
        fBlockAt += n;
        given += n;
    }
    return given;
}

bool AudioFileReader::Rewind()
{
    if (fStatus != audio_status::kOk) return false;
    // Opened afresh rather than sought: a compressed stream's seek need not land where decoding from the
    // start does.
    const int32_t decoder = fDecoder;
    fDecoding.reset();
    if (OpenWith(decoder)) return true;
    fEnded = true;
    return false;
}
