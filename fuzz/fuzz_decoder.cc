// Fuzz target: the message and record-set decoders on arbitrary bytes, both
// ways of reading. The readers must give the owned decode's status and show
// every value it copied; a difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "msgkit/decoder.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

// The counts are compared first because the loops below index the view with the owned set's sizes,
// so a view with fewer rows or columns would be read out of range. A nested set goes through this
// same function, one call deeper for each level.
void CompareSets(const msgkit::RecordSetView& view, const msgkit::RecordSet& set) {
  Require(view.column_count() == set.columns.size() && view.row_count() == set.rows.size());
  for (size_t c = 0; c < set.columns.size(); ++c) {
    Require(view.column(c).name == set.columns[c].name);
    Require(view.column(c).type == set.columns[c].type);
  }
  for (size_t r = 0; r < set.rows.size(); ++r) {
    for (size_t c = 0; c < set.columns.size(); ++c) {
      const msgkit::ValueView& value = view.value(r, c);
      const msgkit::Value& owned = set.rows[r][c];
      if (owned.type == 'I') {
        Require(value.integer() == owned.integer);
      } else if (owned.type == 'F') {
        const double number = value.number();
        // Compared as bytes and not with ==, so that a NaN matches the same NaN while 0.0 and -0.0
        // count as different.
        Require(std::memcmp(&number, &owned.number, sizeof number) == 0);
      } else {
        Require(value.bytes() == owned.bytes);
      }
      const std::optional<msgkit::RecordSetView> nested = view.nested(value);
      // Both sides must agree on whether a nested set exists before either is dereferenced.
      Require(nested.has_value() == (owned.nested != nullptr));
      if (nested) CompareSets(*nested, *owned.nested);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit::Message message;
  const msgkit::DecodeStatus message_status = msgkit::DecodeMessage(data, size, &message);
  msgkit::MessageReader message_reader;
  // This and the next checks hold for a failed decode too: status, item count and data status must
  // match whatever the bytes.
  Require(message_reader.Decode(data, size) == message_status);
  Require(message_reader.items().size() == message.items.size());
  Require(message_reader.data_status() == message.data_status);
  Require(message_reader.data().has_value() == message.data.has_value());
  if (message.data) CompareSets(*message_reader.data(), *message.data);

  msgkit::RecordSet set;
  const msgkit::DecodeStatus set_status = msgkit::DecodeRecordSet(data, size, &set);
  msgkit::RecordSetReader set_reader;
  Require(set_reader.Decode(data, size) == set_status);
  // On a failed decode the equal status is all that is required; the sets are compared only after
  // kOk.
  if (set_status == msgkit::DecodeStatus::kOk) CompareSets(*set_reader.set(), set);

  // The data item on its own too, as the host renders it.
  if (const msgkit::Item* item = message.Find(8); item != nullptr) {
    // The status is dropped and set is reused, since nothing is compared after this call.
    msgkit::DecodeRecordSet(item->raw.data(), item->raw.size(), &set);
  }
  return 0;
}
