#include "platform/sfz/SfzSample.h"

#include "framework/WaveListGuard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

struct SndfileCloser
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// libsndfile is told to leave the descriptor open: it closes it on some failures and not on others.
class SampleDescriptor
{
public:
    explicit SampleDescriptor(int fd) : fFd(fd) {}
    ~SampleDescriptor()
    {
        if (fFd >= 0) ::close(fFd);
    }
    SampleDescriptor(const SampleDescriptor&) = delete;
    SampleDescriptor& operator=(const SampleDescriptor&) = delete;
    int Get() const { return fFd; }

private:
    int fFd;
};

} // namespace

bool LoadSfzSample(const std::string& path, SfzSample* sample, std::string* error)
{
    auto fail = [&](const std::string& why)
    {
        *error = why;
        return false;
    };
    // Non-blocking for the open, so that a named pipe without a writer cannot hang the load.
    const SampleDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    const int fd = descriptor.Get();
    if (fd < 0)
    {
        if (errno == ENOENT || errno == ENOTDIR) return fail("sample not found: " + path);
        return fail("sample cannot be opened: " + path + ": " + std::strerror(errno));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail("sample is not a regular file: " + path);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const auto readAt = [fd](int64_t at, uint8_t* into, size_t size)
    { return ::pread(fd, into, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size); };
    if (WaveListStallsLibsndfile(readAt, static_cast<int64_t>(st.st_size)))
        return fail("sample is a " + std::string(kWaveListStallText) + ": " + path);

    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
    if (!file)
        return fail("sample is not a sound file libsndfile reads: " + path + " (" + sf_strerror(nullptr) +
                    ")");
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
        return fail("sample has no usable format: " + path);
    if (info.frames > kSfzMaxSampleFrames)
        return fail("sample is too long: " + path + " holds " + std::to_string(info.frames) + " frames");

    const int64_t frames = info.frames;
    const int32_t channels = info.channels;
    try
    {
        sample->left.assign(static_cast<size_t>(frames + kSfzSampleGuard), 0.0f);
        sample->right.clear();
        if (channels > 1) sample->right.assign(static_cast<size_t>(frames + kSfzSampleGuard), 0.0f);
    }
    catch (const std::bad_alloc&)
    {
        return fail("not enough memory for sample " + path);
    }

    constexpr sf_count_t kChunk = 4096;
    std::vector<float> chunk(static_cast<size_t>(kChunk * channels));
    int64_t done = 0;
    while (done < frames)
    {
        const sf_count_t want = std::min<sf_count_t>(kChunk, frames - done);
        const sf_count_t got = sf_readf_float(file.get(), chunk.data(), want);
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i)
        {
            sample->left[static_cast<size_t>(done + i)] = chunk[static_cast<size_t>(i * channels)];
            if (channels > 1)
                sample->right[static_cast<size_t>(done + i)] = chunk[static_cast<size_t>(i * channels + 1)];
        }
        done += got;
    }
    if (done < frames)
        return fail("sample is truncated: " + path + " holds " + std::to_string(done) + " of its " +
                    std::to_string(frames) + " frames");

    sample->path = path;
    sample->frames = frames;
    sample->rate = info.samplerate;
    sample->hasLoop = false;
    SF_INSTRUMENT instrument{};
    if (sf_command(file.get(), SFC_GET_INSTRUMENT, &instrument, sizeof(instrument)) == SF_TRUE &&
        instrument.loop_count > 0)
    {
        // libsndfile reports the end one past the loop's last frame.
        const int64_t start = instrument.loops[0].start;
        const int64_t end = int64_t(instrument.loops[0].end) - 1;
        if (start < end && end < frames)
        {
            sample->hasLoop = true;
            sample->loopStart = start;
            sample->loopEnd = end;
        }
    }
    return true;
}
