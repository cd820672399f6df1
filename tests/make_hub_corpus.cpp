// Writes the hub fuzzer's seed corpus: for every handled metric ID, valid payloads of its record
// in a few shapes, each file the fuzzer's input for that ID (its index in the ascending table of
// handled IDs, then the payload). The seed is fixed, so the files come out the same every time:
//
//     build/release/tests/make_hub_corpus fuzz/corpus/hub
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "metrics/metric_decoder.h"
#include "platform/services/log.h"
#include "random_records.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  struct Shape {
    const char* name;
    RecordShape shape;
  };
  const Shape shapes[] = {
      {"some", {}},
      {"full", kFullRecord},
      {"lists", {.fieldChance = 1.0, .minElements = 2, .maxElements = 3}},
  };
  std::mt19937_64 rng(1);
  const auto routes = metrics::metricRoutes();
  for (std::size_t index = 0; index < routes.size(); ++index) {
    for (const Shape& s : shapes) {
      const platform::Bytes payload =
          randomRecordBytes(*routes[index].record.descriptor, rng, s.shape);
      const std::string path = platform::formatf(
          "%s/%llx_%s", argv[1], static_cast<unsigned long long>(routes[index].metricID), s.name);
      std::ofstream file(path, std::ios::binary);
      file.put(static_cast<char>(index));
      file.write(payload.data(), static_cast<std::streamsize>(payload.size()));
      if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
