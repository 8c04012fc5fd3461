// tarnis-icons: cuts a square out of a frame of the show and writes it at the
// icon theme's sizes, for the desktop entry of the Linux packages.
//
//   tarnis-icons FRAME.png X Y SIDE OUT_DIR NAME SIZE...
//
// writes OUT_DIR/SIZExSIZE/apps/NAME.png for each SIZE, each scaled down from
// the SIDE x SIDE square whose top left corner is at X, Y. The same frame
// gives the same bytes on every run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

bool parse_int(const char* s, int lo, int hi, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: tarnis-icons FRAME.png X Y SIDE OUT_DIR NAME SIZE...\n");
    return 64;
  }
  int x = 0, y = 0, side = 0;
  if (!parse_int(argv[2], 0, 1 << 16, x) || !parse_int(argv[3], 0, 1 << 16, y) ||
      !parse_int(argv[4], 1, 1 << 16, side)) {
    std::fprintf(stderr, "tarnis-icons: X, Y and SIDE must be whole numbers (SIDE at least 1)\n");
    return 64;
  }
  int w = 0, h = 0, channels = 0;
  unsigned char* frame = stbi_load(argv[1], &w, &h, &channels, 3);
  if (!frame) {
    std::fprintf(stderr, "tarnis-icons: cannot read %s: %s\n", argv[1], stbi_failure_reason());
    return 1;
  }
  if (x + side > w || y + side > h) {
    std::fprintf(stderr, "tarnis-icons: the square %d,%d side %d does not fit in the %dx%d frame\n", x, y, side, w, h);
    stbi_image_free(frame);
    return 1;
  }
  const std::filesystem::path out_dir = argv[5];
  const std::string name = argv[6];
  const unsigned char* square = frame + (static_cast<size_t>(y) * w + x) * 3;
  int rc = 0;
  for (int i = 7; i < argc && rc == 0; ++i) {
    int size = 0;
    if (!parse_int(argv[i], 1, side, size)) {
      std::fprintf(stderr, "tarnis-icons: icon size %s is not between 1 and %d\n", argv[i], side);
      rc = 64;
      break;
    }
    std::vector<unsigned char> icon(static_cast<size_t>(size) * size * 3);
    if (!stbir_resize_uint8(square, side, side, w * 3, icon.data(), size, size, size * 3, 3)) {
      std::fprintf(stderr, "tarnis-icons: scaling to %d failed\n", size);
      rc = 1;
      break;
    }
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = out_dir / dim / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / (name + ".png")).string();
    if (ec || !stbi_write_png(path.c_str(), size, size, 3, icon.data(), size * 3)) {
      std::fprintf(stderr, "tarnis-icons: cannot write %s\n", path.c_str());
      rc = 1;
    }
  }
  stbi_image_free(frame);
  return rc;
}
