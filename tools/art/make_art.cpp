// make_art.cpp -- quolva-art: writes "mat.bmp" and "matback.bmp" into the given directory, or
// with "icon SIZE PATH" the desktop icon as a PNG.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "background.h"
#include "icon.h"
#include "sprite_sheet.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "icon") {
    const int size = std::atoi(argv[2]);
    if (size < 16 || size > 1024) {
      std::fprintf(stderr, "quolva-art: icon size must be 16..1024, not %s\n", argv[2]);
      return 2;
    }
    if (!WritePng(MakeIcon(size), argv[3])) {
      std::fprintf(stderr, "quolva-art: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: quolva-art OUTPUT_DIR\n       quolva-art icon SIZE OUTPUT.png\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!WriteBmp(MakeSpriteSheet(), dir + "/mat.bmp") || !WriteBmp(MakeBackground(), dir + "/matback.bmp")) {
    std::fprintf(stderr, "quolva-art: cannot write the pictures into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
