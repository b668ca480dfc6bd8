// Placeholder entry until the conversion lands: names the program and says, per argument, that
// conversion is not built yet.
#include <cstdio>

int main(int argc, char** argv) {
  std::printf("Quillon %s\n", QUILLON_VERSION);
  for (int i = 1; i < argc; ++i) {
    std::printf("%s: conversion is not built yet\n", argv[i]);
  }
  return 1;
}
