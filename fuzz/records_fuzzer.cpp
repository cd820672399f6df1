// Feeds arbitrary bytes to the decoder of every record type: the first byte picks the type, the
// rest is the payload. A decoded record must form its dictionary and survive an encode/decode
// round trip unchanged.
#include <cstdint>
#include <cstdlib>

#include "platform/services/log.h"
#include "records/records.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::setLogSink([](std::string_view) {});  // decoding logs metric tags; keep runs quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto records = allRecordDescriptors();
  const RecordDescriptor& type = *records[data[0] % records.size()];

  std::shared_ptr<WireCodable> record = type.create();
  WireReader reader(data + 1, size - 1);
  if (!record->readFrom(reader)) return 0;

  const platform::Dictionary dictionary = record->dictionaryRepresentation();
  (void)dictionary.textForm();

  WireWriter writer;
  record->writeTo(writer);
  std::shared_ptr<WireCodable> again = type.create();
  WireReader second(writer.span());
  check(again->readFrom(second));
  check(again->isEqual(record.get()));
  check(again->hash() == record->hash());
  check(again->dictionaryRepresentation() == dictionary);

  std::shared_ptr<WireCodable> copy = record->copyWithZone();
  check(copy->isEqual(record.get()));
  copy->mergeFrom(*record);
  return 0;
}
