// A machine without the GBK converter: run with iconv_open failing for every
// code page (tests/support/iconv_unavailable.cc preloaded), as on a Linux
// whose C library lacks its gconv modules. The platform says so with the
// code page and what to install; the module's InitHQScan refuses with one
// level-16 line and reads nothing, where it would otherwise publish names
// whose Chinese has become '?'.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "plugin/exports.h"
#include "tests/support/map_config.h"
#include "tests/support/module_callbacks.h"

#ifndef VONMAR_MODULE_PATH
#error "VONMAR_MODULE_PATH names the built module"
#endif

namespace {

TEST(NoConverter, TheCheckNamesTheCodePageAndWhatToInstall) {
  std::string problem = "untouched";
  ASSERT_FALSE(platform::CheckGbkConverter(&problem));
  for (const char* part : {"iconv cannot open code page CP936 (GBK): ", "Invalid argument",
                           "gconv modules", "libc6", "/gconv)"}) {
    EXPECT_NE(problem.find(part), std::string::npos) << part << " not in: " << problem;
  }
  EXPECT_FALSE(platform::CheckGbkConverter(nullptr));
  // What the check guards against: the conversions themselves cannot tell
  // a missing converter from characters GBK lacks.
  EXPECT_EQ(platform::Utf8ToGbk("\xE4\xB8\xAD\xE6\x96\x87"), "??");
}

TEST(NoConverter, InitHQScanFailsWithALevelSixteenLineAndNothingIsRead) {
  void* module = dlopen(VONMAR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  testing_support::ModuleReceived received;
  testing_support::g_module_received = &received;
  auto reg = reinterpret_cast<vonmar_api::CallbackRegisterFn>(dlsym(module, "CallbackRegister"));
  auto init = reinterpret_cast<vonmar_api::InitHQScanFn>(dlsym(module, "InitHQScan"));
  auto tick = reinterpret_cast<vonmar_api::TimeCallFn>(dlsym(module, "TimeCall"));
  auto release = reinterpret_cast<vonmar_api::ReleaseHQScanFn>(dlsym(module, "ReleaseHQScan"));
  ASSERT_TRUE(reg && init && tick && release);
  ASSERT_EQ(reg(sdk::kCallbackData, reinterpret_cast<void*>(&testing_support::ReceiveData)), 0);
  ASSERT_EQ(reg(sdk::kCallbackLog, reinterpret_cast<void*>(&testing_support::ReceiveLog)), 0);

  // A list that would otherwise be read: eight entries, the first with a file.
  testing_support::MapConfig config;
  config.Set("etf", "count", "8");
  config.Set("etf", "etfpath0", "/nonexistent/510050.ETF");
  EXPECT_EQ(init(nullptr, 0, 0, &config), -2);
  std::string problem;
  ASSERT_FALSE(platform::CheckGbkConverter(&problem));
  // "[InitHQScan]GBK编码转换不可用(" problem "),不读取任何文件!" in GBK.
  const std::string expected =
      "vonmar.dll...[InitHQScan]"
      "GBK\xB1\xE0\xC2\xEB\xD7\xAA\xBB\xBB\xB2\xBB\xBF\xC9\xD3\xC3(" +
      problem + "),\xB2\xBB\xB6\xC1\xC8\xA1\xC8\xCE\xBA\xCE\xCE\xC4\xBC\xFE!";
  ASSERT_EQ(received.logs.size(), 1u);
  EXPECT_EQ(received.logs[0].level, 16);
  EXPECT_EQ(received.logs[0].text, expected);
  EXPECT_TRUE(config.keys_read.empty()) << "the configuration was read: " << config.keys_read[0];

  // No list: every tick is refused as before InitHQScan, and nothing goes out.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(tick(0), -1) << "tick " << i;
  EXPECT_TRUE(received.messages.empty());
  EXPECT_EQ(received.logs.size(), 1u);
  release();
  testing_support::g_module_received = nullptr;
  dlclose(module);
}

}  // namespace
