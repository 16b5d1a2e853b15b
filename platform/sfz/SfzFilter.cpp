#include "platform/sfz/SfzFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void SfzFilter::Set(SfzFilterType type, double cutoff, double resonance, double rate, double gain)
{
    const double frequency = std::clamp(cutoff, 10.0, 0.45 * rate);
    const double w0 = 2.0 * std::numbers::pi * frequency / rate;
    if (type == SfzFilterType::LowPass1Pole || type == SfzFilterType::HighPass1Pole)
    {
        // The pole that puts the analogue section's time constant at this rate.
        const double pole = std::exp(-w0);
        fA1 = -pole;
        fA2 = 0;
        fB2 = 0;
        if (type == SfzFilterType::LowPass1Pole)
        {
            fB0 = 1.0 - pole;
            fB1 = 0;
        }
        else
        {
            fB0 = 0.5 * (1.0 + pole);
            fB1 = -fB0;
        }
        return;
    }
    const double q = std::pow(10.0, resonance / 20.0);
    const double cosine = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    if (type == SfzFilterType::Peaking || type == SfzFilterType::LowShelf || type == SfzFilterType::HighShelf)
    {
        SetGainFilter(type, cosine,
                      type == SfzFilterType::Peaking ? alpha : std::sin(w0) / std::numbers::sqrt2, gain);
        return;
    }
    const double a0 = 1.0 + alpha;
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    switch (type)
    {
    case SfzFilterType::LowPass2Pole:
        b0 = b2 = 0.5 * (1.0 - cosine);
        b1 = 1.0 - cosine;
        break;
    case SfzFilterType::HighPass2Pole:
        b0 = b2 = 0.5 * (1.0 + cosine);
        b1 = -(1.0 + cosine);
        break;
    case SfzFilterType::BandPass2Pole: // a peak of 0 dB at the cutoff
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        break;
    case SfzFilterType::BandReject2Pole:
        b0 = b2 = 1.0;
        b1 = -2.0 * cosine;
        break;
    case SfzFilterType::None:
    case SfzFilterType::LowPass1Pole:
    case SfzFilterType::HighPass1Pole:
    case SfzFilterType::Peaking:
    case SfzFilterType::LowShelf:
    case SfzFilterType::HighShelf:
        fB0 = 1;
        fB1 = fB2 = fA1 = fA2 = 0;
        return;
    }
    fB0 = b0 / a0;
    fB1 = b1 / a0;
    fB2 = b2 / a0;
    fA1 = -2.0 * cosine / a0;
    fA2 = (1.0 - alpha) / a0;
}

void SfzFilter::SetBand(double frequency, double bandwidth, double gain, double rate)
{
    const double w0 = 2.0 * std::numbers::pi * std::clamp(frequency, 10.0, 0.45 * rate) / rate;
    const double alpha = std::sin(w0) * std::sinh(std::numbers::ln2 / 2.0 * bandwidth * w0 / std::sin(w0));
    SetGainFilter(SfzFilterType::Peaking, std::cos(w0), alpha, gain);
}

void SfzFilter::SetGainFilter(SfzFilterType type, double cosine, double alpha, double gain)
{
    const double a = std::pow(10.0, gain / 40.0);
    double b0 = 1;
    double b1 = 0;
    double b2 = 0;
    double a0 = 1;
    double a1 = 0;
    double a2 = 0;
    if (type == SfzFilterType::Peaking)
    {
        b0 = 1.0 + alpha * a;
        b1 = a1 = -2.0 * cosine;
        b2 = 1.0 - alpha * a;
        a0 = 1.0 + alpha / a;
        a2 = 1.0 - alpha / a;
    }
    else
    {
        // The shelves of slope 1; the high shelf is the low one with the sign of the cosine turned.
        const double c = type == SfzFilterType::LowShelf ? cosine : -cosine;
        const double sign = type == SfzFilterType::LowShelf ? 1.0 : -1.0;
        const double root = 2.0 * std::sqrt(a) * alpha;
        b0 = a * ((a + 1) - (a - 1) * c + root);
        b1 = sign * 2.0 * a * ((a - 1) - (a + 1) * c);
        b2 = a * ((a + 1) - (a - 1) * c - root);
        a0 = (a + 1) + (a - 1) * c + root;
        a1 = sign * -2.0 * ((a - 1) + (a + 1) * c);
        a2 = (a + 1) + (a - 1) * c - root;
    }
    fB0 = b0 / a0;
    fB1 = b1 / a0;
    fB2 = b2 / a0;
    fA1 = a1 / a0;
    fA2 = a2 / a0;
}

void SfzFilter::Clear()
{
    fLeft = State{};
    fRight = State{};
}
