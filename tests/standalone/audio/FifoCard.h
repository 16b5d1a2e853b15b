#pragma once

// A sound card of the test's own: the ALSA file PCM "vqfifo" over "null", writing raw 16-bit stereo frames
// into a FIFO that a reader thread empties at 48,000 frames a second, as a card would take them, so that the
// device blocks and wakes the way a card makes it. What was taken is kept as a mono mix.
#include "tests/support/ScratchFolder.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fifo_card
{

inline constexpr int32_t kCardRate = 48000;

// The reader opens the FIFO again whenever the writer closed it (listing and probing the device open it
// too). The card's configuration is this process's ALSA configuration while the card lives, unless another
// program is to play into it (forThisProcess false): ConfigPath() is then handed to that program.
class FifoCard
{
public:
    explicit FifoCard(bool forThisProcess = true)
    {
        fFifo = fFolder / "card.fifo";
        if (mkfifo(fFifo.c_str(), 0600) != 0) return;
        fConfig = fFolder / "asoundrc";
        WriteTextFile(fConfig, "pcm.null { type null }\n"
                               "pcm.vqfifo { type file slave.pcm \"null\" file \"" +
                                   fFifo + "\" format \"raw\" hint.description \"FIFO card\" }\n");
        if (forThisProcess)
        {
            fEnvironment.emplace("ALSA_CONFIG_PATH", fConfig);
            snd_config_update_free_global();
        }
        fReader = std::thread([this] { Read(); });
        fReady = true;
    }
    ~FifoCard()
    {
        fStop = true;
        // A reader still waiting for a writer is let through by one of our own.
        const int unblock = open(fFifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fReader.joinable()) fReader.join();
        if (unblock >= 0) close(unblock);
        if (fEnvironment.has_value())
        {
            fEnvironment.reset();
            snd_config_update_free_global();
        }
    }
    FifoCard(const FifoCard&) = delete;
    FifoCard& operator=(const FifoCard&) = delete;

    bool Ready() const { return fReady; }
    const std::string& ConfigPath() const { return fConfig; }
    // Frames taken since the start, and their mono mix (complete for the frames counted).
    int64_t Frames() const { return fFrames.load(); }
    std::vector<float> Mono() const
    {
        std::lock_guard lock(fLock);
        return fMono;
    }

private:
    static constexpr int kFrameBytes = 4;

    void Read()
    {
        while (!fStop)
        {
            const int fd = open(fFifo.c_str(), O_RDONLY);
            if (fd < 0) return;
            // A small pipe: the writer is held back within a few milliseconds, as by a card's buffer.
            fcntl(fd, F_SETPIPE_SZ, 4096);
            auto next = std::chrono::steady_clock::now();
            std::vector<uint8_t> chunk(static_cast<size_t>(kCardRate / 200) * kFrameBytes); // 5 ms
            bool open = true;
            while (open && !fStop)
            {
                size_t got = 0;
                while (got < chunk.size())
                {
                    const ssize_t n = read(fd, chunk.data() + got, chunk.size() - got);
                    if (n <= 0)
                    {
                        open = false;
                        break;
                    }
                    got += static_cast<size_t>(n);
                }
                Keep(chunk.data(), got / kFrameBytes);
                next += std::chrono::milliseconds(5);
                std::this_thread::sleep_until(next);
            }
            close(fd);
        }
    }
    void Keep(const uint8_t* bytes, size_t frames)
    {
        std::lock_guard lock(fLock);
        for (size_t i = 0; i < frames; ++i)
        {
            const auto left = static_cast<int16_t>(bytes[4 * i] | bytes[4 * i + 1] << 8);
            const auto right = static_cast<int16_t>(bytes[4 * i + 2] | bytes[4 * i + 3] << 8);
            fMono.push_back(0.5f * (static_cast<float>(left) + static_cast<float>(right)) / 32768.0f);
        }
        fFrames.store(static_cast<int64_t>(fMono.size()));
    }

    ScratchFolder fFolder;
    std::string fFifo;
    std::string fConfig;
    std::optional<ScopedEnv> fEnvironment;
    std::thread fReader;
    std::atomic<bool> fStop{false};
    bool fReady = false;
    mutable std::mutex fLock;
    std::vector<float> fMono;
    std::atomic<int64_t> fFrames{0};
};

} // namespace fifo_card
