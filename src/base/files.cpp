/*
 * Opens, reads, stamps, replaces and sets aside files, handing failures back as an errno or its
 * text. The open_regular_file family opens first and checks the kind on the descriptor, so what
 * was checked is what gets read. The atomic writers share one path: a temporary file beside the
 * target, the bytes, fsync, close, rename, then a flush of the folder. The temporary name carries
 * the process id, from which the clean-up later tells the leftovers of ended processes. Set-aside
 * names come from one numbering that the move, the preview and the search share.
 */
#include "base/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/errors.hpp"
#include "base/text.hpp"

namespace zelk {

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

namespace files {

std::string ReadError::text() const { return os_error_text(code); }

namespace {

// The bytes from the descriptor's position to its end, at most max_bytes.
std::expected<std::string, ReadError> read_rest(int fd, std::uint64_t size_hint, std::size_t max_bytes) {
  std::string out;
  // Only a hint: the file can grow or shrink after its stamp was taken, so the loop reads to the
  // real end and applies the limit itself.
  if (size_hint > 0 && size_hint <= max_bytes) out.reserve(static_cast<std::size_t>(size_hint));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadError{errno});
    }
    if (n == 0) break;
    // Tested before the append, so out never exceeds max_bytes; a file of exactly that size
    // passes.
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) return std::unexpected(ReadError{EFBIG});
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

FileStamp stamp_of(const struct stat& st) {
  // The casts come before the products, so the seconds are multiplied in 64 bits whatever the
  // width of time_t.
  constexpr std::int64_t ns = 1000000000;
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * ns + st.st_mtim.tv_nsec,
                   static_cast<std::int64_t>(st.st_ctim.tv_sec) * ns + st.st_ctim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_dev)};
}

int kind_error(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

int open_flags(Links links) {
  // O_NONBLOCK: a FIFO planted where a file is expected must not hang the opener;
  // O_NOCTTY: nor may a terminal there become ours before its kind is seen.
  return O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
}

std::expected<PlainFile, ReadError> checked_regular(UniqueFd fd) {
  // This errno is the one left by the caller's open, so nothing that may change it can come
  // between the two.
  if (!fd) return std::unexpected(ReadError{errno});
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(ReadError{errno});
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadError{kind_error(st)});
  // Reads of a regular file never wait; the flag only guarded the open.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return PlainFile(std::move(fd), stamp_of(st));
}

}  // namespace

std::expected<PlainFile, ReadError> open_regular_file(const fs::path& path, Links links) {
  return checked_regular(UniqueFd(::open(path.c_str(), open_flags(links))));
}

std::expected<PlainFile, ReadError> open_regular_file_at(int folder_fd, const fs::path& name, Links links) {
  return checked_regular(UniqueFd(::openat(folder_fd, name.c_str(), open_flags(links))));
}

std::expected<PlainFile, ReadError> open_plain_file(const fs::path& path) {
  return open_regular_file(path, Links::refuse);
}

std::expected<UniqueFd, ReadError> open_folder(const fs::path& path, Links links) {
  // O_DIRECTORY makes the open itself fail for anything but a folder, so no fstat has to follow.
  UniqueFd fd(::open(path.c_str(), open_flags(links) | O_DIRECTORY));
  if (!fd) return std::unexpected(ReadError{errno});
  return fd;
}

std::expected<std::string, ReadError> read_file(const fs::path& path, std::size_t max_bytes) {
  auto file = open_regular_file(path, Links::follow);
  if (!file) return std::unexpected(file.error());
  return read_open_file(*file, max_bytes);
}

std::expected<FileStamp, ReadError> plain_file_stamp(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(ReadError{errno});
  // lstat sees the link itself; ELOOP is also what an open with O_NOFOLLOW gives, so both ways of
  // refusing a link report the same error.
  if (S_ISLNK(st.st_mode)) return std::unexpected(ReadError{ELOOP});
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadError{kind_error(st)});
  return stamp_of(st);
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

std::optional<FileStamp> file_stamp_at(int folder_fd, const char* name) {
  struct stat st {};
  if (::fstatat(folder_fd, name, &st, 0) != 0) return std::nullopt;
  return stamp_of(st);
}

std::expected<std::string, ReadError> read_open_file(const PlainFile& file, std::size_t max_bytes) {
  // Refuses a large file before reading a byte; read_rest still catches one that has grown since.
  // The whole size counts, even when the position is past the start.
  if (file.stamp().size > max_bytes) return std::unexpected(ReadError{EFBIG});
  return read_rest(file.fd(), file.stamp().size, max_bytes);
}

