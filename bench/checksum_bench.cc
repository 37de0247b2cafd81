// checksum-bench: throughput of checksumOf(), compiled from the installer's
// own bundle/Checksum.cc.
//
//   checksum-bench [--size BYTES] [--reps N] [--file PATH [--write-dir DIR]]
//                  [--csv]
//
// "memory": a heap buffer of SIZE bytes (64 MiB unless told), written once
// and hashed once before timing, so only the hash is timed.
// "mapped": PATH mapped afresh for every repetition and hashed, so each
// repetition also pays for faulting the pages in from the page cache. That
// is what the installer pays when it checks the archive that sits in its own
// read-only data. The file is read once beforehand so that it is cached.
// With --write-dir, the mapped file is also written to a new file in DIR
// four ways, one of each per repetition in turn, each from a fresh mapping:
// "write", one write() of the whole archive (the install's copy step with
// no check); "touch+write", one byte of every page read first, so that the
// pages are mapped before write() copies them; "check+write", the whole
// archive hashed, then written (the check done first, as the installer
// does it); "fused", each 1 MiB hashed and then written at once, while it
// is still in the cache. The fused
// hashes are of the pieces, not of the whole, but the work is the same as
// a streaming hash's. The file is removed after each, outside the timing.
// Each figure is the median of the repetitions; GB are 10^9 bytes. The
// last CSV column is the checksum for "memory" and "mapped", and for the
// copies an exclusive-or of what was hashed, kept only so that no hashing
// can be left out by the compiler.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bundle/Checksum.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename F>
double seconds(F&& f) {
  auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(bool csv, const char* name, std::size_t size, int reps,
            const std::vector<double>& times, std::uint64_t sum) {
  double m = median(times);
  double best = *std::min_element(times.begin(), times.end());
  if (csv)
    std::printf("%s,%zu,%d,%.6f,%.6f,%.3f,%016jx\n", name, size, reps, m, best,
                static_cast<double>(size) / m / 1e9,
                static_cast<std::uintmax_t>(sum));
  else
    std::printf("%-7s %zu bytes: median %.3f ms (best %.3f ms) over %d, "
                "%.2f GB/s\n",
                name, size, m * 1e3, best * 1e3, reps,
                static_cast<double>(size) / m / 1e9);
}

bool writeAll(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, bytes, size);
    if (done < 0 && errno == EINTR)
      continue;
    if (done <= 0)
      return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

enum class Way { write, touchThenWrite, checkThenWrite, fused };

// One copy of the mapped archive into a new file in `dir`, `way` as above.
// Returns the seconds taken, or a negative number on failure.
double copyOnce(int source, std::size_t size, const std::string& dir, Way way,
                std::uint64_t& sum) {
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, source, 0);
  if (map == MAP_FAILED)
    return -1;
  const auto* bytes = static_cast<const unsigned char*>(map);
  std::string path = dir + "/checksum-bench.XXXXXX";
  int out = mkstemp(path.data());
  if (out < 0) {
    munmap(map, size);
    return -1;
  }
  constexpr std::size_t piece = std::size_t{1} << 20;
  bool ok = true;
  double taken = seconds([&] {
    switch (way) {
      case Way::write:
        ok = writeAll(out, bytes, size);
        break;
      case Way::touchThenWrite: {
        unsigned char seen = 0;
        for (std::size_t at = 0; at < size; at += 4096)
          seen ^= *static_cast<const volatile unsigned char*>(bytes + at);
        sum ^= seen;
        ok = writeAll(out, bytes, size);
        break;
      }
      case Way::checkThenWrite:
        sum ^= checksumOf(bytes, size);
        ok = writeAll(out, bytes, size);
        break;
      case Way::fused:
        for (std::size_t at = 0; ok && at < size; at += piece) {
          std::size_t n = std::min(piece, size - at);
          sum ^= checksumOf(bytes + at, n);
          ok = writeAll(out, bytes + at, n);
        }
        break;
    }
    ok = close(out) == 0 && ok;
  });
  unlink(path.c_str());
  munmap(map, size);
  return ok ? taken : -1;
}

bool writeFourWays(int source, std::size_t size, const std::string& dir,
                   int reps, bool csv) {
  const Way ways[] = {Way::write, Way::touchThenWrite, Way::checkThenWrite,
                      Way::fused};
  const char* names[] = {"write", "touch+write", "check+write", "fused"};
  constexpr int count = 4;
  std::vector<double> times[count];
  std::uint64_t sum = 0;
  for (int r = 0; r < reps; ++r)
    for (int k = 0; k < count; ++k) {
      int w = (k + r) % count;  // the first of each round moves on
      double t = copyOnce(source, size, dir, ways[w], sum);
      if (t < 0) {
        std::perror(dir.c_str());
        return false;
      }
      times[w].push_back(t);
    }
  for (int w = 0; w < count; ++w)
    report(csv, names[w], size, reps, times[w], sum);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t size = std::size_t{64} << 20;
  int reps = 15;
  std::string file;
  std::string writeDir;
  bool csv = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--size" && i + 1 < argc)
      size = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--reps" && i + 1 < argc)
      reps = std::atoi(argv[++i]);
    else if (arg == "--file" && i + 1 < argc)
      file = argv[++i];
    else if (arg == "--write-dir" && i + 1 < argc)
      writeDir = argv[++i];
    else if (arg == "--csv")
      csv = true;
    else {
      std::fprintf(stderr, "usage: checksum-bench [--size BYTES] [--reps N] "
                           "[--file PATH [--write-dir DIR]] [--csv]\n");
      return 2;
    }
  }
  if (reps < 1 || size == 0)
    return 2;
  if (csv)
    std::printf("case,bytes,reps,median_s,best_s,gb_per_s,result\n");

  std::vector<unsigned char> buffer(size);
  std::uint64_t state = 1;
  for (auto& byte : buffer) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    byte = static_cast<unsigned char>(state >> 56);
  }
  const std::uint64_t sum = checksumOf(buffer.data(), buffer.size());
  std::vector<double> times;
  for (int r = 0; r < reps; ++r) {
    std::uint64_t again = 0;
    times.push_back(seconds([&] { again = checksumOf(buffer.data(), size); }));
    if (again != sum) {
      std::fprintf(stderr, "checksum-bench: the checksum changed\n");
      return 1;
    }
  }
  report(csv, "memory", size, reps, times, sum);

  if (!file.empty()) {
    int fd = open(file.c_str(), O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0) {
      std::perror(file.c_str());
      return 1;
    }
    std::size_t fileSize = static_cast<std::size_t>(info.st_size);
    std::vector<char> chunk(1 << 20);
    while (read(fd, chunk.data(), chunk.size()) > 0) {
    }
    std::uint64_t fileSum = 0;
    bool first = true;
    times.clear();
    for (int r = 0; r < reps; ++r) {
      void* map = mmap(nullptr, fileSize, PROT_READ, MAP_PRIVATE, fd, 0);
      if (map == MAP_FAILED) {
        std::perror("mmap");
        return 1;
      }
      std::uint64_t again = 0;
      times.push_back(seconds([&] {
        again = checksumOf(static_cast<const unsigned char*>(map), fileSize);
      }));
      munmap(map, fileSize);
      if (!first && again != fileSum) {
        std::fprintf(stderr, "checksum-bench: the file's checksum changed\n");
        return 1;
      }
      fileSum = again;
      first = false;
    }
    report(csv, "mapped", fileSize, reps, times, fileSum);
    if (!writeDir.empty() &&
        !writeFourWays(fd, fileSize, writeDir, reps, csv))
      return 1;
    close(fd);
  }
  return 0;
}
