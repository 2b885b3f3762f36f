/*
 * Checks which reference-counting calls plugin::MessageObject and plugin::PackerObject make on an
 * SDK object, and in what order. Two fakes append "name.Call" entries to a list owned by the test
 * and keep a count of their own. A test lets an owner adopt a fake, then releases, replaces or
 * destroys, and compares the whole list, so a missing, extra or misplaced call fails it. The list
 * is declared before the fakes, which hold only a raw pointer to it.
 */
#include "plugin/services/sdk_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// A packer that records the calls the owner makes on it and keeps its own
// reference count, so that a second Release shows as a count below zero.
class RecordingPacker final : public sdk::IPacker {
 public:
  RecordingPacker(const char* name, Calls* calls, bool holds_buffer)
      : name_(name), calls_(calls), holds_buffer_(holds_buffer) {}
  int references() const { return references_; }

  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI AddReference() override {
    Record("AddReference");
    return ++references_;
  }
  int VM_WINAPI Release() override {
    Record("Release");
    // Only counts and never deletes: the fakes are locals of the tests, which still read the count
    // after the last reference is gone.
    return --references_;
  }
  int VM_WINAPI Reserved3() override { return -1; }
  int VM_WINAPI StartPacking() override { return 0; }
  int VM_WINAPI Reserved5() override { return -1; }
  int VM_WINAPI DefineField(const char*, char, int, int) override { return 0; }
  int VM_WINAPI PutString(const char*) override { return 0; }
  int VM_WINAPI PutInteger(int) override { return 0; }
  int VM_WINAPI PutDouble(double) override { return 0; }
  int VM_WINAPI PutChar(char) override { return 0; }
  int VM_WINAPI PutRaw(const void*, int) override { return 0; }
  int VM_WINAPI FinishPacking() override { return 0; }
  // Recorded because the answer decides the next step: a null result means there is nothing to
  // free, and ReleasePacker goes straight to Release.
  void* VM_WINAPI GetPackedBuffer() override {
    Record("GetPackedBuffer");
    return holds_buffer_ ? buffer_ : nullptr;
  }
  int VM_WINAPI GetPackedLength() override { return holds_buffer_ ? 1 : 0; }
  int VM_WINAPI Reserved15() override { return -1; }
  int VM_WINAPI Reserved16() override { return -1; }
  int VM_WINAPI Reserved17() override { return -1; }
  int VM_WINAPI Reserved18() override { return -1; }
  int VM_WINAPI FreePackedBuffer(void* buffer) override {
    // A pointer other than the one handed out gets a different entry, so the comparison with the
    // expected list fails.
    Record(buffer == buffer_ ? "FreePackedBuffer" : "FreePackedBuffer(foreign)");
    // From here GetPackedBuffer gives null, as for a packer whose buffer is gone.
    holds_buffer_ = false;
    return 0;
  }

 private:
  void Record(const char* call) { calls_->push_back(name_ + "." + call); }

  std::string name_;
  Calls* calls_;
  bool holds_buffer_;
  // Starts at 0, not 1, so the owner has to add its own reference: a balanced run goes 0, 1, 0,
  // and a Release without an AddReference ends at -1.
  int references_ = 0;
  char buffer_[1] = {0};
};

// The message counterpart of the packer fake. It has no items and no encoded bytes, since these
// tests look only at ownership.
class RecordingMessage final : public sdk::IESBMessage {
 public:
  RecordingMessage(const char* name, Calls* calls) : name_(name), calls_(calls) {}
  int references() const { return references_; }

  int VM_WINAPI Reserved0() override { return -1; }
  int VM_WINAPI AddReference() override {
    calls_->push_back(name_ + ".AddReference");
    return ++references_;
  }
  int VM_WINAPI Release() override {
    calls_->push_back(name_ + ".Release");
    return --references_;
  }
  sdk::IESBItem* VM_WINAPI GetItem(int) override { return nullptr; }
  int VM_WINAPI Reserved4() override { return -1; }
  void* VM_WINAPI GetEncodedBuffer(int*) override { return nullptr; }
  int VM_WINAPI Reserved6() override { return -1; }
  int VM_WINAPI Reserved7() override { return -1; }
  int VM_WINAPI PrepareMessage(int, int) override { return 0; }

