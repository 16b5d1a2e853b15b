#!/usr/bin/python3
"""Seeds of sfz_file_fuzz: instrument texts that name the target's own "tone.wav" (written beside the input),
one for each part of the format: headers and their inheritance, #define and #include, note names, every
opcode this player knows, loop modes, release and round-robin regions, choke groups, and files it refuses."""
import os

SEEDS = {
    "headers": """<control> default_path=./
<global> volume=-3 ampeg_release=0.2
<master> transpose=1
<group> lokey=c3 hikey=b4 pitch_keycenter=a4
<region> sample=tone.wav lovel=1 hivel=64 amplitude=50
<region> sample=tone.wav lovel=65 hivel=127 pan=-40
""",
    "define_and_comments": """// comment
#define $KEY 69
#define $NAME tone
/* block
   comment */
<region> sample=$NAME.wav key=$KEY tune=-12 bend_up=1200 bend_down=-1200
""",
    "loop_modes": """<group> sample=tone.wav ampeg_attack=0.01 ampeg_decay=0.02 ampeg_sustain=40
<region> key=60 loop_mode=no_loop
<region> key=61 loop_mode=one_shot
<region> key=62 loop_mode=loop_continuous loop_start=10 loop_end=900
<region> key=63 loop_mode=loop_sustain
<region> key=64 loop_mode=loop_continuous loop_start=900 loop_end=10
<region> key=65 offset=1000 ampeg_delay=0.01 ampeg_hold=0.01
<region> key=67 amp_random=24 pitch_random=9600 fil_random=9600 cutoff=50 delay_random=0.01 offset_random=4000000000
<region> key=66 xfin_lovel=127 xfin_hivel=0 xfout_lokey=0 xfout_hikey=0 xfin_locc1=90 xfin_hicc1=10 xf_cccurve=gain
<region> key=68 ampeg_attack_oncc1=100 ampeg_releasecc1=-100 fileg_decay_oncc74=5 pitcheg_sustaincc2=-100
<region> key=66 offset=100 end=50 delay=0.01
<region> key=67 end=600 loop_mode=loop_continuous loop_start=10 loop_end=900
""",
    "triggers_and_choke": """<group> sample=tone.wav lokey=0 hikey=127
<region> trigger=release amp_veltrack=-50
<region> seq_length=3 seq_position=2 group=1 off_by=2
<region> lorand=0.25 hirand=0.75 group=2 off_by=1
<region> sample=*silence
""",
    "self_include": """<region> sample=tone.wav
#include "Input.sfz"
""",
    "missing_include": """#include "parts/gone.sfz"
<region> sample=tone.wav
""",
    "hostile_numbers": """<region> sample=tone.wav pitch_keytrack=1200 transpose=127 tune=9600 volume=48
<region> sample=tone.wav ampeg_release=1e300
""",
    "not_sfz": "Hello, this is a plain letter.\nkey=value\n",
    "unknown_parts": """<effect> type=reverb
<curve> v000=0 v127=1
<region> sample=tone.wav cutoff2=400 eq1_freq=300 fil_type=pkf_2p set_hdcc300=1 key=60
""",
    "filters_and_modulation": """<control> set_cc1=64 set_cc74=127
<curve> curve_index=9 v000=1 v064=0.2 v127=0
<global> sample=tone.wav amplfo_freq=5 amplfo_depth=3 amplfo_delay=0.01 amplfo_fade=0.02
<group> fil_type=lpf_2p cutoff=800 resonance=12 fil_keytrack=100 fil_keycenter=c4 fil_veltrack=1200
<region> lokey=0 hikey=63 fileg_attack=0.01 fileg_decay=0.02 fileg_sustain=30 fileg_depth=2400
 fillfo_freq=7 fillfo_depth=600 cutoff_oncc74=-1200 cutoff_curvecc74=9
<region> lokey=64 hikey=127 fil_type=hpf_1p pitcheg_attack=0.01 pitcheg_depth=-1200 pitchlfo_freq=6
 pitchlfo_depth=50 pitch_oncc1=200 amplitude_oncc11=100 volume_oncc7=-6 pan_oncc10=100 pan_curvecc10=1
<region> key=60 fil_type=bpf_2p cutoff=90000 resonance=40 gain_oncc1=48 tune_oncc2=12000
<region> key=69 fil_type=brf_2p cutoff=0 locc1=10 hicc1=90
<region> key=71 fil_type=lsh cutoff=20000 fil_gain=24 eq1_gain=24 eq1_bw=0.001 eq2_freq=0 eq2_vel2gain=-96 eq3_vel2freq=-30000 eq3_gain=3
<region> key=72 fil_type=hsh fil_gain=-96 cutoff=10 <region> key=73 fil_type=pkf_2p resonance=40 fil_gain=24 cutoff=300
<region> key=75 cutoff2=30 fil2_type=bpf_2p resonance2=40 fil2_keytrack=1200 fil2_veltrack=-9600 fil2_gain=24 cutoff2_oncc1=12000 cutoff2_curvecc1=3
<region> key=74 pitchlfo_freqcc1=-100 pitchlfo_depth=1200 amplfo_freq_oncc74=100 amplfo_depth=48 fillfo_freqcc1=100 fillfo_depth=1200
<region> key=70 amp_velcurve_1=0.3 amp_velcurve_90=0.8 pitchlfo_freq=5 pitchlfo_depthcc1=12000
 amplfo_freq=9 amplfo_depth_oncc1=48 fillfo_freq=2 fillfo_depthcc74=-12000
""",
    "switches_and_polyphony": """<group> sample=tone.wav sw_lokey=c1 sw_hikey=d1 sw_default=c#1 lokey=36 hikey=96
<region> sw_last=c1 polyphony=2 off_mode=normal
<region> sw_last=c#1 note_polyphony=1 off_mode=time off_time=0.01
<group> sample=tone.wav group=3 off_by=3 polyphony=1 key=69
<region> sw_down=f#1 sw_up=g1 sw_previous=60
<region> on_locc64=64 on_hicc64=127 on_locc1=0 on_hicc1=0 polyphony=1
<region> key=70 trigger=first ampeg_vel2attack=-100 ampeg_vel2sustain=100 amp_keytrack=-96
<region> key=70 trigger=legato pitcheg_vel2depth=-12000 fileg_vel2depth=12000 cutoff=100 fileg_vel2hold=5
""",
    "effect_buses": """<effect> bus=fx1 type=fverb reverb_predelay=25 reverb_size=70
<effect> bus=fx1 type=eq eq_freq=500 eq_bw=2 eq_gain=-6 eq_type=lshelf
<effect> bus=fx2 type=delay delay_timel=0.2 delay_timer=0.05 delay_feedback=60 delay_dry=30
<effect> bus=fx3 type=comp comp_attack=0.001 comp_release=2 comp_threshold=-40 comp_ratio=50 comp_gain=-20
<effect> bus=fx3 type=limiter
<effect> bus=fx3 type=tdfir tdfir_impulse=tone.wav tdfir_dry=50
<effect> bus=fx4 type=gain gain=24
<effect> bus=fx4 type=width width=-100
<effect> bus=fx4 type=phaser phaser_stages=12 phaser_waveform=7 phaser_feedback=100 phaser_freq=100
<effect> bus=fx4 type=gate gate_stlink=on gate_threshold=0 gate_attack=0 gate_release=0
<effect> directtomain=30 fx1tomain=0 fx4tomain=100 fx2tomix=50
<region> sample=tone.wav effect1=100 effect2=50 effect3=100 effect4=25
""",
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sfz_file_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, text in SEEDS.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
