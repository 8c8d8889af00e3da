#pragma once
// Measures of music as a listener meets it: integrated loudness by EBU R 128 (K-weighting, 400 ms
// blocks overlapping by three quarters, the absolute gate at -70 LUFS and the relative one 10 LU
// below), sample peaks, and the share of the energy above a frequency over a stretch of time.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vexlor::testing {

// A biquad in direct form I, coefficients normalised by a0.
struct Biquad {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The two stages of the K-weighting, designed by the bilinear transform from the parameters
// behind BS.1770's 48 kHz coefficients (which they reproduce), so that any sample rate is weighed
// alike: a high shelf of +4 dB above about 1.7 kHz (the head's effect) and a high pass at about
// 38 Hz.
inline Biquad KWeightingShelf(int sampleRateHz) {
  const double gainDb = 3.999843853973347;
  const double q = 0.7071752369554196;
  const double centreHz = 1681.974450955533;
  const double k = std::tan(std::numbers::pi * centreHz / sampleRateHz);
  const double vh = std::pow(10.0, gainDb / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  Biquad f;
  f.b0 = (vh + vb * k / q + k * k) / a0;
  f.b1 = 2.0 * (k * k - vh) / a0;
  f.b2 = (vh - vb * k / q + k * k) / a0;
  f.a1 = 2.0 * (k * k - 1.0) / a0;
  f.a2 = (1.0 - k / q + k * k) / a0;
  return f;
}

inline Biquad KWeightingHighPass(int sampleRateHz) {
  const double q = 0.5003270373238773;
  const double cornerHz = 38.13547087602444;
  const double k = std::tan(std::numbers::pi * cornerHz / sampleRateHz);
  const double a0 = 1.0 + k / q + k * k;
  Biquad f;
  f.b0 = 1.0;
  f.b1 = -2.0;
  f.b2 = 1.0;
  f.a1 = 2.0 * (k * k - 1.0) / a0;
  f.a2 = (1.0 - k / q + k * k) / a0;
  return f;
}

// Integrated loudness in LUFS of interleaved stereo 16-bit frames (full scale 32768). Left and
// right weigh 1 each, so a full-scale 997 Hz sine on one channel reads -3.01 LUFS. Below the
// absolute gate, or shorter than one block: -inf.
inline double IntegratedLoudness(const std::vector<std::int16_t>& interleaved, int sampleRateHz) {
  const std::size_t frames = interleaved.size() / 2;
  const std::size_t step = static_cast<std::size_t>(sampleRateHz) / 10;  // 100 ms
  std::vector<double> stepPower;  // K-weighted energy of each 100 ms, left plus right
  Biquad shelf[2] = {KWeightingShelf(sampleRateHz), KWeightingShelf(sampleRateHz)};
  Biquad highPass[2] = {KWeightingHighPass(sampleRateHz), KWeightingHighPass(sampleRateHz)};
  double energy = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      const double y = highPass[ch](shelf[ch](interleaved[2 * i + ch] / 32768.0));
      energy += y * y;
    }
    if ((i + 1) % step == 0) {
      stepPower.push_back(energy);
      energy = 0.0;
    }
  }
  std::vector<double> blocks;  // mean square of each 400 ms block
  for (std::size_t s = 0; s + 4 <= stepPower.size(); ++s) {
    blocks.push_back((stepPower[s] + stepPower[s + 1] + stepPower[s + 2] + stepPower[s + 3]) /
                     static_cast<double>(4 * step));
  }
  const auto loudness = [](double meanSquare) { return -0.691 + 10.0 * std::log10(meanSquare); };
  const auto gatedMean = [&](double gateLufs) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const double block : blocks) {
      if (block > 0.0 && loudness(block) > gateLufs) {
        sum += block;
        ++count;
      }
    }
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
  };
  const double ungated = gatedMean(-70.0);
  if (ungated <= 0.0) return -INFINITY;
  const double gated = gatedMean(loudness(ungated) - 10.0);
  return loudness(gated);
}

inline int SamplePeak(const std::vector<std::int16_t>& interleaved) {
  int peak = 0;
  for (const std::int16_t sample : interleaved) peak = std::max(peak, std::abs(int{sample}));
  return peak;
}

// In place, radix 2; size a power of two.
inline void Fft(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> turn = std::polar(1.0, -2.0 * std::numbers::pi / length);
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w = 1.0;
      for (std::size_t k = 0; k < length / 2; ++k, w *= turn) {
        const std::complex<double> even = data[start + k];
        const std::complex<double> odd = data[start + k + length / 2] * w;
        data[start + k] = even + odd;
        data[start + k + length / 2] = even - odd;
      }
    }
  }
}

// For every windowSeconds of the frames, stepping a second at a time, the energy at and above
// cornerHz over all the energy, in dB; both channels. Spectra of 4096 frames under a Hann
// window, half overlapping, so the window's leakage lies far below the shares measured.
inline std::vector<double> HighShares(const std::vector<std::int16_t>& interleaved,
                                      int sampleRateHz, double cornerHz, int windowSeconds) {
  constexpr std::size_t kSize = 4096;
  constexpr std::size_t kHop = kSize / 2;
  const std::size_t frames = interleaved.size() / 2;
  std::vector<double> window(kSize);
  for (std::size_t i = 0; i < kSize; ++i) {
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSize);
  }
  const auto cornerBin = static_cast<std::size_t>(std::ceil(cornerHz * kSize / sampleRateHz));
  std::vector<double> highPerSecond;
  std::vector<double> allPerSecond;
  std::vector<std::complex<double>> spectrum(kSize);
  for (std::size_t first = 0; first + kSize <= frames; first += kHop) {
    const std::size_t second = (first + kSize / 2) / static_cast<std::size_t>(sampleRateHz);
    if (second >= highPerSecond.size()) {
      highPerSecond.resize(second + 1);
      allPerSecond.resize(second + 1);
    }
    for (int ch = 0; ch < 2; ++ch) {
      for (std::size_t i = 0; i < kSize; ++i) {
        spectrum[i] = window[i] * interleaved[2 * (first + i) + ch];
      }
      Fft(spectrum);
      for (std::size_t bin = 1; bin < kSize / 2; ++bin) {
        const double power = std::norm(spectrum[bin]);
        allPerSecond[second] += power;
        if (bin >= cornerBin) highPerSecond[second] += power;
      }
    }
  }
  std::vector<double> shares;
  for (std::size_t start = 0; start + windowSeconds <= highPerSecond.size(); ++start) {
    double high = 0.0;
    double all = 0.0;
    for (int s = 0; s < windowSeconds; ++s) {
      high += highPerSecond[start + s];
      all += allPerSecond[start + s];
    }
    shares.push_back(all > 0.0 && high > 0.0 ? 10.0 * std::log10(high / all) : -INFINITY);
  }
  return shares;
}

}  // namespace vexlor::testing
