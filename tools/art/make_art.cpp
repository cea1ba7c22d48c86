// make_art.cpp -- quolva-art: writes "mat.bmp" and "matback.bmp" into the given directory.
#include <cstdio>
#include <string>

#include "background.h"
#include "sprite_sheet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quolva-art OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  if (!WriteBmp(MakeSpriteSheet(), dir + "/mat.bmp") || !WriteBmp(MakeBackground(), dir + "/matback.bmp")) {
    std::fprintf(stderr, "quolva-art: cannot write the pictures into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
