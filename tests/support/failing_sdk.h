// A message SDK that fails on request, for the handlers' failure paths. A
// test program that links failing_sdk.cc defines NewPacker and NewESBMessage
// itself: they hand out the real library's objects (wrapped) until told to
// fail. Linux only: the real library is opened by its path.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct SdkFailures {
  // The n-th NewPacker / NewESBMessage call from now (1 the next one) gives
  // null; 0 never.
  int packer_call_that_fails = 0;
  int message_call_that_fails = 0;
  // A message whose business data holds this text gives no encoded bytes.
  std::string unencodable_marker;
  // A packer asked to put this text throws std::bad_alloc, as if memory ran
  // out while the record was packed.
  std::string out_of_memory_marker;
};

// Replaces the failures in force (SdkFailures{} for none) and restarts the
// call counts.
void SetSdkFailures(const SdkFailures& failures);

// The calls made on ESB messages and their items since the last take, in
// order: "PrepareMessage(0, 112229)", "item 8 SetItemRaw",
// "item 5 SetItemInteger(112205, 0)", "GetEncodedBuffer".
std::vector<std::string> TakeMessageCalls();

}  // namespace testing_support
