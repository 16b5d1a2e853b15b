#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>

// A sound font of one preset (bank 0, program 0) written from the file format's description: a looped 100 Hz
// sine over every key (key 0 at its recorded pitch) that a key's own pressure and the channel's pressure
// each turn down by up to 96 dB, as the font's modulators say. The General MIDI fonts do not follow key
// pressure at all, so this is the font that tells whether it reached the synthesiser.
namespace pressure_font
{

inline void PutWord(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void PutName(std::string& out, const char* name)
{
    char field[20] = {};
    std::strncpy(field, name, sizeof field - 1);
    out.append(field, sizeof field);
}

inline std::string Chunk(const char* id, const std::string& body)
{
    std::string out(id, 4);
    PutWord(out, static_cast<uint32_t>(body.size()), 4);
    out += body;
    if (body.size() % 2 != 0) out.push_back('\0');
    return out;
}

inline std::string List(const char* type, const std::string& body)
{
    return Chunk("LIST", std::string(type, 4) + body);
}

// Modulator sources: the general controllers "polyphonic pressure" (10) and "channel pressure" (13), linear,
// unipolar, rising; destination 48, the initial attenuation, in centibels.
constexpr uint16_t kKeyPressureSource = 10;
constexpr uint16_t kChannelPressureSource = 13;
constexpr uint16_t kInitialAttenuation = 48;

inline std::string File()
{
    constexpr int32_t kRate = 48000;
    constexpr int32_t kPeriod = 480; // 100 Hz
    constexpr int32_t kLength = 10 * kPeriod;
    std::string samples;
    for (int32_t i = 0; i < kLength; ++i)
    {
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * i / kPeriod);
        PutWord(samples, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))), 2);
    }
    samples.append(2 * 46, '\0'); // the silence every sample must be followed by

    std::string phdr;
    PutName(phdr, "Pressure");
    PutWord(phdr, 0, 2); // program
    PutWord(phdr, 0, 2); // bank
    PutWord(phdr, 0, 2); // first bag
    PutWord(phdr, 0, 4);
    PutWord(phdr, 0, 4);
    PutWord(phdr, 0, 4);
    PutName(phdr, "EOP");
    PutWord(phdr, 0, 2);
    PutWord(phdr, 0, 2);
    PutWord(phdr, 1, 2);
    PutWord(phdr, 0, 4);
    PutWord(phdr, 0, 4);
    PutWord(phdr, 0, 4);

    std::string pbag; // one zone: generator 0, no modulator; then the end
    PutWord(pbag, 0, 2);
    PutWord(pbag, 0, 2);
    PutWord(pbag, 1, 2);
    PutWord(pbag, 0, 2);
    const std::string pmod(10, '\0');
    std::string pgen;
    PutWord(pgen, 41, 2); // instrument 0
    PutWord(pgen, 0, 2);
    PutWord(pgen, 0, 4);

    std::string inst;
    PutName(inst, "Sine");
    PutWord(inst, 0, 2);
    PutName(inst, "EOI");
    PutWord(inst, 1, 2);
    std::string ibag; // one zone: generators 0-1, modulators 0-1; then the end
    PutWord(ibag, 0, 2);
    PutWord(ibag, 0, 2);
    PutWord(ibag, 2, 2);
    PutWord(ibag, 2, 2);
    std::string imod;
    for (uint16_t source : {kKeyPressureSource, kChannelPressureSource})
    {
        PutWord(imod, source, 2);
        PutWord(imod, kInitialAttenuation, 2);
        PutWord(imod, 960, 2);
        PutWord(imod, 0, 2); // no amount source
        PutWord(imod, 0, 2); // linear transform
    }
    imod.append(10, '\0');
    std::string igen;
    PutWord(igen, 54, 2); // sample modes: loops continuously
    PutWord(igen, 1, 2);
    PutWord(igen, 53, 2); // sample 0, last as the format wants
    PutWord(igen, 0, 2);
    PutWord(igen, 0, 4);

    std::string shdr;
    PutName(shdr, "Sine");
    PutWord(shdr, 0, 4);
    PutWord(shdr, kLength, 4);
    PutWord(shdr, kPeriod, 4);
    PutWord(shdr, kLength - kPeriod, 4);
    PutWord(shdr, kRate, 4);
    PutWord(shdr, 0, 1); // original key 0
    PutWord(shdr, 0, 1);
    PutWord(shdr, 0, 2);
    PutWord(shdr, 1, 2); // mono
    PutName(shdr, "EOS");
    shdr.append(26, '\0');

    std::string ifil;
    PutWord(ifil, 2, 2);
    PutWord(ifil, 1, 2);
    const std::string info = Chunk("ifil", ifil) + Chunk("isng", std::string("EMU8000\0", 8)) +
                             Chunk("INAM", std::string("Pressure\0\0", 10));
    const std::string pdta = Chunk("phdr", phdr) + Chunk("pbag", pbag) + Chunk("pmod", pmod) +
                             Chunk("pgen", pgen) + Chunk("inst", inst) + Chunk("ibag", ibag) +
                             Chunk("imod", imod) + Chunk("igen", igen) + Chunk("shdr", shdr);
    const std::string body =
        std::string("sfbk") + List("INFO", info) + List("sdta", Chunk("smpl", samples)) + List("pdta", pdta);
    return Chunk("RIFF", body);
}

} // namespace pressure_font
