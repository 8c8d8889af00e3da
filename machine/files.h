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
// Only regular files are read or written: a folder, a FIFO, a device or a socket is refused
// (access denied) without waiting on it. A file is written only where nothing else can be hit
// through it: never through a symbolic or a hard link, never a file that is open for reading
// here, never an existing file without any write permission bit (read-only for everybody, the
// superuser included). The first file created under a name is held, locked, until it is erased
// or the machine is powered on again; a file that another program holds that way is refused, and
// a file that is held here is read back only as that same file, never through a link. Like a
// PC's, the file table has room for a few files: 16 open for reading at once and 4 held; one more
// is refused as no file handle free.
//
// Every operation is checked at once: a failure ends the program with a run-time error report
// (RunError). Error numbers: 2 file not found, 3 path not found, 4 no file handle free, 5 access
// denied (also each refusal above), 100 disk read error, 101 fewer bytes written than asked or
// another write failure. A Ctrl-Break is noticed whenever more of a file is read (CheckBreak).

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
  // Creates the file, or empties an existing one, for writing; refused as access denied where
  // the rules above forbid the write, with nothing emptied or created.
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
  // Hands the handle over for closing; the file no longer counts among those open here.
  int TakeHandle();
  // Takes over a handle just opened, for reading or for writing.
  void Adopt(int handle, bool writing, std::uint64_t device, std::uint64_t inode);
  // Writes out the waiting bytes; a failure is reported as the operation that needed the room.
  void WriteOut(Operation operation);

  int handle_ = -1;
  bool writing_ = false;
  FileTag tag_ = FileTag::kOther;
  std::uint64_t device_ = 0;  // the open file, while open for reading
  std::uint64_t inode_ = 0;
  std::array<std::uint8_t, kBufferBytes> buffer_{};
  std::size_t bufferStart_ = 0;  // reading: next byte; writing: unused
  std::size_t bufferEnd_ = 0;    // reading: bytes held; writing: bytes waiting
};

// Erases the named file, and lets go of it if it was held.
void EraseFile(ShortText name, FileTag tag = FileTag::kOther);

// Lets go of every file held, as at power-on.
void ReleaseHeldFiles();

// The error number that a failed operation reports for the system's error code.
[[nodiscard]] int ErrorNumberFor(int systemError, Operation operation);

}  // namespace vexlor
