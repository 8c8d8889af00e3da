#pragma once
// Ending the program: the normal end, a fatal I/O error and Ctrl-Break all leave through a
// ProgramExit, so every front end (and every test) sees one way out with its status and report.

#include <cstdint>
#include <string>
#include <utility>

namespace vexlor {

struct ProgramExit {
  ProgramExit() = default;
  ProgramExit(int exitStatus, std::string errorReport, std::string errorNote = {})
      : status(exitStatus), report(std::move(errorReport)), note(std::move(errorNote)) {}

  int status = 0;
  // The run-time error report, CR LF included; empty for a Ctrl-Break.
  std::string report;
  // A line for standard error, without its line end, once the screen is given back: what the
  // report alone cannot tell the user. Usually empty.
  std::string note;
};

// Error numbers of the file operations.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorDiskRead = 100;
inline constexpr int kErrorDiskWrite = 101;
inline constexpr int kExitBreak = 255;

// Where a failure happened: the file it concerns and the operation that failed. Both are written
// into the report as its two hexadecimal groups. The program names its own files' tags
// (FileTag{1}, ...); the machine knows only the console and "any other file".
enum class FileTag : std::uint16_t { kOther = 0x0000, kConsole = 0x0003 };
enum class Operation : std::uint16_t {
  kOpenRead = 0x0001,
  kCreate = 0x0002,
  kReadLine = 0x0003,
  kSkipLine = 0x0004,
  kEndTest = 0x0005,
  kRewind = 0x0006,
  kWriteLine = 0x0007,
  kFlush = 0x0008,
  kClose = 0x0009,
  kErase = 0x000A,
  kConsoleWrite = 0x000B,
};

// "Runtime error 002 at 0001:0001." followed by CR LF.
std::string RunErrorReport(int errorNumber, FileTag file, Operation operation);

// Ends the program with the report and the error number as exit status, and the note, if any,
// for standard error.
[[noreturn]] void RunError(int errorNumber, FileTag file, Operation operation,
                           std::string note = {});

}  // namespace vexlor
