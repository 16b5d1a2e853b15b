#include "playback/SfzPlayerLoader.h"

#include "platform/sfz/SfzPlayer.h"

namespace
{

// The roster's view of one player: every call but the destructor comes from the render thread, which the
// player serves without allocating or locking.
class SfzPlayerInstrument : public SfzInstrument
{
public:
    explicit SfzPlayerInstrument(std::unique_ptr<SfzPlayer> player) : fPlayer(std::move(player)) {}

    void NoteOn(int32_t note, int32_t velocity) override { fPlayer->NoteOn(note, velocity); }
    void NoteOff(int32_t note) override { fPlayer->NoteOff(note); }
    void ControlChange(int32_t controller, int32_t value) override
    {
        fPlayer->ControlChange(controller, value);
    }
    void PitchBend(int32_t value) override { fPlayer->PitchBend(value); }
    void ChannelAftertouch(int32_t value) override { fPlayer->ChannelAftertouch(value); }
    void PolyAftertouch(int32_t key, int32_t value) override { fPlayer->PolyAftertouch(key, value); }
    void AllNotesOff() override { fPlayer->AllNotesOff(); }
    void AllSoundOff() override { fPlayer->AllSoundOff(); }
    void SetGain(float gain) override { fPlayer->SetGain(gain); }
    void Render(float* left, float* right, int32_t frames) override { fPlayer->Render(left, right, frames); }

private:
    std::unique_ptr<SfzPlayer> fPlayer;
};

} // namespace

SfzInstrumentLoader::Result SfzPlayerLoader::Load(const std::string& path, int32_t sampleRate, float gain,
                                                  const std::function<void(float)>& progress)
{
    auto player = std::make_unique<SfzPlayer>(sampleRate);
    player->SetGain(gain);
    if (progress)
    {
        // The player counts in percent, the roster in fractions.
        player->SetLoadProgress([progress](float percent) { progress(percent * 0.01f); });
    }
    Result result;
    if (!player->Load(path))
    {
        result.error = player->LastError();
        return result;
    }
    player->SetLoadProgress(nullptr);
    result.instrument = std::make_unique<SfzPlayerInstrument>(std::move(player));
    return result;
}

SfzPlayerLoader* SfzPlayerLoader::Shared()
{
    static SfzPlayerLoader loader;
    return &loader;
}
