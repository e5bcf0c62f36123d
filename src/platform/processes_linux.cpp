#include "platform/processes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/files.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"

namespace zelk::platform {
namespace {

namespace fs = std::filesystem;

constexpr unsigned long kernel_thread_flag = 0x00200000;  // PF_KTHREAD

bool all_digits(const char* s) {
  if (*s == '\0') return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Reads at most `limit` bytes of a small /proc file; none when it cannot be opened.
std::optional<std::string> read_small(int dir_fd, const std::string& relative, std::size_t limit) {
  UniqueFd fd(::openat(dir_fd, relative.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (out.size() < limit) {
    ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, limit - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// One read is enough for the short files of a process (stat, comm).
std::optional<std::string> read_once(int dir_fd, const std::string& relative) {
  UniqueFd fd(::openat(dir_fd, relative.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buffer[1024];
  ssize_t n;
  do {
    n = ::read(fd.get(), buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> read_link(const std::string& path) {
  std::string buffer(512, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    if (buffer.size() >= (1u << 16)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

// "pid (comm) state ppid …": the comm may hold blanks and parentheses, so the
// fields are counted from the last ')'.
struct StatFields {
  std::string name;
  char state = '?';
  std::uint32_t group = 0;
  unsigned long flags = 0;
  std::uint64_t start = 0;
};

bool parse_stat(std::string_view line, StatFields& out) {
  auto open = line.find('(');
  auto close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  out.name.assign(line.substr(open + 1, close - open - 1));
  std::size_t pos = close + 1;
  // Field 3 (state) is the first after the name; pgrp is field 5, flags 9,
  // starttime 22.
  for (int field = 3; field <= 22; ++field) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    if (pos >= end) return false;
    std::string_view token = line.substr(pos, end - pos);
    if (field == 3) out.state = token[0];
    if (field == 5 || field == 9 || field == 22) {
      std::uint64_t v = 0;
      for (char c : token) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (field == 5) out.group = static_cast<std::uint32_t>(v);
      else if (field == 9) out.flags = static_cast<unsigned long>(v);
      else out.start = v;
    }
    pos = end;
  }
  return true;
}

std::string after_last_separator(std::string_view path, bool backslash_too) {
  auto cut = backslash_too ? path.find_last_of("/\\") : path.rfind('/');
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::optional<std::string> environment_value(std::string_view environ, std::string_view name) {
  std::size_t pos = 0;
  while (pos < environ.size()) {
    std::size_t end = environ.find('\0', pos);
    if (end == std::string_view::npos) end = environ.size();
    std::string_view entry = environ.substr(pos, end - pos);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return std::string(entry.substr(name.size() + 1));
    pos = end + 1;
  }
  return std::nullopt;
}

// Wine's own programs: the loader and its preloader, as shipped by Wine and Proton.
bool is_wine_loader(const std::optional<std::string>& exe) {
  if (!exe) return true;  // not ours to read: the command line alone tells
  std::string name = after_last_separator(*exe, false);
  return name.starts_with("wine") || name.find("preloader") != std::string::npos;
}

bool ends_with_exe(std::string_view s) { return s.size() > 4 && text::ascii_iequals(s.substr(s.size() - 4), ".exe"); }

// An ended process keeps its entry until its parent collects it (a zombie);
// X is the instant of its removal.
bool has_ended(char state) { return state == 'Z' || state == 'X'; }

// A program's path named as the system names programs: by its real path.
std::string real_path_of(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  return (ec ? path : real).string();
}

// Programs that run a script named on their command line.
constexpr std::array<std::string_view, 26> interpreter_names = {
    "sh",   "ash",  "bash", "dash",   "zsh", "ksh",    "mksh", "fish", "csh",  "tcsh", "busybox", "python", "pypy",
    "perl", "ruby", "node", "nodejs", "lua", "luajit", "love", "java", "mono", "php",  "tclsh",   "wish",   "gjs"};

bool is_shell(std::string_view file_name) {
  constexpr std::array<std::string_view, 11> shells = {"sh",   "ash",  "bash", "dash", "zsh",    "ksh",
                                                       "mksh", "fish", "csh",  "tcsh", "busybox"};
  return std::find(shells.begin(), shells.end(), file_name) != shells.end();
}

// An option that makes the interpreter run code from its command line, not a
// file: a shell's "-c" (alone or among other letters, "-ec"), and the others'
// "-c", "-e", "-m", "-r" and their long forms.
bool runs_given_code(std::string_view arg, std::string_view interpreter) {
  if (arg.size() < 2 || arg[0] != '-' || arg == "--") return false;
  if (arg == "--command" || arg == "--eval" || arg == "--print") return true;
  if (arg[1] == '-') return false;
  if (is_shell(interpreter)) return arg.find('c') != std::string_view::npos;
  return arg == "-c" || arg == "-e" || arg == "-E" || arg == "-m" || arg == "-r" || arg == "-p";
}

class ProcProcesses final : public ProcessList {
 public:
  explicit ProcProcesses(std::string root) : root_(std::move(root)) {}

  // Reading every process's stat each tick costs several microseconds a process.
  // The listing itself tells a known process from a new one: the inode number of
  // /proc/<pid> is handed out afresh for each new process, so a reused pid shows
  // another number. Known processes are only asked their short name again (to
  // see an exec) while young; the older ones, in turns, their program link.
  //
  // The kernel lists /proc in ascending pid order, so the known processes are kept
  // in that order too and walked beside the listing: no hashing and no allocation
  // per process. A listing out of order only costs reads: a process not met in
  // order is read as a new one.
  //
  // Listing all of /proc is most of a tick, and most of it tells nothing new: a
  // new process takes a pid the kernel hands out after the last listing's, and
  // the kernel tells the last one it handed out. Only that span of pids is
  // listed then; none when no pid was handed out. A process that ended outside
  // the span stays in the list (`running` tells) until the next whole listing,
  // which comes at least once a minute, and at once when pids wrap around.
  std::optional<std::vector<ProcessId>> snapshot() override {
    if (!root_fd_) {
      auto opened = files::open_folder(root_, files::Links::follow);
      if (!opened) return std::nullopt;
      root_fd_ = std::move(*opened);
      follow_pids_ = in_own_pid_namespace();
    }
    if (!listing_fd_) {
      listing_fd_.reset(::openat(root_fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!listing_fd_) return std::nullopt;
    }
    // Asked before listing: a pid handed out while the listing runs shows next time.
    const std::optional<std::uint32_t> last_pid = last_pid_handed_out();
    const bool whole = !last_pid || !listed_pid_ || *last_pid < *listed_pid_ ||
                       (*last_pid != *listed_pid_ && !pid_offset_) || pass_ + 1 - listed_in_ >= relist_turns;
    const std::uint32_t span_from = whole ? 0 : *listed_pid_ + 1;
    const std::uint32_t span_to = whole ? UINT32_MAX : *last_pid;
    if (!whole && span_from <= span_to &&
        ::lseek(listing_fd_.get(), static_cast<off_t>(*pid_offset_ + span_from), SEEK_SET) < 0)
      return std::nullopt;
    if (whole && ::lseek(listing_fd_.get(), 0, SEEK_SET) < 0) return std::nullopt;

    ++pass_;
    const std::uint64_t young_after = young_limit();
    std::vector<ProcessId> out;
    out.reserve(known_.size() + 16);
    std::vector<Known>& next = spare_;
    next.clear();
    next.reserve(known_.size() + 16);
    std::size_t cursor = 0;  // into known_
    // Known processes before this pid that were not listed: outside the span they
    // are carried over; inside it, or on a whole listing, they have ended.
    auto carry_until = [&](std::uint64_t pid) {
      for (; cursor < known_.size() && known_[cursor].pid < pid; ++cursor) {
        Known& k = known_[cursor];
        if (!whole && (k.pid < span_from || k.pid > span_to)) {
          if (due(k, young_after) && !look_again(k, young_after)) continue;
          keep(out, next, std::move(k));
        }
      }
    };
    std::uint64_t offset_seen = 0;
    bool offsets_agree = true, first = true;
    std::int64_t previous_offset = 0;
    bool done = !whole && span_from > span_to;
    // A whole listing reads large pages; a span, small ones, to stop soon after it.
    const std::size_t page = whole ? sizeof listing_buffer_ : 1024;
    while (!done) {
      const ssize_t n = ::getdents64(listing_fd_.get(), listing_buffer_, page);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Nothing is lost: every known process is kept as it was, and the next
        // pass lists everything again.
        for (; cursor < known_.size(); ++cursor) keep(out, next, std::move(known_[cursor]));
        std::swap(known_, spare_);
        listed_pid_.reset();
        return std::nullopt;
      }
      if (n == 0) break;
      for (ssize_t at = 0; at < n && !done;) {
        const auto* entry = reinterpret_cast<const dirent64*>(listing_buffer_ + at);
        at += entry->d_reclen;
        if (!all_digits(entry->d_name)) continue;
        const auto pid = static_cast<std::uint32_t>(std::strtoul(entry->d_name, nullptr, 10));
        if (whole) {
          // Each entry's offset is where the listing goes on: at the next pid,
          // past a fixed count of named entries. Known, it lets a listing start
          // at any pid.
          if (!first) {
            const std::int64_t offset = previous_offset - static_cast<std::int64_t>(pid);
            if (offset <= 0 || (offset_seen != 0 && static_cast<std::uint64_t>(offset) != offset_seen))
              offsets_agree = false;
            else offset_seen = static_cast<std::uint64_t>(offset);
          }
          first = false;
          previous_offset = entry->d_off;
        } else if (pid < span_from) {
          continue;
        } else if (pid > span_to) {
          done = true;
          break;
        }
        carry_until(pid);
        Known k;
        if (cursor < known_.size() && known_[cursor].pid == pid && entry->d_ino != 0 &&
            known_[cursor].ino == entry->d_ino) {
          k = std::move(known_[cursor++]);
          if (due(k, young_after) && !look_again(k, young_after)) continue;
        } else {
          auto stat = read_once(root_fd_.get(), entry_path(pid, "stat"));
          if (!stat || stat->empty()) continue;  // ended meanwhile
          StatFields fields;
          if (!parse_stat(*stat, fields)) continue;
          k.pid = pid;
          k.ino = entry->d_ino;
          k.start = fields.start;
          k.name = std::move(fields.name);
          k.group = fields.group;
          if ((fields.flags & kernel_thread_flag) != 0 || has_ended(fields.state)) k.link = Known::link_out;
        }
        keep(out, next, std::move(k));
      }
    }
    carry_until(UINT64_MAX);
    std::swap(known_, spare_);
    if (whole) {
      listed_in_ = pass_;
      pid_offset_ = offsets_agree && offset_seen != 0 ? std::optional<std::uint64_t>(offset_seen) : std::nullopt;
    }
    listed_pid_ = last_pid;
    return out;
  }

  bool running(const ProcessId& id) override { return now(id).has_value(); }

  std::optional<std::uint32_t> group_now(const ProcessId& id) override {
    auto fields = now(id);
    if (!fields) return std::nullopt;
    return fields->group;
  }

  ProcessImage describe(const ProcessId& id, const DescribeAsks& asks) override {
    const std::string base = root_ + "/" + std::to_string(id.pid);
    ProcessImage image = program_of(id, base, asks.scripts);
    // The runtime sets it for what it starts from the image, whatever that is.
    if (asks.appimage)
      if (auto environ = read_small(AT_FDCWD, base + "/environ", 1u << 20))
        if (auto from = environment_value(*environ, "APPIMAGE"); from && from->starts_with('/'))
          image.stands_for.push_back(text::lossy_utf8(fs::path(*from).lexically_normal().string()));
    return image;
  }

 private:
  ProcessImage program_of(const ProcessId& id, const std::string& base, bool scripts) {
    ProcessImage image;
    std::optional<std::string> exe = read_link(base + "/exe");
    if (exe && exe->ends_with(" (deleted)")) exe->resize(exe->size() - 10);
    // The command line tells only of Wine's programs (and of a program whose link
    // cannot be read): any other is named by its link alone.
    if (exe && !is_wine_loader(exe)) {
      image.file_name = text::lossy_utf8(after_last_separator(*exe, false));
      image.path = text::lossy_utf8(*exe);
      if (scripts && is_interpreter(image.file_name)) add_script(base, image);
      return image;
    }
    std::string argv0;
    if (auto cmdline = read_small(AT_FDCWD, base + "/cmdline", 4096)) argv0 = cmdline->substr(0, cmdline->find('\0'));

    // "wine Game.exe" or "wine /home/u/Game.exe": Wine leaves the Linux path it
    // was given as the program's first argument; a relative one is from the
    // folder Wine was started in, which stays its working folder.
    if (exe && ends_with_exe(argv0) && !is_windows_absolute_path(argv0) && is_wine_loader(exe)) {
      image.file_name = text::lossy_utf8(after_last_separator(argv0, false));
      fs::path program(argv0);
      if (program.is_relative()) {
        std::optional<std::string> cwd = read_link(base + "/cwd");
        if (!cwd) return image;
        if (cwd->ends_with(" (deleted)")) cwd->resize(cwd->size() - 10);
        program = fs::path(*cwd) / program;
      }
      image.path = text::lossy_utf8(real_path_of(program.lexically_normal()));
      return image;
    }
    if (is_windows_absolute_path(argv0) && is_wine_loader(exe)) {
      image.file_name = text::lossy_utf8(after_last_separator(argv0, true));
      if (auto environ = read_small(AT_FDCWD, base + "/environ", 1u << 20)) {
        std::optional<std::string> prefix = environment_value(*environ, "WINEPREFIX");
        if (!prefix || prefix->empty()) {
          auto home = environment_value(*environ, "HOME");
          if (home && !home->empty()) prefix = *home + "/.wine";
        }
        if (prefix && !prefix->empty())
          if (auto path = wine_program_path(*prefix, argv0)) image.path = text::lossy_utf8(*path);
      }
      return image;
    }
    if (exe) {
      image.file_name = text::lossy_utf8(after_last_separator(*exe, false));
      image.path = text::lossy_utf8(*exe);
      return image;
    }
    std::string from_argv = after_last_separator(argv0, false);
    image.file_name = text::lossy_utf8(from_argv.empty() ? id.name : from_argv);
    return image;
  }

  // The script an interpreter runs is its first argument that is not an option
  // ("sh ./run.sh", "python3 -u game.py", the "#!" line's own start), from the
  // folder it was started in when relative. Code given on the command line
  // ("sh -c …", "python3 -m …") runs no script.
  static void add_script(const std::string& base, ProcessImage& image) {
    auto cmdline = read_small(AT_FDCWD, base + "/cmdline", 16384);
    if (!cmdline) return;
    std::string_view args(*cmdline);
    std::size_t pos = args.find('\0');  // past the interpreter's own name
    while (pos != std::string_view::npos && pos + 1 < args.size()) {
      const std::size_t from = pos + 1;
      pos = args.find('\0', from);
      const std::string_view arg =
          args.substr(from, pos == std::string_view::npos ? std::string_view::npos : pos - from);
      if (runs_given_code(arg, image.file_name)) return;
      if (arg.empty() || arg[0] == '-') continue;
      fs::path script(arg);
      if (script.is_relative()) {
        std::optional<std::string> cwd = read_link(base + "/cwd");
        if (!cwd) return;
        if (cwd->ends_with(" (deleted)")) cwd->resize(cwd->size() - 10);
        script = fs::path(*cwd) / script;
      }
      image.stands_for.push_back(text::lossy_utf8(script.lexically_normal().string()));
      return;
    }
  }

  // The stat of a process of a snapshot while it runs; an ended one is marked so
  // in its record, and a running one's record takes its group.
  std::optional<StatFields> now(const ProcessId& id) {
    if (!root_fd_) return std::nullopt;
    auto stat = read_once(root_fd_.get(), std::to_string(id.pid) + "/stat");
    StatFields fields;
    // Gone, or its pid already another process's.
    if (!stat || !parse_stat(*stat, fields) || fields.start != id.start) return std::nullopt;
    auto it = std::lower_bound(known_.begin(), known_.end(), id.pid,
                               [](const Known& k, std::uint32_t pid) { return k.pid < pid; });
    const bool known = it != known_.end() && it->pid == id.pid && it->start == id.start;
    if (has_ended(fields.state)) {
      if (known) it->link = Known::link_out;
      return std::nullopt;
    }
    if (known) it->group = fields.group;
    return fields;
  }

  // One cache line each: the list is walked whole every tick.
  struct Known {
    std::uint32_t pid = 0;
    std::uint32_t group = 0;
    std::uint64_t ino = 0;
    std::uint64_t start = 0;
    // A digest of the program link when last asked: `link_unknown` before,
    // `link_unreadable` when the process may not be looked into (another user's),
    // `link_out` for what the list leaves out (kernel threads, ended processes).
    std::uint64_t link = link_unknown;
    std::string name;
    static constexpr std::uint64_t link_unknown = 0;
    static constexpr std::uint64_t link_unreadable = 1;
    static constexpr std::uint64_t link_out = 2;
    static std::uint64_t link_of(std::string_view link) {
      return std::max<std::uint64_t>(3, std::hash<std::string_view>{}(link));
    }
    bool listed() const { return link != link_out; }
  };

  // Kept while its entry stays, so that an ended process is not read again.
  static void keep(std::vector<ProcessId>& out, std::vector<Known>& next, Known&& k) {
    if (k.listed()) out.push_back({k.pid, k.start, k.name, k.group});
    if (!next.empty() && next.back().pid >= k.pid) return;  // out of order: not kept
    next.push_back(std::move(k));
  }
  // Whether a known process is asked again this pass.
  bool due(const Known& k, std::uint64_t young_after) const {
    return k.listed() && (k.start >= young_after || (k.pid + pass_) % recheck_turns == 0);
  }

  // "<pid>/<leaf>", relative to /proc, in one buffer kept from call to call.
  const std::string& entry_path(std::uint32_t pid, std::string_view leaf) {
    char text[16];
    relative_.assign(text, std::to_chars(text, text + sizeof text, pid).ptr);
    relative_.append("/").append(leaf);
    return relative_;
  }

  // Asks a known process again whether it replaced its program; false once it
  // has ended.
  bool look_again(Known& k, std::uint64_t young_after) {
    const bool young = k.start >= young_after;
    // An older process is asked its program link, one call where the short name
    // takes three, and its short name only once that link changed.
    if (!young && k.link != Known::link_unreadable) {
      const ssize_t n =
          ::readlinkat(root_fd_.get(), entry_path(k.pid, "exe").c_str(), link_buffer_, sizeof link_buffer_);
      if (n < 0 || static_cast<std::size_t>(n) == sizeof link_buffer_) {
        // Not ours to look into: the short name alone tells, from now on.
        // Any other failure (an ending process) is left to the short name.
        if (n >= 0 || errno == EACCES || errno == EPERM) k.link = Known::link_unreadable;
      } else {
        const std::uint64_t link = Known::link_of(std::string_view(link_buffer_, static_cast<std::size_t>(n)));
        const bool same = k.link == link;
        k.link = link;
        if (same) return true;
      }
    }
    auto comm = read_once(root_fd_.get(), entry_path(k.pid, "comm"));
    if (!comm) return false;  // ended meanwhile
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    if (*comm != k.name) {
      // Another program (exec): what started it may have moved it to a group of
      // its own first (a shell, our own start of a game).
      auto stat = read_once(root_fd_.get(), entry_path(k.pid, "stat"));
      StatFields fields;
      if (stat && parse_stat(*stat, fields) && fields.start == k.start) {
        k.group = fields.group;
        if (has_ended(fields.state)) k.link = Known::link_out;
      }
      k.name = std::move(*comm);
    }
    return true;
  }

  // The pid the kernel handed out last, to a process or a thread, as
  // /proc/loadavg ends with it. None when that file cannot be read.
  std::optional<std::uint32_t> last_pid_handed_out() {
    if (!follow_pids_) return std::nullopt;
    if (!loadavg_) loadavg_.reset(::openat(root_fd_.get(), "loadavg", O_RDONLY | O_CLOEXEC));
    if (!loadavg_) return std::nullopt;
    char buffer[128];
    const ssize_t n = ::pread(loadavg_.get(), buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    std::string_view line(buffer, static_cast<std::size_t>(n));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    const std::size_t blank = line.rfind(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::uint32_t pid = 0;
    const char* from = line.data() + blank + 1;
    const auto [end, fault] = std::from_chars(from, line.data() + line.size(), pid);
    if (fault != std::errc() || end != line.data() + line.size()) return std::nullopt;
    return pid;
  }

  // loadavg counts the pids of the reader's own namespace: it only speaks for
  // a /proc of that same namespace, where "self" is our own pid.
  bool in_own_pid_namespace() {
    char link[32];
    const ssize_t n = ::readlinkat(root_fd_.get(), "self", link, sizeof link);
    return n > 0 && std::string_view(link, static_cast<std::size_t>(n)) == std::to_string(::getpid());
  }

  // A process's first seconds are when launchers and Wine replace their program
  // and rename themselves; older ones are asked in turns, each once a minute.
  static constexpr std::uint64_t young_seconds = 20;
  static constexpr std::uint64_t recheck_turns = 12;
  // However quiet the machine, the whole list is made afresh once a minute.
  static constexpr std::uint64_t relist_turns = 12;

  // Start times at or after this one (clock ticks after boot) are young.
  static std::uint64_t young_limit() {
    static const std::uint64_t ticks_per_second = static_cast<std::uint64_t>(std::max(1L, ::sysconf(_SC_CLK_TCK)));
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    const std::uint64_t now = static_cast<std::uint64_t>(ts.tv_sec) * ticks_per_second +
                              static_cast<std::uint64_t>(ts.tv_nsec) * ticks_per_second / 1'000'000'000u;
    const std::uint64_t span = young_seconds * ticks_per_second;
    return now > span ? now - span : 0;
  }

  std::string root_;
  UniqueFd root_fd_;
  std::uint64_t pass_ = 0;
  std::vector<Known> known_;  // ascending pids
  std::vector<Known> spare_;  // the next list, its room kept from tick to tick
  UniqueFd listing_fd_;       // kept open, listed again from where each pass needs
  UniqueFd loadavg_;
  bool follow_pids_ = false;                 // whether loadavg speaks for this /proc
  std::optional<std::uint32_t> listed_pid_;  // the last pid handed out before the last listing
  std::optional<std::uint64_t> pid_offset_;  // a pid's place in the listing, less the pid
  std::uint64_t listed_in_ = 0;              // the pass of the last whole listing
  std::string relative_;
  alignas(dirent64) char listing_buffer_[32768];
  char link_buffer_[4096];
};

}  // namespace

bool is_interpreter(std::string_view file_name) {
  // A versioned name ("python3.11", "lua5.4") is the interpreter's own.
  while (!file_name.empty() && ((file_name.back() >= '0' && file_name.back() <= '9') || file_name.back() == '.'))
    file_name.remove_suffix(1);
  return std::find(interpreter_names.begin(), interpreter_names.end(), file_name) != interpreter_names.end();
}

bool is_windows_absolute_path(const std::string& text) {
  if (text.size() < 3) return false;
  const char c = text[0];
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return letter && text[1] == ':' && (text[2] == '\\' || text[2] == '/');
}

std::optional<std::string> wine_program_path(const std::string& prefix, const std::string& windows_path) {
  if (!is_windows_absolute_path(windows_path)) return std::nullopt;
  char letter = windows_path[0];
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  const fs::path devices = fs::path(prefix) / "dosdevices";
  auto target = read_link((devices / (std::string(1, letter) + ":")).string());
  if (!target || target->empty()) return std::nullopt;
  fs::path drive = fs::path(*target).is_absolute() ? fs::path(*target) : devices / *target;
  std::string rest = windows_path.substr(3);
  for (char& ch : rest)
    if (ch == '\\') ch = '/';
  return real_path_of((drive / rest).lexically_normal());
}

ProcessList& system_processes() {
  static auto* list = new ProcProcesses("/proc");
  return *list;
}

std::unique_ptr<ProcessList> proc_processes(std::string proc_root) {
  return std::make_unique<ProcProcesses>(std::move(proc_root));
}

}  // namespace zelk::platform