namespace {

// The temporary file of one atomic write, open for writing beside its target.
struct Temp {
  fs::path dir;
  fs::path path;
  UniqueFd fd;
};

Result<Temp> open_temp_beside(const fs::path& path, mode_t mode) {
  // Keeps the writes of one process apart, across threads too: the first, to "a.json" in process
  // 4321, uses ".a.json.tmp-4321-0", the next one ends in "-1".
  static std::atomic<unsigned> counter{0};
  Temp t;
  t.dir = path.parent_path();
  if (t.dir.empty()) t.dir = ".";
  const std::string name = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter.fetch_add(1));
  t.path = t.dir / name;
  // O_EXCL: the name must be new, so a file or link already there is never written through.
  t.fd.reset(::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!t.fd && errno == EEXIST) {
    // Only a crashed earlier process with our pid can have left this name behind.
    ::unlink(t.path.c_str());
    t.fd.reset(::open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  }
  if (!t.fd) return fail(last_os_error_text());
  return t;
}

// The errno comes in by value, because the close and the unlink may change it before the text is
// made.
Status abandon(Temp& t, int e) {
  t.fd.reset();
  ::unlink(t.path.c_str());
  return fail(os_error_text(e));
}

// 0, or the errno of the failed write.
int write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take fewer bytes than asked: with size 10 and a first write of 6, the next round
    // offers the remaining 4.
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Flushes the whole temporary file, lets it take the name and makes the rename
// itself durable.
Status commit(Temp& t, const fs::path& path, const std::function<Status()>& before_replace) {
  // Must come before the rename: otherwise a crash could leave the final name on a file whose
  // bytes never reached the disk.
  if (::fsync(t.fd.get()) != 0) return abandon(t, errno);
  // close can report a late write error, on network file systems for one, so it too is checked
  // while the old file still stands.
  if (t.fd.close() != 0) return abandon(t, errno);
  if (before_replace) {
    // The descriptor is closed by now, so only the name is left to remove; the callback's own
    // failure is passed on unchanged.
    if (Status ready = before_replace(); !ready) {
      ::unlink(t.path.c_str());
      return ready;
    }
  }
  if (::rename(t.path.c_str(), path.c_str()) != 0) return abandon(t, errno);
  (void)sync_folder(t.dir);
  // The new file already has its name, so a failed flush of the folder is not reported as a failed
  // write.
  return {};
}

}  // namespace

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
  // The new file gets these bits less the umask, not the mode of the file it replaces.
  Temp t = ZELK_TRY(open_temp_beside(path, 0644));
  if (int e = write_all(t.fd.get(), bytes.data(), bytes.size()); e != 0) return abandon(t, e);
  return commit(t, path, {});
}

Status copy_file_atomic(const fs::path& from, const fs::path& path, mode_t mode,
                        const std::function<Status()>& before_replace) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return fail(last_os_error_text());
  // 0600 keeps the unfinished copy from other users; the caller's mode is set once the bytes are
  // in.
  Temp t = ZELK_TRY(open_temp_beside(path, 0600));
  std::vector<char> buffer(1u << 20);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(t, errno);
    }
    if (n == 0) break;
    if (int e = write_all(t.fd.get(), buffer.data(), static_cast<std::size_t>(n)); e != 0) return abandon(t, e);
  }
  in.reset();
  // The umask of the process has no say: the caller's bits are the file's.
  if (::fchmod(t.fd.get(), mode) != 0) return abandon(t, errno);
  // With the mode set before the commit, the target name never shows the copy with its temporary
  // bits.
  return commit(t, path, before_replace);
}

Status sync_folder(const fs::path& folder) {
  auto fd = open_folder(folder, Links::follow);
  if (!fd) return fail(fd.error().text());
  if (::fsync(fd->get()) != 0) return fail(last_os_error_text());
  return {};
}

Status write_file_no_follow(const fs::path& path, std::string_view bytes, mode_t mode) {
  // O_NOFOLLOW concerns the last component only; links among the folders above are followed. An
  // existing file keeps its mode.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd) return fail(last_os_error_text());
  // After a failure here the old bytes are gone and the file holds whatever was written so far.
  if (int e = write_all(fd.get(), bytes.data(), bytes.size()); e != 0) return fail(os_error_text(e));
  if (fd.close() != 0) return fail(last_os_error_text());
  return {};
}

