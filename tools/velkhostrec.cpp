// velkhostrec: writes the host records the door reads, for demos and tests.
//
//   velkhostrec exitinfo FILE HANDLE     an EXITINFO.BBS whose caller's handle is HANDLE
//   velkhostrec config FILE TEXTPATH     a Config.RA whose text-files path is TEXTPATH
//
// Only the one field is set; every other byte of the record is zero.
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct RecordKind {
  const char* name;
  std::size_t size;    // bytes of the first record
  std::size_t offset;  // the length byte of the field
  std::size_t max;     // characters the field holds
};

constexpr RecordKind kKinds[] = {
    {"exitinfo", 2363, 507, 35},
    {"config", 6331, 812, 60},
};

int Usage() {
  std::fprintf(stderr,
               "usage: velkhostrec exitinfo FILE HANDLE\n"
               "       velkhostrec config FILE TEXTPATH\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  const RecordKind* kind = nullptr;
  for (const RecordKind& k : kKinds)
    if (std::strcmp(argv[1], k.name) == 0) kind = &k;
  if (!kind) return Usage();

  std::size_t n = std::strlen(argv[3]);
  if (n > kind->max) {
    std::fprintf(stderr, "velkhostrec: %s holds at most %zu characters\n", kind->name, kind->max);
    return 2;
  }
  std::vector<unsigned char> record(kind->size, 0);
  record[kind->offset] = static_cast<unsigned char>(n);
  std::memcpy(record.data() + kind->offset + 1, argv[3], n);

  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::perror(argv[2]);
    return 1;
  }
  bool ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
