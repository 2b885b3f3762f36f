// The module as a host sees it: the shared library loaded by path, its ten
// exports looked up by name, the callbacks registered through
// CallbackRegister and the configuration served by a host object.
#include "plugin/exports.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "msgkit/decoder.h"
#include "tests/support/host_double.h"
#include "tests/support/module_callbacks.h"

#ifndef VONMAR_MODULE_PATH
#error "VONMAR_MODULE_PATH names the built module"
#endif

namespace {

using testing_support::Gbk;

using Received = testing_support::ModuleReceived;
using testing_support::ReceiveData;
using testing_support::ReceiveLog;

// One fresh load of the module per test: its static handler objects and
// registrations start from scratch.
class LoadedModule : public ::testing::Test {
 protected:
  // RTLD_NOW resolves every symbol the module needs during the load, so a missing one fails here
  // with the dlerror text rather than in the middle of a test. RTLD_LOCAL keeps its symbols out of
  // the global scope, so the tests reach the exports through dlsym on this handle.
  void SetUp() override {
    handle_ = dlopen(VONMAR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
    // The registered receivers are plain functions without a fixture argument; this global tells
    // them where to record.
    testing_support::g_module_received = &received_;
  }
  // Runs even when SetUp failed its assertion, hence the null check on the handle. The global is
  // cleared before received_ is destroyed, so it never points at a dead fixture.
  void TearDown() override {
    testing_support::g_module_received = nullptr;
    if (handle_ != nullptr) dlclose(handle_);
  }
  template <typename Fn>
  Fn Export(const char* name) {
    void* symbol = dlsym(handle_, name);
    // EXPECT rather than ASSERT, because the ASSERT macros need a function returning void.
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<Fn>(symbol);
  }
  void RegisterBoth() {
    auto reg = Export<vonmar_api::CallbackRegisterFn>("CallbackRegister");
    ASSERT_EQ(reg(sdk::kCallbackData, reinterpret_cast<void*>(&ReceiveData)), 0);
    ASSERT_EQ(reg(sdk::kCallbackLog, reinterpret_cast<void*>(&ReceiveLog)), 0);
  }
  // Ticks until one returns 1 (at most limit ticks); the number of ticks.
  // Entries without a file fail their steps, so other results vary.
  int TicksToPassEnd(int limit) {
    auto tick = Export<vonmar_api::TimeCallFn>("TimeCall");
    for (int n = 1; n <= limit; ++n) {
      if (tick(0) == 1) return n;
    }
    // No tick returned 1 within the limit; -1 cannot be mistaken for a count, which starts at 1.
    return -1;
  }

  void* handle_ = nullptr;
  Received received_;
  testing_support::MapConfig config_;
};

TEST_F(LoadedModule, ConstantExports) {
  EXPECT_EQ(Export<vonmar_api::StartScanFn>("StartScan")(1, 2, 3, 4), 0);
  EXPECT_EQ(Export<vonmar_api::DemandStockFn>("DemandStock")(1, 2, 3, 4), 0);
  EXPECT_EQ(Export<vonmar_api::RealCallFn>("RealCall")(), 1);
  EXPECT_EQ(Export<vonmar_api::SpecialDealFn>("SpecialDeal")(7), 0);
  // No result is compared here: the call only has to resolve and return.
  Export<vonmar_api::StopScanFn>("StopScan")();
}

TEST_F(LoadedModule, GetPropertyFillsThreeTextsOrNothing) {
  auto get = Export<vonmar_api::GetPropertyFn>("GetProperty");
  char name[16], file[16], version[16];
  std::memset(name, 'x', sizeof name);
  std::memset(file, 'x', sizeof file);
  std::memset(version, 'x', sizeof version);
  char* const buffers[] = {name, file, version};
  // Each round nulls one buffer and keeps the other two valid, so a copy made before all three
  // pointers are checked would show in name, which is valid in rounds 1 and 2.
  for (int null_at = 0; null_at < 3; ++null_at) {
    char* b[3] = {buffers[0], buffers[1], buffers[2]};
    b[null_at] = nullptr;
    EXPECT_EQ(get(b[0], b[1], b[2], 0), -1) << null_at;
  }
  EXPECT_EQ(std::string(name, sizeof name), std::string(16, 'x')) << "nothing written";
  ASSERT_EQ(get(name, file, version, 0), 0);
  // The explicit length takes in the terminator and one byte after it: 3 letters, the zero and an
  // untouched x make 5. This catches padding or a write past the terminator.
  EXPECT_EQ(std::string(name, 5), std::string("ETF\0x", 5));
  EXPECT_EQ(std::string(file, 12), std::string("vonmar.dll\0x", 12));
  EXPECT_EQ(std::string(version, 10), std::string("V8.0.9.4\0x", 10));
}

TEST_F(LoadedModule, CallbackKindsOtherThanOneAndTwoAreRefused) {
  auto reg = Export<vonmar_api::CallbackRegisterFn>("CallbackRegister");
  for (int kind : {0, 3, -1, 100}) {
    EXPECT_EQ(reg(kind, reinterpret_cast<void*>(&ReceiveLog)), -1) << kind;
  }
  // A refused kind registered nothing: the list-ready line is not delivered.
  ASSERT_EQ(Export<vonmar_api::InitHQScanFn>("InitHQScan")(nullptr, 0, 0, &config_), 0);
  EXPECT_TRUE(received_.logs.empty());
  Export<vonmar_api::ReleaseHQScanFn>("ReleaseHQScan")();
}

TEST_F(LoadedModule, LifecycleOfTheTick) {
  RegisterBoth();
  auto tick = Export<vonmar_api::TimeCallFn>("TimeCall");
  EXPECT_EQ(tick(0), -1) << "before InitHQScan";
  EXPECT_EQ(Export<vonmar_api::InitHQScanFn>("InitHQScan")(nullptr, 0, 0, nullptr), -1);
  ASSERT_FALSE(received_.logs.empty());
  EXPECT_EQ(received_.logs.back().level, 8);
  EXPECT_EQ(received_.logs.back().text, "vonmar.dll..." + Gbk("配置资源为空：pConfig == NULL!"));
  EXPECT_EQ(tick(0), -1) << "after a refused InitHQScan";

  // Drops the refusal line, so that front() below is the first line of the accepted call.
  received_.logs.clear();
  ASSERT_EQ(Export<vonmar_api::InitHQScanFn>("InitHQScan")(nullptr, 0, 0, &config_), 0);
  // Every built-in setting is missing: each is reported at level 4, then
  // the list is ready at level 2.
  ASSERT_FALSE(received_.logs.empty());
  EXPECT_EQ(received_.logs.front().level, 4);
  EXPECT_EQ(received_.logs.front().text, "vonmar.dll..." + Gbk("从配置中取etfpath0失败！"));
  EXPECT_EQ(received_.logs.back().level, 2);
  EXPECT_EQ(received_.logs.back().text, "vonmar.dll..." + Gbk("准备完闭!"));

  // With no count configured the list has six entries, at two ticks each. The repeat shows that a
  // finished pass starts over by itself.
  EXPECT_EQ(TicksToPassEnd(100), 12);
  EXPECT_EQ(TicksToPassEnd(100), 12) << "the second pass";
  Export<vonmar_api::ReleaseHQScanFn>("ReleaseHQScan")();
  EXPECT_EQ(received_.logs.back().text, "vonmar.dll..." + Gbk("释放资源退出完闭!"));
  EXPECT_EQ(tick(0), -1) << "after ReleaseHQScan";
}

TEST_F(LoadedModule, APassTakesTwoTicksPerEntry) {
  RegisterBoth();
  // Must precede InitHQScan, which reads the count while building the list; 8 entries then give 16
  // ticks.
  config_.Set("etf", "count", "8");
  ASSERT_EQ(Export<vonmar_api::InitHQScanFn>("InitHQScan")(nullptr, 0, 0, &config_), 0);
  EXPECT_EQ(TicksToPassEnd(100), 16);
  Export<vonmar_api::ReleaseHQScanFn>("ReleaseHQScan")();
}

TEST_F(LoadedModule, AHugeCountIsAnAllocationFailureNotAShortList) {
  RegisterBoth();
  // The count itself fits a signed 32-bit int, but the byte total does not: the expected
  // 6148000000000 is 2000000000 entries of 3074 bytes, so the size has to be computed in 64 bits.
  config_.Set("etf", "count", "2000000000");
  EXPECT_EQ(Export<vonmar_api::InitHQScanFn>("InitHQScan")(nullptr, 0, 0, &config_), -6);
  ASSERT_FALSE(received_.logs.empty());
  EXPECT_EQ(received_.logs.back().level, 16);
  EXPECT_EQ(received_.logs.back().text, "vonmar.dll..." + Gbk("申请空间: 6148000000000错误！"));
  // The failed call leaves no list to tick, and ReleaseHQScan must still be callable after it.
  EXPECT_EQ(Export<vonmar_api::TimeCallFn>("TimeCall")(0), -1);
  Export<vonmar_api::ReleaseHQScanFn>("ReleaseHQScan")();
}

}  // namespace
