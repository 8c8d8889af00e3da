#pragma once
// Text files with the line rules of the console's operating system.
//
// A line ends at a CR byte; an LF directly after that CR belongs to the line end, while an LF
// anywhere else is an ordinary character. A 0x1A byte ends the file wherever it stands, also
// inside a line, which is then cut before it. A line longer than 255 characters is cut to its
// first 255 and the rest of it is skipped. A last line without CR is still a line. The file is at
// its end at the physical end and when the next byte is 0x1A; reading there yields an empty line.
// Lines are written as their characters followed by CR LF.
//
// Every operation is checked at once: a failure ends the program with a run-time error report
// (RunError). Error numbers: 2 file not found, 3 path not found, 4 no file handle free, 5 access
// denied (also a directory, and a symbolic link where a file is created), 100 disk read error,
// 101 fewer bytes written than asked or another write failure.

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/run_error.h"
#include "machine/short_text.h"

namespace vexlor {

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();  // releases the handle without the checks of Close (only on the way out)

  // tag: how a failure report names this file.
  void OpenRead(ShortText name, FileTag tag = FileTag::kOther);
  // Creates the file, or empties an existing one, for writing. A symbolic link of that name is
  // refused as access denied, so a planted link cannot make us overwrite the file it names.
  void Create(ShortText name, FileTag tag = FileTag::kOther);
  void ReadLine(ShortText& line);
  void SkipLine();
  [[nodiscard]] bool AtEnd();
  // Back to the start of a file open for reading.
  void Rewind();
  void WriteLine(ShortText text);
  // Makes every written line readable through another opening of the same file.
  void Flush();
  void Close();

 private:
  static constexpr std::size_t kBufferBytes = 4096;
  // Next byte of a file open for reading, or -1 at the physical end.
  int PeekByte(Operation operation);
  [[noreturn]] void Fail(int systemError, Operation operation) const;
  // Lets go of a handle left open by a run that ended early, without the checks of Close.
  void Release();
  // Writes out the waiting bytes; a failure is reported as the operation that needed the room.
  void WriteOut(Operation operation);

  int handle_ = -1;
  bool writing_ = false;
  FileTag tag_ = FileTag::kOther;
  std::array<std::uint8_t, kBufferBytes> buffer_{};
  std::size_t bufferStart_ = 0;  // reading: next byte; writing: unused
  std::size_t bufferEnd_ = 0;    // reading: bytes held; writing: bytes waiting
};

// Erases the named file.
void EraseFile(ShortText name, FileTag tag = FileTag::kOther);

// The error number that a failed operation reports for the system's error code.
[[nodiscard]] int ErrorNumberFor(int systemError, Operation operation);

}  // namespace vexlor
