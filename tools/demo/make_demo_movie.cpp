// Command line: make_demo_movie DESCRIPTION OUT.swf — writes the described movie, zlib-compressed.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "movie_description.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_demo_movie DESCRIPTION OUT.swf\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "make_demo_movie: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    auto bytes = demo::buildMovie(text);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "make_demo_movie: cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const demo::DescriptionError& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
