// The loopback update server as a program, for trying an update by hand against
// korvi-desktop-update-test:
//   korvi-update-server PORT VERSION PACKAGE.tar.gz PACKAGE.tar.gz.minisig [NOTES] [--required]
// The endpoint offers VERSION with the package and its signature; the package is served at
// /package.tar.gz. Stops on Ctrl-C.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "update_fixtures.hpp"
#include "update_server.hpp"

namespace {

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: " << argv[0] << " PORT VERSION PACKAGE.tar.gz PACKAGE.tar.gz.minisig [NOTES] [--required]\n";
    return 2;
  }
  namespace kt = korvi::testing;
  const std::string package = kt::read_file(argv[3]);
  const std::string signature = kt::read_file(argv[4]);
  const std::string notes = argc > 5 && std::strcmp(argv[5], "--required") != 0 ? argv[5] : "";
  const bool required = std::strcmp(argv[argc - 1], "--required") == 0;
  // Signals are taken by sigwait below, not by the server's thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  kt::UpdateServer* server = nullptr;
  kt::UpdateServer s(unsigned(std::stoul(argv[1])), [&](const std::string& target) {
    if (target == "/package.tar.gz") return kt::Reply{200, "application/gzip", package};
    if (target.rfind("/v1/app/update/", 0) != 0) return kt::Reply{404, "text/plain", "not found"};
    return kt::Reply{200, "application/json",
                     "{\"version\":" + json_text(argv[2]) + ",\"notes\":" + json_text(notes) +
                         ",\"url\":" + json_text(server->base() + "/package.tar.gz") + ",\"signature\":" +
                         json_text(kt::base64(signature)) + (required ? ",\"required\":true" : "") + "}"};
  });
  server = &s;
  std::cerr << "[korvi-update-server] offering " << argv[2] << " on " << s.base() << "\n";
  int sig = 0;
  sigwait(&set, &sig);
  for (const auto& r : s.requests()) std::cerr << "[korvi-update-server] served " << r << "\n";
  return 0;
}
