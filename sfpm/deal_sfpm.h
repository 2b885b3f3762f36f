// CDealsfpm: the fund business parameter announcement file, published as
// one function-112218 message per record of kind "R0106".
//
// The file is read through the analyzer library (sdk/analyzer_api.h), set
// up once by LoadsfpmXml with the entry's path (date patterns kept: the
// analyzer resolves them on every run) and the description file
// "sfpm01MMDD.xml" beside the host executable. Each message is one outer
// row of the fund's fields with its instruments as an inner record set
// (column business_data). The object owns its two packers, its ESB message,
// the analyzer handle and the analyzer object until Releasesfpm (or its
// destructor); it lives for the module's life and runs on the host's
// thread, pausing "interval_time" ms after each message it sends.
// Results: 0 success, negative codes as each operation lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fileutil/dated_name.h"
#include "fileutil/file_watch.h"
#include "platform/platform.h"
#include "plugin/services/sdk_object.h"
#include "sdk/analyzer_api.h"
#include "sdk/business_messages.h"
#include "sdk/host_api.h"
#include "sdk/msgkit_api.h"
#include "sdk/scan_entry.h"

namespace sfpm {

constexpr char kAnnouncementKind[] = "R0106";  // the one record kind published
// The description file, looked up in the host executable's folder.
constexpr char kDescriptionFileName[] = "sfpm01MMDD.xml";
// Instrument rows packed for one record. A listed fund has a handful of
// share classes; a count beyond this is damage, and the rows up to it are
// published (logged at level 8).
constexpr int kMaxInstruments = 1000;
// The analyzer passes over a line longer than this (its documented limit;
// CR LF not counted): the day's file check says so once per file state,
// since the analyzer itself cannot.
constexpr size_t kAnalyzerMaxLineBytes = size_t{64} << 10;
// The file check reads the file to find such a line only up to this size,
// the analyzer's own limit for a data file.
constexpr uint64_t kAnalyzerMaxFileBytes = uint64_t{256} << 20;

// The analyzer library's four exports; the linked library by default. The
// optional reason export may be given too; for the linked library it is
// looked up at run time, and used only when the library has it.
struct AnalyzerCalls {
  int(VM_WINAPI* init)(const char* data_path, const char* description_path);
  sdk::IAnalyzeObject*(VM_WINAPI* create)(int handle);
  void(VM_WINAPI* free_object)(sdk::IAnalyzeObject* object);
  void(VM_WINAPI* uninit)(int handle);
  sdk::AnalyzeErrorFunction error = nullptr;
};
const AnalyzerCalls& LinkedAnalyzer();

class CDealsfpm {
 public:
  CDealsfpm() = default;
  ~CDealsfpm();
  CDealsfpm(const CDealsfpm&) = delete;
  CDealsfpm& operator=(const CDealsfpm&) = delete;

  // Set by InitHQScan from the '9' entry and "miscconfig"/"interval_time".
  void SetPath(const char* path);
  void SetIntervalTime(int ms) { m_iIntervalTime = ms; }

  // Creates the packers and the ESB message (objects of an earlier prepare
  // are released first). 0; -1 no configuration; -2, -3 a packer, -4 the
  // ESB message not created.
  int Preparesfpm(sdk::IHostConfig* config);
  // Initialises the analyzer with the path and the description file. 0; 1
  // not prepared (nothing done); -1 InitAnalyze failed (logged with the
  // description file looked for: whether it exists, its size, and the
  // library's reason when it gives one).
  int LoadsfpmXml();
  // Makes the analyzer object from the handle LoadsfpmXml obtained. 0; -1
  // the library gave none.
  int CreateAnalyzeObject();
  // Whether today's file of path exists. 0; -1 empty path; -2 the name
  // cannot be resolved; -3 the file cannot be opened; -4 held: its last
  // line has no line end and the file is still changing (logged at level 4
  // once per file state; unchanged since the last check, it is taken as it
  // is and the result is 0). When the file has changed since the last
  // check, a line over kAnalyzerMaxLineBytes is logged at level 4 (the
  // first such line, with its number).
  int ChecksfpmPath(const char* path);
  // Publishes every "R0106" record of today's file. 0; -1 no analyzer object.
  // A start of the walk that fails is logged at level 8 with its result,
  // once per state of the file.
  int Dealsfpm01MMDD(int pause_ms);
  // Packs the current record into m_pPacksfpm. 0; -1 a packer or the
  // analyzer object is missing.
  int DealsfpmPacker();
  // Frees the packers, the message and the analyzer object, then
  // uninitialises the analyzer; logs "released" at level 2.
  void Releasesfpm();

  bool prepared() const { return m_iPrepared == 1; }
  bool has_analyze_object() const { return m_szAnalyzesfpmCode != nullptr; }
  const char* path() const { return m_szFilePath; }
  int interval_time() const { return m_iIntervalTime; }
  // For tests: analyzer calls to use instead of the linked library (null
  // restores it).
  void UseAnalyzerForTesting(const AnalyzerCalls* calls);

 private:
  void ReleaseObjects();
  void PackInstruments(int count);
  void LookForLongLines(const char* name);
  // The analyzer's reason for the last failed InitAnalyze, "" when it gives none.
  std::string_view AnalyzerReason() const;

  char m_szFilePath[sdk::kEntryTextSize] = {};
  char m_szToday[fileutil::kDateTextSize] = {};
  plugin::PackerObject m_pPacksfpm;
  plugin::PackerObject m_pPacksfpmBusi;
  plugin::MessageObject m_pESBMessage;
  int m_iPrepared = 0;
  int m_iIntervalTime = 0;
  int m_iAnalyzeHandle = 0;
  sdk::IAnalyzeObject* m_szAnalyzesfpmCode = nullptr;
  fileutil::FileWatch m_FileWatch;  // today's file, check by check
  // Today's file as the last check that took it found it: its long lines
  // are looked for once per state.
  char m_szCheckedName[sdk::kEntryTextSize] = {};
  platform::FileStamp m_checkedStamp;
  const AnalyzerCalls* m_pAnalyzer = &LinkedAnalyzer();
};

}  // namespace sfpm
