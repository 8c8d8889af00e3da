#include "machine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vexlor {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kEndOfFileMark = 0x1A;
constexpr std::size_t kLongestLine = 255;

bool IsWriteOperation(Operation operation) {
  return operation == Operation::kCreate || operation == Operation::kWriteLine ||
         operation == Operation::kFlush || operation == Operation::kClose;
}

std::string PathOf(ShortText name) { return std::string(name.View()); }

}  // namespace

int ErrorNumberFor(int systemError, Operation operation) {
  switch (systemError) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
    case EBUSY:
      return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskWrite;
    default:
      return IsWriteOperation(operation) ? kErrorDiskWrite : kErrorDiskRead;
  }
}

TextFile::~TextFile() { Release(); }

void TextFile::Release() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
}

void TextFile::Fail(int systemError, Operation operation) const {
  RunError(ErrorNumberFor(systemError, operation), tag_, operation);
}

void TextFile::OpenRead(ShortText name, FileTag tag) {
  tag_ = tag;
  const std::string path = PathOf(name);
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) Fail(errno, Operation::kOpenRead);
  struct stat status {};
  if (::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(handle);
    Fail(error, Operation::kOpenRead);
  }
  Release();
  handle_ = handle;
  writing_ = false;
  bufferStart_ = bufferEnd_ = 0;
}

void TextFile::Create(ShortText name, FileTag tag) {
  tag_ = tag;
  const std::string path = PathOf(name);
  const int handle =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (handle < 0) Fail(errno, Operation::kCreate);
  Release();
  handle_ = handle;
  writing_ = true;
  bufferStart_ = bufferEnd_ = 0;
}

int TextFile::PeekByte(Operation operation) {
  if (bufferStart_ == bufferEnd_) {
    ssize_t got = 0;
    do {
      got = ::read(handle_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) Fail(errno, operation);
    bufferStart_ = 0;
    bufferEnd_ = static_cast<std::size_t>(got);
    if (got == 0) return -1;
  }
  return buffer_[bufferStart_];
}

bool TextFile::AtEnd() {
  const int next = PeekByte(Operation::kEndTest);
  return next < 0 || next == kEndOfFileMark;
}

void TextFile::ReadLine(ShortText& line) {
  line.Clear();
  for (;;) {
    const int next = PeekByte(Operation::kReadLine);
    if (next < 0 || next == kEndOfFileMark) return;
    ++bufferStart_;
    if (next == kCarriageReturn) {
      if (PeekByte(Operation::kReadLine) == kLineFeed) ++bufferStart_;
      return;
    }
    if (line.Length() < kLongestLine) line.Append(static_cast<char>(next));
  }
}

void TextFile::SkipLine() {
  for (;;) {
    const int next = PeekByte(Operation::kSkipLine);
    if (next < 0 || next == kEndOfFileMark) return;
    ++bufferStart_;
    if (next == kCarriageReturn) {
      if (PeekByte(Operation::kSkipLine) == kLineFeed) ++bufferStart_;
      return;
    }
  }
}

void TextFile::Rewind() {
  if (::lseek(handle_, 0, SEEK_SET) < 0) Fail(errno, Operation::kRewind);
  bufferStart_ = bufferEnd_ = 0;
}

void TextFile::WriteLine(ShortText text) {
  const auto put = [this](std::uint8_t byte) {
    if (bufferEnd_ == buffer_.size()) WriteOut(Operation::kWriteLine);
    buffer_[bufferEnd_++] = byte;
  };
  for (const char character : text.View()) put(static_cast<std::uint8_t>(character));
  put(kCarriageReturn);
  put(kLineFeed);
}

void TextFile::Flush() { WriteOut(Operation::kFlush); }

void TextFile::WriteOut(Operation operation) {
  std::size_t written = 0;
  while (written < bufferEnd_) {
    const ssize_t done = ::write(handle_, buffer_.data() + written, bufferEnd_ - written);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) Fail(errno, operation);
    if (done == 0) Fail(ENOSPC, operation);
    written += static_cast<std::size_t>(done);
  }
  bufferEnd_ = 0;
}

void TextFile::Close() {
  if (writing_) WriteOut(Operation::kClose);
  const int handle = handle_;
  handle_ = -1;
  if (::close(handle) != 0 && errno != EINTR) Fail(errno, Operation::kClose);
}

void EraseFile(ShortText name, FileTag tag) {
  const std::string path = PathOf(name);
  if (::unlink(path.c_str()) != 0) {
    RunError(ErrorNumberFor(errno, Operation::kErase), tag, Operation::kErase);
  }
}

}  // namespace vexlor
