#include "base/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/errors.hpp"
#include "base/text.hpp"

namespace zelk {

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

namespace files {

std::string ReadError::text() const { return os_error_text(code); }

std::expected<std::string, ReadError> read_file(const fs::path& path, std::size_t max_bytes) {
  // O_NONBLOCK: a FIFO planted where a file is expected must not hang the reader.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(ReadError{errno});
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return std::unexpected(ReadError{e});
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(ReadError{S_ISDIR(st.st_mode) ? EISDIR : EINVAL});
  }
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return std::unexpected(ReadError{EFBIG});
  }
  std::string out;
  if (st.st_size > 0 && static_cast<std::size_t>(st.st_size) <= max_bytes) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return std::unexpected(ReadError{e});
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
      ::close(fd);
      return std::unexpected(ReadError{EFBIG});
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Status write_file_atomic(const fs::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  std::string tmp_name = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                         std::to_string(counter.fetch_add(1));
  fs::path tmp = dir / tmp_name;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    // Only a crashed earlier process with our pid can have left this name behind.
    ::unlink(tmp.c_str());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  if (fd < 0) return fail(last_os_error_text());
  auto abandon = [&](int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail(os_error_text(e));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(os_error_text(e));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return fail(os_error_text(e));
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

namespace {

std::optional<std::uint64_t> decimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

bool process_runs(pid_t pid) {
  // EPERM: it runs, under another user.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::optional<pid_t> atomic_temp_owner(std::string_view name) {
  constexpr std::string_view mark = ".tmp-";
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  const std::size_t at = name.rfind(mark);
  // Some file name must stand between the leading dot and the mark.
  if (at == std::string_view::npos || at < 2) return std::nullopt;
  std::string_view rest = name.substr(at + mark.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto pid = decimal(rest.substr(0, dash));
  if (!pid || !decimal(rest.substr(dash + 1))) return std::nullopt;
  if (*pid == 0 || *pid > static_cast<std::uint64_t>(INT32_MAX)) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

std::size_t remove_stale_temp_files(const fs::path& folder, int depth) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::error_code kind_ec;
    const fs::file_status st = it->symlink_status(kind_ec);
    if (kind_ec) continue;
    if (fs::is_directory(st)) {
      if (depth > 0) removed += remove_stale_temp_files(entry, depth - 1);
      continue;
    }
    if (!fs::is_regular_file(st)) continue;
    auto owner = atomic_temp_owner(entry.filename().native());
    if (!owner || process_runs(*owner)) continue;
    if (::unlink(entry.c_str()) == 0) ++removed;
  }
  return removed;
}

Result<fs::path> set_aside(const fs::path& file, std::string_view aside_name) {
  const fs::path folder = file.parent_path();
  const std::size_t dot = aside_name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? aside_name : aside_name.substr(0, dot);
  const std::string_view ext = stem.size() == aside_name.size() ? std::string_view{} : aside_name.substr(dot);
  for (unsigned n = 1;; ++n) {
    const std::string name =
        n == 1 ? std::string(aside_name) : std::string(stem) + "-" + std::to_string(n) + std::string(ext);
    const fs::path target = folder / name;
    // RENAME_NOREPLACE: an earlier set-aside is the user's copy too, never replaced.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    int e = errno;
    if (e == EINVAL) {
      // A file system without the flag: a hard link fails just as well on a taken name.
      if (::link(file.c_str(), target.c_str()) == 0) {
        ::unlink(file.c_str());
        return target;
      }
      e = errno;
    }
    if (e != EEXIST) return fail(os_error_text(e));
    // Far more set-asides than anyone keeps: something else is wrong.
    if (n >= 100000) return fail(os_error_text(EEXIST));
  }
}

bool is_safe_name(std::string_view name, std::string_view extra) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              extra.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::string path_text(const fs::path& path) { return text::lossy_utf8(path.native()); }

}  // namespace files
}  // namespace zelk
