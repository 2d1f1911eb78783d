// The update package's extraction: any tar archive (gzip-compressed here, as packages come) is
// unpacked into an empty directory or refused, and nothing outside that directory is written,
// replaced or linked to, whatever names, links and extensions the archive holds.
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "updates/archive.hpp"
#include "check.hpp"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> gzip(const std::uint8_t* data, size_t size) {
  GZlibCompressor* z = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 1);
  std::vector<std::uint8_t> out(size + 1024);
  gsize read = 0, written = 0, total = 0;
  for (;;) {
    GError* err = nullptr;
    GConverterResult r = g_converter_convert(G_CONVERTER(z), data + read, size - read, out.data() + total,
                                             out.size() - total, G_CONVERTER_INPUT_AT_END, &read, &written, &err);
    if (err) {
      const bool room = err->code == G_IO_ERROR_NO_SPACE;
      g_error_free(err);
      if (!room) break;
      out.resize(out.size() * 2);
      continue;
    }
    total += written;
    data += read;
    size -= read;
    read = 0;
    if (r == G_CONVERTER_FINISHED) break;
    if (out.size() - total < 256) out.resize(out.size() * 2);
  }
  g_object_unref(z);
  out.resize(total);
  return out;
}

struct Place {
  fs::path root, dest, outside;
  Place() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    root = base / ("korvi-fuzz-archive-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "outside");
    dest = root / "dest";
    outside = root / "outside" / "secret";
    std::ofstream(outside) << "secret";
  }
  ~Place() { fs::remove_all(root); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static Place place;
  fs::remove_all(place.dest);
  fs::create_directory(place.dest);
  // An input starting with the gzip magic goes in as it is, so the decompressor gets fuzzed too.
  std::vector<std::uint8_t> package = size >= 2 && data[0] == 0x1f && data[1] == 0x8b
                                          ? std::vector<std::uint8_t>(data, data + size)
                                          : gzip(data, size);
  const bool unpacked = static_cast<bool>(korvi::updates::unpack_tar_gz(package, place.dest));

  // Beside the destination there is only what was there before, untouched and linked nowhere.
  size_t beside = 0;
  for (const auto& e : fs::directory_iterator(place.root)) {
    ++beside;
    FUZZ_CHECK(e.path() == place.dest || e.path() == place.outside.parent_path());
  }
  FUZZ_CHECK(beside == 2);
  size_t in_outside = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(place.outside.parent_path())) ++in_outside;
  FUZZ_CHECK(in_outside == 1);
  struct stat st{};
  FUZZ_CHECK(::lstat(place.outside.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size == 6);
  if (unpacked) FUZZ_CHECK(static_cast<bool>(korvi::updates::links_stay_inside(place.dest)));
  return 0;
}
