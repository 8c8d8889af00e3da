#include "machine/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "machine/console.h"

namespace vexlor {
namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kEndOfFileMark = 0x1A;
constexpr std::size_t kLongestLine = 255;
// No open waits (on a FIFO without a writer, a device), none follows a symbolic link when
// writing, and no terminal becomes the controlling one. O_NONBLOCK changes nothing for the
// regular files that are read and written after the open.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kWriteFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const struct stat& status) {
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

// A file created here, held open with an exclusive lock from its creation to its erasure: a
// second reader in the same folder finds it locked and keeps off it.
struct HeldFile {
  ShortText name;
  int handle = -1;
  FileIdentity identity{};
};

// The machine's file table: the files open for reading (once for every opening) and the files
// held. It has fixed places, like the rest of the machine, and nothing to destroy, so a file that
// is still open when the program ends can be let go of at exit in whatever order things end.
constexpr std::size_t kReadingPlaces = 16;
constexpr std::size_t kHeldPlaces = 4;
struct FileTable {
  std::array<FileIdentity, kReadingPlaces> reading{};
  std::size_t readingCount = 0;
  std::array<HeldFile, kHeldPlaces> held{};
  std::size_t heldCount = 0;
};
FileTable fileTable;

bool OpenForReading(FileIdentity identity) {
  const auto end = fileTable.reading.begin() + fileTable.readingCount;
  return std::find(fileTable.reading.begin(), end, identity) != end;
}

void ForgetReading(FileIdentity identity) {
  const auto end = fileTable.reading.begin() + fileTable.readingCount;
  const auto entry = std::find(fileTable.reading.begin(), end, identity);
  if (entry == end) return;
  *entry = fileTable.reading[--fileTable.readingCount];
}

HeldFile* HeldFileNamed(ShortText name) {
  const auto end = fileTable.held.begin() + fileTable.heldCount;
  const auto held = std::find_if(fileTable.held.begin(), end,
                                 [name](const HeldFile& file) { return file.name == name; });
  return held == end ? nullptr : &*held;
}

void LetGo(ShortText name) {
  HeldFile* held = HeldFileNamed(name);
  if (held == nullptr) return;
  ::close(held->handle);
  *held = fileTable.held[--fileTable.heldCount];
}

// Whether an open file may be emptied and written: a regular file with no second name, that
// nothing here reads (the issue file, say, reached through a link), and, unless it is our own,
// with some write permission bit.
bool MayWrite(const struct stat& status, bool ours) {
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1) return false;
  if (OpenForReading(IdentityOf(status))) return false;
  return ours || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The system error that refuses reading an open file, or 0: only a regular file is read, and a
// held one only as the file written (anything else was put in its place since).
int ReadRefusal(const struct stat& status, const HeldFile* held) {
  if (S_ISDIR(status.st_mode)) return EISDIR;
  const bool replaced =
      held != nullptr && (status.st_nlink != 1 || !(IdentityOf(status) == held->identity));
  return S_ISREG(status.st_mode) && !replaced ? 0 : EACCES;
}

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
    case ENXIO:  // a FIFO without a reader, a socket, a device without its driver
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
  if (handle_ < 0) return;
  ::close(TakeHandle());
}

int TextFile::TakeHandle() {
  if (!writing_) ForgetReading(FileIdentity{device_, inode_});
  const int handle = handle_;
  handle_ = -1;
  return handle;
}

void TextFile::Adopt(int handle, bool writing, std::uint64_t device, std::uint64_t inode) {
  Release();
  handle_ = handle;
  writing_ = writing;
  device_ = device;
  inode_ = inode;
  if (!writing) fileTable.reading[fileTable.readingCount++] = FileIdentity{device, inode};
  bufferStart_ = bufferEnd_ = 0;
}

void TextFile::Fail(int systemError, Operation operation) const {
  RunError(ErrorNumberFor(systemError, operation), tag_, operation);
}

void TextFile::OpenRead(ShortText name, FileTag tag) {
  tag_ = tag;
  const std::string path = PathOf(name);
  const HeldFile* held = HeldFileNamed(name);
  const int handle = ::open(path.c_str(), kReadFlags | (held != nullptr ? O_NOFOLLOW : 0));
  if (handle < 0) Fail(errno, Operation::kOpenRead);
  struct stat status {};
  int refusal = ::fstat(handle, &status) != 0 ? errno : ReadRefusal(status, held);
  const bool freesAPlace = handle_ >= 0 && !writing_;  // the file this one replaces
  if (refusal == 0 && fileTable.readingCount == kReadingPlaces && !freesAPlace) refusal = EMFILE;
  if (refusal != 0) {
    ::close(handle);
    Fail(refusal, Operation::kOpenRead);
  }
  const FileIdentity identity = IdentityOf(status);
  Adopt(handle, false, identity.device, identity.inode);
}

void TextFile::Create(ShortText name, FileTag tag) {
  tag_ = tag;
  const std::string path = PathOf(name);
  // Opened without emptying it, so that a file we may not write is refused untouched; O_EXCL
  // tells a file made now from one that was there before.
  bool created = true;
  int handle = ::open(path.c_str(), kWriteFlags | O_CREAT | O_EXCL, 0666);
  if (handle < 0 && errno == EEXIST) {
    created = false;
    handle = ::open(path.c_str(), kWriteFlags);
  }
  if (handle < 0) Fail(errno, Operation::kCreate);
  const auto refuse = [handle, this](int systemError) {
    ::close(handle);
    Fail(systemError, Operation::kCreate);
  };
  struct stat status {};
  if (::fstat(handle, &status) != 0) refuse(errno);
  const FileIdentity identity = IdentityOf(status);
  const HeldFile* held = HeldFileNamed(name);
  if (held != nullptr && !(held->identity == identity)) {
    // The name leads to another file now: that one is held from here on.
    LetGo(name);
    held = nullptr;
  }
  if (!MayWrite(status, created || held != nullptr)) refuse(EACCES);
  if (held == nullptr) {
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) {
        ::close(handle);
        RunError(kErrorAccessDenied, tag_, Operation::kCreate,
                 "another reader has " + path + " open in this folder");
      }
      // A file system without locks still gets the file written, unguarded.
      if (error != ENOLCK && error != EINVAL && error != EOPNOTSUPP) refuse(error);
    }
    if (fileTable.heldCount == kHeldPlaces) refuse(EMFILE);
    const int hold = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
    if (hold < 0) refuse(errno);
    fileTable.held[fileTable.heldCount++] = HeldFile{name, hold, identity};
  }
  if (::ftruncate(handle, 0) != 0) refuse(errno);
  Adopt(handle, true, identity.device, identity.inode);
}

int TextFile::PeekByte(Operation operation) {
  if (bufferStart_ == bufferEnd_) {
    CheckBreak();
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
  if (::close(TakeHandle()) != 0 && errno != EINTR) Fail(errno, Operation::kClose);
}

void EraseFile(ShortText name, FileTag tag) {
  const std::string path = PathOf(name);
  if (::unlink(path.c_str()) != 0) {
    RunError(ErrorNumberFor(errno, Operation::kErase), tag, Operation::kErase);
  }
  LetGo(name);
}

void ReleaseHeldFiles() {
  while (fileTable.heldCount > 0) ::close(fileTable.held[--fileTable.heldCount].handle);
}

}  // namespace vexlor