namespace {

std::optional<std::uint64_t> decimal(std::string_view digits) {
  // Eighteen digits stay below 10^18 and fit in 64 bits, so the loop needs no overflow check.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// Signal 0 delivers nothing and only asks whether the process exists.
bool process_runs(pid_t pid) {
  // EPERM: it runs, under another user.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

// Undoes the naming of open_temp_beside: ".a.json.tmp-4321-7" has its mark at index 7, which
// leaves "4321-7" and so process 4321.
std::optional<pid_t> atomic_temp_owner(std::string_view name) {
  constexpr std::string_view mark = ".tmp-";
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  // The last mark counts, since the target's own name may contain one.
  const std::size_t at = name.rfind(mark);
  // Some file name must stand between the leading dot and the mark.
  if (at == std::string_view::npos || at < 2) return std::nullopt;
  std::string_view rest = name.substr(at + mark.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto pid = decimal(rest.substr(0, dash));
  if (!pid || !decimal(rest.substr(dash + 1))) return std::nullopt;
  // With 0, kill would ask about the caller's own process group; a number past INT32_MAX would not
  // fit pid_t.
  if (*pid == 0 || *pid > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

bool is_stale_atomic_temp(std::string_view file_name) {
  auto owner = atomic_temp_owner(file_name);
  // A leftover whose process id has since been given to another process counts as live and stays.
  return owner && !process_runs(*owner);
}

std::size_t remove_stale_temp_files(const fs::path& folder, int depth) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::error_code kind_ec;
    // Looks at the link itself, so a link to a folder is not entered and cannot lead the recursion
    // in a circle.
    const fs::file_status st = it->symlink_status(kind_ec);
    if (kind_ec) continue;
    if (fs::is_directory(st)) {
      // Depth 0 cleans the folder alone, 1 its direct sub-folders as well.
      if (depth > 0) removed += remove_stale_temp_files(entry, depth - 1);
      continue;
    }
    if (!fs::is_regular_file(st)) continue;
    if (!is_stale_atomic_temp(entry.filename().native())) continue;
    if (::unlink(entry.c_str()) == 0) ++removed;
  }
  return removed;
}

namespace {

// The n-th name of a set-aside series: the name itself, then "STEM-2.EXT"...
struct AsideSeries {
  std::string_view stem;
  std::string_view ext;
  std::string_view first;

  // "notes.json" splits into "notes" and ".json"; a name with no dot, or only a leading one, is
  // all stem. The views point into aside_name, which must outlive the series.
  explicit AsideSeries(std::string_view aside_name) : first(aside_name) {
    const std::size_t dot = aside_name.rfind('.');
    stem = dot == std::string_view::npos || dot == 0 ? aside_name : aside_name.substr(0, dot);
    ext = stem.size() == aside_name.size() ? std::string_view{} : aside_name.substr(dot);
  }
  std::string name(unsigned n) const {
    return n == 1 ? std::string(first) : std::string(stem) + "-" + std::to_string(n) + std::string(ext);
  }
  // The number of a name of the series, or 0.
  unsigned number(std::string_view name) const {
    if (name == first) return 1;
    // Past this test digits is not empty, so front() is valid: "notes-12.json" has 13 characters,
    // more than 5 + 5 + 1, and digits is "12".
    if (!name.starts_with(stem) || !name.ends_with(ext) || name.size() <= stem.size() + ext.size() + 1) return 0;
    std::string_view digits = name.substr(stem.size() + 1, name.size() - stem.size() - ext.size() - 1);
    // Only numbers that name() writes count, so "notes-02.json" is not of the series. Nine digits
    // fit in a 32-bit unsigned.
    if (name[stem.size()] != '-' || digits.size() > 9 || digits.front() == '0') return 0;
    unsigned n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n >= 2 ? n : 0;
  }
};

}  // namespace

Result<fs::path> set_aside(const fs::path& file, std::string_view aside_name) {
  const fs::path folder = file.parent_path();
  const AsideSeries series(aside_name);
  for (unsigned n = 1;; ++n) {
    const fs::path target = folder / series.name(n);
    // RENAME_NOREPLACE: an earlier set-aside is the user's copy too, never replaced.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    // Saved at once, since the calls below may change errno.
    int e = errno;
    if (e == EINVAL) {
      // A file system without the flag: a hard link fails just as well on a taken name.
      if (::link(file.c_str(), target.c_str()) == 0) {
        ::unlink(file.c_str());
        return target;
      }
      e = errno;
    }
    // EEXIST alone means that this number is taken and the next is worth trying.
    if (e != EEXIST) return fail(os_error_text(e));
    // Far more set-asides than anyone keeps: something else is wrong.
    if (n >= 100000) return fail(os_error_text(EEXIST));
  }
}

// Only a preview: nothing is reserved, so set_aside ends on a later name if this one is taken
// meanwhile.
fs::path next_set_aside(const fs::path& file, std::string_view aside_name) {
  const AsideSeries series(aside_name);
  for (unsigned n = 1;; ++n) {
    fs::path target = file.parent_path() / series.name(n);
    struct stat st {};
    // lstat, so that a dangling link counts as taken, as it does for the rename. Any lstat failure
    // ends the search, not just a missing file.
    if (::lstat(target.c_str(), &st) != 0 || n >= 100000) return target;
  }
}

std::optional<fs::path> last_set_aside(const fs::path& file, std::string_view aside_name) {
  const AsideSeries series(aside_name);
  unsigned best = 0;
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    // Gaps do not matter: with "notes.json" and "notes-3.json" present, best ends at 3.
    best = std::max(best, series.number(it->path().filename().native()));
  }
  if (best == 0) return std::nullopt;
  return file.parent_path() / series.name(best);
}

bool is_safe_name(std::string_view name, std::string_view extra) {
  // With a dot among the extra characters the loop would let "." and ".." through, so they are
  // refused first.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Explicit ranges keep the answer independent of the locale; a slash or a non-ASCII byte
    // passes only if extra holds it.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              extra.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::string path_text(const fs::path& path) { return text::lossy_utf8(path.native()); }

}  // namespace files
}  // namespace zelk
