// CReadETF: the module's list of configured files and the ETF update cycle.
//
// PrepareETFList builds the ScanEntry list once from the host's settings
// (six built-in entries, then section "etf") and creates the packers and the
// ESB message of the two ETF messages; the object owns all of them until
// ReleaseETFList. Each UpdateETF call is one tick's step: the header half or
// the component half of the entry under the cursor. For a standard ETF entry
// the header half reads the file's header into the ETFCodeInfo record and
// publishes it as function 112205; the component half reads the basket after
// "TAGTAG" and publishes it as function 112206. A pass over n entries takes
// 2n steps and its last step returns 1; no other step returns 1. An entry
// of type '3' names the Shenzhen cross-market file: its header half reads the
// file (SZKSFile) and publishes a 112205 for every fund it holds, its
// component half a 112206 for every fund (see szks_reader.cc). Entries of
// the codes '9'..'E' belong to the other handlers: their steps return 0.
//
// One object lives for the module's life; it runs on the host's thread.
// Results: 0 success, negative codes as each operation lists; the component
// step returns 4 when the basket cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "etf/etf_records.h"
#include "etf/szks_file.h"
#include "fileutil/file_watch.h"
#include "fileutil/line_list.h"
#include "fileutil/section_reader.h"
#include "plugin/services/host_services.h"
#include "plugin/services/sdk_object.h"
#include "sdk/business_messages.h"
#include "sdk/entry_table.h"
#include "sdk/host_api.h"
#include "sdk/msgkit_api.h"
#include "sdk/scan_entry.h"
#include "text/fields.h"

namespace etf {

// Business functions of the two ETF messages.

// A list larger than this cannot exist in a 32-bit host's address space;
// refusing it on every build keeps the builds alike (allocation failure).
constexpr uint64_t kMaxListBytes = 0x7FFFFFFFu;
// Lines examined for one fund's basket (after "TAGTAG", or after a
// cross-market "[RECORDBEGIN]"); a longer basket is cut here and published
// with its closing row, as receivers expect, and the cut is logged (level 4).
constexpr int kMaxComponentLines = 1000;

class CReadETF {
 public:
  CReadETF() = default;
  virtual ~CReadETF();
  CReadETF(const CReadETF&) = delete;
  CReadETF& operator=(const CReadETF&) = delete;

  // Builds the list and creates the SDK objects. 0; -1 no configuration;
  // -3, -4, -5, -7 a packer or the ESB message was not created; -6 the list
  // could not be allocated. Failures are logged; the object stays not ready.
  int PrepareETFList(sdk::IHostConfig* config);
  // Releases the SDK objects and the list; logs "released" at level 2.
  void ReleaseETFList();

  bool ready() const { return m_iReady == 1; }
  int EntryCount() const { return m_pETFConfig != nullptr ? m_iCount : 0; }
  // Entry i, 0 <= i < EntryCount(); null outside.
  sdk::ScanEntry* Entry(int i);

  // One step of the cycle: -1 when not ready, 1 when the step ends a pass,
  // else the step operation's own result.
  int UpdateETF(int flag);

  // The step operations; flag not 0 reads without sending (result -2).
  int UpdateETFCodeInfo(int flag);   // 0, -1, -2, -3
  int UpdateETFComponent(int flag);  // 0, 4, -2, -3
  // Cross-market steps; the flag is not used. The header step: 0 (also when
  // the file was not read); -1 no list, or the name cannot be resolved.
  // The component step: always 0. A file that ends inside a fund (no
  // "[FUNDEND]" for it, no "[FILEEND]" after it) and is still changing has
  // that fund held: neither step sends it on this pass (logged at level 4
  // once per file state); the funds before it are sent.
  int UpdateSZKSCodeInfo(int flag);
  int UpdateSZKSComponent(int flag);

  // Packs record as one 112205 row and hands it to the host. 0; -1 null
  // record or a missing packer, list or message; -3 no encoded bytes.
  int SendETFCodeInfo(const ETFCodeInfo* record);

