#pragma once
// Helpers for the update tests: running minisign and tar, Base64.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace korvi::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

// Runs a program with an argument vector (no shell) and waits; throws unless it succeeds.
inline void run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) throw std::runtime_error(argv[0] + " failed");
}

inline std::string base64(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += abc[(v >> s) & 63];
  }
  if (size_t rest = in.size() - i) {
    unsigned v = (unsigned char)in[i] << 16 | (rest == 2 ? (unsigned char)in[i + 1] << 8 : 0);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += rest == 2 ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A new key pair without a password; returns the secret key's path (the public key is beside it
// with ".pub").
inline fs::path make_key(const fs::path& dir, const std::string& name) {
  const fs::path sec = dir / (name + ".sec");
  run({KORVI_MINISIGN, "-G", "-W", "-p", (dir / (name + ".pub")).string(), "-s", sec.string()});
  return sec;
}

// The .minisig text for `file`; `prehash` picks the pre-hashed ("ED") form, else the file itself
// is signed ("Ed").
inline std::string sign(const fs::path& file, const fs::path& seckey, const std::string& comment, bool prehash = true) {
  const fs::path sig = file.string() + ".minisig";
  std::vector<std::string> argv{KORVI_MINISIGN, "-S",         "-s", seckey.string(), "-m", file.string(),
                                "-x",           sig.string(), "-t", comment};
  if (!prehash) argv.push_back("-l");
  run(argv);
  return read_file(sig);
}

// A gzip-compressed tar archive of the directory's content, as `tar -C dir .` writes it.
inline std::string tar_gz_of(const fs::path& dir) {
  const fs::path out = dir.string() + ".tar.gz";
  run({"tar", "-czf", out.string(), "-C", dir.string(), "."});
  return read_file(out);
}

}  // namespace korvi::testing
