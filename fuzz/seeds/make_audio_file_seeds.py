#!/usr/bin/python3
"""Seeds of audio_file_fuzz: small WAV and AIFF files (8-, 16- and 24-bit, mono, stereo and six channels,
float WAV, a "LIST" chunk before "fmt ", an odd-sized chunk with its pad byte) and a WAV whose "data" size runs
past the file. The first byte of each seed picks the extension the fuzz target hands the decoder."""
import math
import os
import struct

WAV, AIFF, FLAC, MP3, OGG = 0, 1, 2, 3, 4


def tone(frames, channels, bits):
    scale = (1 << (bits - 1)) - 1
    out = []
    for i in range(frames):
        for c in range(channels):
            out.append(int(scale * 0.5 * math.sin(2 * math.pi * 440 * i / 8000 + c)))
    return out


def pcm_le(values, bits):
    if bits == 8:
        return bytes((v + 128) & 0xFF for v in values)
    if bits == 16:
        return struct.pack("<%dh" % len(values), *values)
    return b"".join(struct.pack("<i", v)[:3] for v in values)


def riff_chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def wav(channels, bits, frames=64, rate=8000, extra=b"", float_data=False, data_size=None):
    if float_data:
        values = [0.5 * math.sin(i / 5) for i in range(frames * channels)]
        data = struct.pack("<%df" % len(values), *values)
        fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    else:
        data = pcm_le(tone(frames, channels, bits), bits)
        block = channels * bits // 8
        fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    data_chunk = riff_chunk(b"data", data)
    if data_size is not None:
        data_chunk = b"data" + struct.pack("<I", data_size) + data
    body = b"WAVE" + extra + riff_chunk(b"fmt ", fmt) + data_chunk
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended80(value):
    exponent = 16383 + 31
    mantissa = int(value)
    while mantissa < (1 << 31):
        mantissa <<= 1
        exponent -= 1
    return struct.pack(">HQ", exponent, mantissa << 32)


def aiff(channels, bits, frames=64, rate=8000):
    values = tone(frames, channels, bits)
    if bits == 16:
        data = struct.pack(">%dh" % len(values), *values)
    else:
        data = bytes(v & 0xFF for v in values)
    comm = struct.pack(">hIh", channels, frames, bits) + extended80(rate)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


SEEDS = {
    "wav16_mono": bytes([WAV]) + wav(1, 16),
    "wav8_stereo": bytes([WAV]) + wav(2, 8),
    "wav24_six_channels": bytes([WAV]) + wav(6, 24, frames=16),
    "wav_float": bytes([WAV]) + wav(2, 32, float_data=True),
    "wav_list_first_odd_chunk": bytes([WAV]) + wav(1, 16, extra=riff_chunk(b"LIST", b"INFOabc")),
    "wav_data_past_end": bytes([WAV]) + wav(1, 16, data_size=0x7FFFFFF0),
    "wav_named_mp3": bytes([MP3]) + wav(1, 16),
    "aiff16_stereo": bytes([AIFF]) + aiff(2, 16),
    "aiff8_mono_named_ogg": bytes([OGG]) + aiff(1, 8),
    "aiff_named_flac": bytes([FLAC]) + aiff(1, 16),
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "audio_file_fuzz")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
