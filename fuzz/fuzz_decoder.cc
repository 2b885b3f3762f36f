// Fuzz target: the message and record-set decoders on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "msgkit/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit::Message message;
  msgkit::DecodeMessage(data, size, &message);
  msgkit::RecordSet set;
  msgkit::DecodeRecordSet(data, size, &set);
  // The data item on its own too, as the host renders it.
  if (const msgkit::Item* item = message.Find(8); item != nullptr) {
    msgkit::DecodeRecordSet(item->raw.data(), item->raw.size(), &set);
  }
  return 0;
}
