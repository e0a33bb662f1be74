// Fuzz target: the icon reader of Windows programs (untrusted .exe files chosen as the
// disc's autorun program) and the .ico check, on arbitrary bytes. At start-up a small
// program with two icons is put in an empty corpus folder as the seed.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "winicon/ico_file.h"
#include "winicon/pe_icon.h"
#include "winicon/test_program.h"

namespace {

std::vector<uint8_t> ImageOf(const std::vector<uint8_t>& ico) {
  const uint32_t bytes = ico[14] | (ico[15] << 8) | (ico[16] << 16) | (uint32_t{ico[17]} << 24);
  const uint32_t offset = ico[18] | (ico[19] << 8) | (ico[20] << 16) | (uint32_t{ico[21]} << 24);
  return {ico.begin() + offset, ico.begin() + offset + bytes};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const std::string arg = (*argv)[i];
    struct stat info {};
    if (arg.empty() || arg[0] == '-' || stat(arg.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      continue;
    const std::string seed = arg + "/seed-program";
    if (stat(seed.c_str(), &info) == 0) continue;
    using melvaro::winicon::IconFile;
    const auto a = IconFile(4, 4, std::vector<uint32_t>(16, 0xFF112233u));
    const auto b = IconFile(8, 8, std::vector<uint32_t>(64, 0x00445566u));
    const auto program = melvaro::test::TestProgram({{4, 4, ImageOf(a)}, {8, 8, ImageOf(b)}});
    std::ofstream(seed, std::ios::binary)
        .write(reinterpret_cast<const char*>(program.data()),
               static_cast<std::streamsize>(program.size()));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto ico = melvaro::winicon::FirstIconGroup(bytes)) {
    // What the reader puts together is an icon file by its own check.
    if (!melvaro::winicon::LooksLikeIconFile(*ico)) __builtin_trap();
  }
  melvaro::winicon::LooksLikeIconFile(bytes);
  return 0;
}
