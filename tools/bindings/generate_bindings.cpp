// Writes the page's typed bindings (the TypeScript module) to the path given, or to standard
// output without one.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "ipc/typescript_bindings.h"

int main(int argc, char** argv) {
  std::string text;
  try {
    text = notes_desktop_lib::ipc::typescript_bindings();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bindings: %s\n", e.what());
    return 1;
  }
  if (argc < 2) {
    std::cout << text;
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "bindings: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
