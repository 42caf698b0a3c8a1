// Stands in for saltrun-install in the update tests: records its command
// line, one argument a line, in "<its own path>.record", and ends.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 1) {
    return 2;
  }
  std::string record = std::string(argv[0]) + ".record";
  FILE* file = std::fopen(record.c_str(), "w");
  if (!file) {
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    std::fprintf(file, "%s\n", argv[i]);
  }
  std::fclose(file);
  return 0;
}