  // Fills record from the header of the current entry's file. 0 (also for
  // type '3', nothing read); -1 null record or list, or the name cannot be
  // resolved; -3 empty path; -5 the required key is missing or empty; -6
  // held: the fund has no "TAGTAG" line or no "ENDENDEND" after its basket
  // and the file is still changing (logged at level 4 once per file state;
  // the component step that follows sends nothing either).
  int GetETFCode(ETFCodeInfo* record);
  // Reads the current entry's basket into m_pPackBusi. 0; -1 null argument
  // or list, or the name cannot be resolved; -2 the file cannot be loaded;
  // -3 no section line; -4 no "TAGTAG"; -5 the list is not closed; -6 the
  // code step of this pass held the file (nothing read, nothing logged).
  int GetETFComponent(const char* code, ETFComponentRow* row);
  // Packs the component lines after FileLines[position] ("TAGTAG"). 0; -1
  // null row or packer; -2 the lines ran out before "ENDENDEND".
  int ExplainComponent(size_t position, ETFComponentRow* row, bool v21);

  // The cross-market file's parts. SendSZKSCodeInfo: 0; -1 "FundNum" below
  // 1. DealSZKSFundComponent publishes fund k's block at or after position
  // (moved past what it read): 0; -3 no further block; -5 the block could
  // not be read. ExplainSZKSComponent packs the block whose "[RECORDBEGIN]"
  // is at position into m_pPackBusi: 0; -1 no packer; -2 not closed.
  // SendComponent wraps m_pPackBusi as a 112206: 0; -1 a missing packer or
  // message; -3 no encoded bytes.
  int SendSZKSCodeInfo();
  int DealSZKSFundComponent(int fund, size_t& position);
  int ExplainSZKSComponent(size_t& position);
  int SendComponent(char exchange, const char* code, char channel);
  const SZKSFile& szks_file() const { return m_SZKSFile; }

  // Records the cycle works on; exposed for the step operations and tests.
  ETFCodeInfo m_ETFCodeInfo{};
  ETFComponentRow m_ETFComponentRow{};
  const char* current_file_path() const { return m_cFilePath; }
  int step_value() const { return m_iStep; }
  int cursor() const { return m_iCursor; }

 private:
  void ReadEntries(const plugin::HostSettings& settings);
  sdk::ScanEntry* CurrentEntry();
  // Releases the SDK objects and frees the list, without a log line.
  void ReleaseObjects();
  void PackComponentRow(std::string_view line, bool v21, char type_code);
  // Appends the values of m_SZKSFile's record line position as one row.
  void PackSZKSRecord(size_t position);
  // Whether the current entry's fund in FileLines (loaded from m_cFilePath)
  // lacks its "TAGTAG" line or the "ENDENDEND" after its basket; if so,
  // whether the file is held (FileWatch::Decide). True when held.
  bool HoldIncompleteFund(const fileutil::FileLook& look, bool v21, const char* code);
  // The component step's walk over the funds (may throw std::bad_alloc).
  void DealSZKSFunds();
  // Packs the 112206 envelope around m_pPackBusi and hands it to the host;
  // -3 when the message gives no encoded bytes.
  int PublishComponents(char exchange, const char* code, char channel);

  int m_iReady = 0;
  int m_iCount = 0;
  sdk::ScanEntry* m_pETFConfig = nullptr;
  int m_iCursor = 0;
  int m_iStep = -1;  // -1 header step next, 0 component step next

  plugin::PackerObject m_pPack112205;
  plugin::PackerObject m_pPack112206;
  plugin::MessageObject m_pESBMessge;
  plugin::PackerObject m_pPackBusi;

  char m_cFilePath[sdk::kEntryTextSize] = {};
  bool m_bV21File = false;  // layout of the file last loaded into FileLines
  // FileLines: the lines of the file last loaded. A v21 file is loaded by
  // the code step, whose lookups read its header part (the lines before
  // "TAGTAG"), and its basket is read from the same lines by the component
  // step that follows; every other file is loaded by the component step.
  fileutil::LineList FileLines;
  bool m_bLinesOfThisPass = false;  // FileLines holds m_cFilePath, loaded by this pass's code step
  bool m_bHeldThisPass = false;  // the code step held m_cFilePath: the component step sends nothing
  // The "TAGTAG" line of the entry's fund in FileLines, found by this pass's
  // code step; kNoTagLine when it has not been.
  static constexpr size_t kNoTagLine = static_cast<size_t>(-1);
  size_t m_iTagLineOfThisPass = kNoTagLine;
  fileutil::FileWatch m_FileWatch;        // the states of the entries' files, pass by pass
  fileutil::HeaderLookup m_HeaderLookup;  // the code step's lookups (buffers kept)
  fileutil::CutLine m_CutLine;            // the component line being packed
  SZKSFile m_SZKSFile;                    // the cross-market file of the current type-'3' entry
  int m_iSZKSHeldFund = 0;  // the fund of m_SZKSFile held on this pass (cut at its end); 0 none
};

}  // namespace etf
