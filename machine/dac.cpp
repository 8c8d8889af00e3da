/*
 * Models the VGA colour registers behind their I/O ports and derives the screen's 16 colours from
 * them. Reading and writing have separate indexes and step counters, so three data accesses handle
 * the red, green and blue of one entry and then move on to the next. Port accesses also go to a
 * log while one is set.
 */
#include "machine/dac.h"

namespace vexlor {
namespace {

DacModel dac;
std::vector<PortAccess>* accessLog = nullptr;

void Record(std::uint16_t port, std::uint8_t value, bool isWrite) {
  if (accessLog != nullptr) accessLog->push_back(PortAccess{port, value, isWrite});
}

std::uint8_t Component(const DacColour& colour, int step) {
  return step == 0 ? colour.red : step == 1 ? colour.green : colour.blue;
}

}  // namespace

const DacModel& Dac() { return dac; }

// The 64 colours of the text modes. Bits 0-2 of the entry give blue, green and red at two thirds
// of full intensity (42), bits 3-5 add one third (21) to blue, green and red.
DacColour StandardTextColour(int entry) {
  // Entry 20 is binary 010100: bit 2 gives red 42, bit 4 gives green 21, and blue stays 0.
  const auto level = [entry](int highBit, int lowBit) {
    return static_cast<std::uint8_t>(((entry >> highBit) & 1) * 42 + ((entry >> lowBit) & 1) * 21);
  };
  return DacColour{level(2, 5), level(1, 4), level(0, 3)};
}

DacModel StandardDac() {
  DacModel model{};
  for (int entry = 0; entry < 64; ++entry) model.entries[entry] = StandardTextColour(entry);
  return model;
}

void ResetDac() { dac = StandardDac(); }

void PortOut(std::uint16_t port, std::uint8_t value) {
  Record(port, value, true);
  switch (port) {
    case kPortDacReadIndex:
      dac.readIndex = value;
      dac.readStep = 0;
      dac.lastIndexWasRead = true;
      break;
    case kPortDacWriteIndex:
      dac.writeIndex = value;
      dac.writeStep = 0;
      dac.lastIndexWasRead = false;
      break;
    case kPortDacData:
      dac.pendingWrite[dac.writeStep] = value & 0x3F;
      // The entry changes only with the third byte, so a half-sent colour never shows. After index
      // 5, six data bytes fill entries 5 and 6; setting the index again drops an unfinished
      // triple.
      if (++dac.writeStep == 3) {
        dac.entries[dac.writeIndex] =
            DacColour{dac.pendingWrite[0], dac.pendingWrite[1], dac.pendingWrite[2]};
        dac.writeStep = 0;
        ++dac.writeIndex;
      }
      break;
    default:
      break;
  }
}

std::uint8_t PortIn(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  switch (port) {
    case kPortDacReadIndex:
      value = dac.lastIndexWasRead ? 3 : 0;
      break;
    case kPortDacWriteIndex:
      value = dac.writeIndex;
      break;
    case kPortDacData:
      value = Component(dac.entries[dac.readIndex], dac.readStep);
      if (++dac.readStep == 3) {
        dac.readStep = 0;
        ++dac.readIndex;
      }
      break;
    default:
      break;
  }
  Record(port, value, false);
  return value;
}

// The pointer is kept, so the log must outlive the recording; null switches recording off.
void RecordPortAccesses(std::vector<PortAccess>* log) { accessLog = log; }

ScreenPalette ScreenColours(const DacModel& model) {
  ScreenPalette palette{};
  for (int colour = 0; colour < 16; ++colour) {
    const DacColour& entry = model.entries[static_cast<std::size_t>(PaletteRegister(colour))];
    palette[static_cast<std::size_t>(colour)] =
        Rgb{ExpandSixBits(entry.red), ExpandSixBits(entry.green), ExpandSixBits(entry.blue)};
  }
  return palette;
}

}  // namespace vexlor
