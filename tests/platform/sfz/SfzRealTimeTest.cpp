// The calls the audio thread makes must not allocate: this file counts every operator new of the test
// program while a scope asks it to.
#include "platform/sfz/SfzPlayer.h"

#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

std::atomic<bool> gCounting{false};
std::atomic<int64_t> gAllocations{0};

void* CountedAllocation(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return CountedAllocation(size);
}

void* operator new[](std::size_t size)
{
    return CountedAllocation(size);
}

// The nothrow forms too: a replaced delete must free what every form of new gave out.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return CountedAllocation(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace
{

TEST(SfzPlayerRealTime, NotesControllersAndRenderingNeverAllocate)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const sfz_test::WavLoop loop{0, 4409};
    sfz_test::WriteWav(folder / "looped.wav", sfz_test::SineFrames({{440, 0.1}, {880, 0.1}}, 44100), 44100,
                       &loop);
    // An impulse response at another rate than the player's, resampled as it loads.
    sfz_test::WriteWav(folder / "room.wav", sfz_test::SineFrames({{100, 0.5}}, 44100), 44100);
    // Every kind of voice: filtered and modulated by envelopes, LFOs and controllers, switched, limited.
    WriteTextFile(
        folder / "inst.sfz",
        "<curve> curve_index=7 v000=1 v127=0 "
        // Buses: voices that send render apart first, and each bus's effects run after them, in order; the
        // bus levels scale the direct sound and the returns.
        "<effect> bus=fx1 type=fverb reverb_wet=60 reverb_dry=20 "
        "<effect> bus=fx1 type=delay delay_timel=0.2 delay_timer=0.3 delay_feedback=40 delay_dry=50 "
        "<effect> bus=fx2 type=eq eq_freq=500 eq_gain=6 <effect> bus=fx2 type=eq eq_type=hshelf eq_gain=-3 "
        "<effect> bus=fx2 type=comp comp_threshold=-12 comp_ratio=4 comp_gain=2 <effect> bus=fx2 type=gain "
        "gain=6 <effect> bus=fx2 type=limiter <effect> bus=fx2 type=width width=-50 "
        "<effect> bus=fx2 type=tdfir tdfir_impulse=room.wav tdfir_dry=50 tdfir_wet=20 "
        "<effect> bus=fx3 type=fverb reverb_size=90 reverb_predelay=40 "
        "<effect> bus=fx3 type=phaser phaser_freq=2 phaser_depth=80 phaser_feedback=30 "
        "<effect> bus=fx3 type=disto disto_depth=60 disto_tone=40 disto_dry=30 "
        "<effect> bus=fx3 type=filter filter_type=hpf_2p filter_cutoff=200 filter_resonance=3 "
        "<effect> bus=fx3 type=phaser phaser_stages=6 phaser_waveform=3 phaser_freq=3 phaser_feedback=50 "
        "<effect> bus=fx4 type=lofi bitred=50 decim=30 <effect> bus=fx4 type=gate gate_threshold=-40 "
        "<effect> bus=fx4 type=comp comp_stlink=off comp_threshold=-10 comp_ratio=3 "
        "<effect> bus=fx4 type=apan apan_freq=3 apan_depth=70 apan_phase=90 apan_waveform=0 apan_dry=20 "
        "<effect> bus=fx4 type=gate gate_stlink=on gate_threshold=-30 gate_attack=0.01 gate_release=0.05 "
        "<effect> directtomain=80 fx1tomain=70 fx2tomain=50 "
        "<group> effect1=40 effect2=30 effect3=20 effect4=10 ampeg_release=0.05 ampeg_release_oncc1=0.1 "
        "ampeg_attackcc74=0.01 "
        "xfin_locc11=0 "
        "xfin_hicc11=127 amp_random=3 <region> sample=looped.wav "
        "lokey=0 hikey=127 "
        "group=1 off_by=2 polyphony=6 note_polyphony=2 off_mode=normal cutoff=800 resonance=6 "
        "fil_type=bpf_2p fileg_depth=1200 fileg_decay=0.1 fillfo_freq=3 fillfo_depth=300 "
        "cutoff_oncc74=2400 cutoff_curvecc74=7 amplitude_oncc11=100 pan_oncc10=50 "
        "<region> sample=looped.wav key=64 group=2 seq_length=2 pitcheg_depth=700 amplfo_freq=6 "
        "amplfo_depth=3 pitchlfo_freq=5 pitchlfo_depth=40 pitch_oncc1=100 gain_oncc1=-6 "
        "fil_type=hsh fil_gain=3 cutoff=200 eq2_gain=4 locc1=0 hicc1=100 cutoff2=900 cutoff2_oncc1=600 "
        "pitchlfo_freqcc1=3 trigger=legato "
        "<group> group=3 polyphony=2 sw_lokey=20 sw_hikey=22 sw_default=20 off_mode=time off_time=0.01 "
        "<region> sample=looped.wav lokey=30 hikey=90 sw_last=21 sw_up=35 fil_type=lpf_1p cutoff=3000 "
        "<region> sample=looped.wav lokey=30 hikey=90 sw_last=20 sw_previous=43 "
        "<region> sample=looped.wav trigger=release hirand=0.5 "
        "<region> sample=looped.wav on_locc64=64 on_hicc64=127 polyphony=2 "
        // The numbered modulators, moving each other too, aftertouch and bend as sources, smoothing and
        // steps, the equaliser moved.
        "<group> bend_smooth=20 volume_oncc1=-6 volume_smoothcc1=30 cutoff_chanaft=600 cutoff=2000 "
        "<region> sample=looped.wav lokey=40 hikey=60 eg01_ampeg=1 eg01_time1=0.01 eg01_level1=1 "
        "eg01_time2_oncc1=0.1 eg01_level2=0.5 eg01_sustain=2 eg01_time3=0.05 eg02_pitch_oncc129=100 "
        "eg02_level1=1 lfo01_freq=6 lfo01_wave=12 lfo01_pan=40 lfo01_delay_oncc1=0.1 lfo02_freq=2 "
        "lfo02_cutoff_oncc130=1200 lfo02_volume=2 pitch_oncc128=100 amplitude_oncc129=100 "
        "lfo02_volume_oncc1=3 lfo02_volume_smoothcc1=50 lfo02_freq_oncc1=2 lfo02_freq_smoothcc1=80 "
        "eq1_gaincc1=6 eq3_freqcc74=1000 eg02_eq2gain=-6 lfo01_eq3bw=0.5 eg02_freq_lfo2=3 "
        "lfo02_depth_lfo1=50 eg02_depthadd_lfo1=20 pitch_stepcc1=50 bend_step=100 lfo02_volume_stepcc1=1 "
        "lfo02_step1=50 lfo02_step2_oncc1=40");
    SfzPlayer player(48000, 8);
    ASSERT_TRUE(player.Load(folder / "inst.sfz")) << player.LastError();
    ASSERT_TRUE(player.Warnings().empty()) << player.Warnings().front(); // the effects' plug-ins among them
    float left[4096];
    float right[4096];

    gAllocations = 0;
    gCounting = true;
    for (int round = 0; round < 4; ++round)
    {
        player.ControlChange(64, 127);
        for (int32_t key = 40; key < 80; key += 3) // more notes than voices: some are stolen
        {
            player.NoteOn(key, 30 + key);
            player.Render(left, right, 64);
        }
        player.PitchBend(3000 + round * 2000);
        player.ChannelAftertouch(40 + 20 * round);
        player.PolyAftertouch(46, 90 - 10 * round);
        player.NoteOn(21 - round % 2, 90); // a key switch
        player.ControlChange(1, 20 + 30 * round);
        player.ControlChange(74, 127 - 40 * round);
        player.ControlChange(11, 100);
        player.ControlChange(7, 90);
        player.ControlChange(10, 30);
        for (int32_t key = 40; key < 80; key += 3)
            player.NoteOff(key);
        player.ControlChange(64, 0);
        player.Render(left, right, 4096);
        player.Render(left, right, 1);
        player.NoteOn(64, 100);
        player.ControlChange(123, 0);
        player.Render(left, right, 333);
        player.ControlChange(121, 0);
        player.ControlChange(120, 0);
        player.SetGain(0.8f);
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}

} // namespace