 private:
  std::string name_;
  Calls* calls_;
  int references_ = 0;
};

TEST(SdkObjectTest, TakesOneReferenceAndGivesItBackOnce) {
  Calls calls;
  // Declared outside the inner block, so the count can be read after the owner's destructor has
  // run.
  RecordingMessage message("m", &calls);
  {
    plugin::MessageObject owner;
    EXPECT_FALSE(owner);
    ASSERT_TRUE(owner.Adopt(&message));
    EXPECT_TRUE(owner);
    EXPECT_EQ(owner.get(), &message);
    EXPECT_EQ(message.references(), 1);
    owner.Release();
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.get(), nullptr);
    owner.Release();  // empty: nothing more
  }                   // the destructor of an empty owner calls nothing either
  EXPECT_EQ(message.references(), 0);
  EXPECT_EQ(calls, (Calls{"m.AddReference", "m.Release"}));
}

// Nothing calls Release here explicitly, so the "m.Release" entry can come only from the
// destructor.
TEST(SdkObjectTest, DestructorGivesBackWhatIsStillHeld) {
  Calls calls;
  RecordingMessage message("m", &calls);
  {
    plugin::MessageObject owner;
    owner.Adopt(&message);
  }
  EXPECT_EQ(message.references(), 0);
  EXPECT_EQ(calls, (Calls{"m.AddReference", "m.Release"}));
}

TEST(SdkObjectTest, NullFromAFailedFactoryLeavesTheOwnerEmpty) {
  Calls calls;
  RecordingMessage held("old", &calls);
  plugin::MessageObject owner;
  owner.Adopt(&held);
  // Adopting gives back what was held, whether or not the new one came.
  EXPECT_FALSE(owner.Adopt(nullptr));
  EXPECT_FALSE(owner);
  EXPECT_EQ(held.references(), 0);
  EXPECT_EQ(calls, (Calls{"old.AddReference", "old.Release"}));
}

// Both fakes write to one list under their own names, which makes the order between the two
// objects visible: "first.Release" has to stand before "second.AddReference".
TEST(SdkObjectTest, AdoptingOverAHeldObjectReleasesItBeforeTakingTheNew) {
  Calls calls;
  RecordingMessage first("first", &calls);
  RecordingMessage second("second", &calls);
  plugin::MessageObject owner;
  owner.Adopt(&first);
  owner.Adopt(&second);
  EXPECT_EQ(owner.get(), &second);
  owner.Release();
  EXPECT_EQ(first.references(), 0);
  EXPECT_EQ(second.references(), 0);
  EXPECT_EQ(calls, (Calls{"first.AddReference", "first.Release", "second.AddReference",
                          "second.Release"}));
}

TEST(SdkObjectTest, ReleasePackerFreesTheBufferFirstAndOnlyOnce) {
  struct Case {
    bool holds_buffer;
    Calls expected;
  };
  // The buffer is asked for in both cases; only the free depends on the answer. It has to come
  // before Release, after which the owner no longer has a claim on the packer.
  const Case cases[] = {
      {true, {"p.AddReference", "p.GetPackedBuffer", "p.FreePackedBuffer", "p.Release"}},
      {false, {"p.AddReference", "p.GetPackedBuffer", "p.Release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holds_buffer ? "with a packed buffer" : "without one");
    Calls calls;
    RecordingPacker packer("p", &calls, c.holds_buffer);
    {
      plugin::PackerObject owner;
      owner.Adopt(&packer);
      plugin::ReleasePacker(owner);
      EXPECT_FALSE(owner);
      plugin::ReleasePacker(owner);  // empty: no call reaches the packer
    }
    EXPECT_EQ(packer.references(), 0);
    // Compared after the owner's destructor, so the list also covers the second ReleasePacker and
    // the destruction of the empty owner.
    EXPECT_EQ(calls, c.expected);
  }
}

}  // namespace
