// CDealSzPcf: the Shenzhen fifth-edition PCF files, one XML file per fund.
//
// LoadPcfFile reads one file (its configured path resolved to today's
// name) into a PcfRecord and keeps it in a table keyed by the fund's
// "SecurityID"; a later load of the same code replaces the record, and
// records are never removed. Each call takes one stat of the file: a file
// read before is read again only when its size or modification time has
// changed. A file that is not well-formed XML (one still being copied) is
// held with a level-4 line; once it has stayed unchanged for a call it is
// refused with a level-8 line, as is at once a file that breaks a bound
// below, has no "Version" or is not a regular file. Each line names the
// file and the reason, once per state of the file. DealPcf publishes every record of the table in
// ascending code order, each as a code-information message (function
// 112205) followed by a component message (112206), on every call; what
// the messages derive from the texts (numbers, status, market codes) is
// worked out once, when the file loads.
//
// The object owns its two packers, its ESB message (created by PrePare,
// released at destruction) and the table. It is one static object of the
// module, used only on the host's calling thread; InitHQScan and TimeCall
// decide when it loads and publishes, and keep the entries' done flags.
//
// Results: PrePare 0, -1 a packer or -2 the ESB message was not created;
// LoadPcfFile 0 loaded (also: loaded before and unchanged), -1 not; DayChanged -1
// once on the first check of a new day, else 0; DealPcf 0 all published, -3
// otherwise. Nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "fileutil/dated_name.h"
#include "pcf/pcf_record.h"
#include "platform/platform.h"
#include "plugin/services/sdk_object.h"
#include "sdk/business_messages.h"
#include "sdk/msgkit_api.h"

namespace pcf {

// Business functions of the two messages.

// Components one fund may declare ("TotalRecordNum"). Real funds have at
// most a few thousand; a larger count is a broken or hostile file, and
// refusing it keeps a 7-digit count from costing gigabytes (194 bytes per
// entry).
constexpr int kMaxComponents = 100000;

// Bytes of NUL after the file's text in the copy handed to the XML parser:
// in UTF-8 mode it steps over up to three bytes after a lead byte, also
// over a terminator, so a file ending inside a sequence must find more
// zero bytes there, not the end of the buffer.
constexpr size_t kParserPadding = 8;

// Bytes a PCF file may have. Real files carry about 490 bytes of XML per
// component (48 KB for 100), so a fund at kMaxComponents fits with room
// to spare; a larger file, or a device read without end, is refused
// before anything is read.
constexpr uint64_t kMaxPcfFileBytes = uint64_t{64} << 20;

// Element nesting a PCF file may have. The layout has four levels (root,
// "Components", "Component", its values); the parser and the document's
// destruction recurse once per level, so a file of a few ten thousand
// nested elements would exhaust a host thread's stack.
constexpr int kMaxElementDepth = 32;

// Attributes one element may carry. Elements of the layout carry none but
// the root's namespace declarations; the parser checks each attribute
// against all before it, so a few ten thousand would cost it minutes.
constexpr int kMaxAttributes = 16;

class CDealSzPcf {
 public:
  CDealSzPcf() = default;
  ~CDealSzPcf();
  CDealSzPcf(const CDealSzPcf&) = delete;
  CDealSzPcf& operator=(const CDealSzPcf&) = delete;

  // Starts the day tracking and creates the two packers and the message.
  int PrePare();
  bool prepared() const { return m_bInit == 1; }

  // Reads the file of path (date patterns resolved on a copy) for an entry
  // of type_code ('<'..'B', 'E') into the table. 0 or -1.
  int LoadPcfFile(const char* path, char type_code);

  // -1 when today differs from the remembered day (which is then updated,
  // and what was known of the files forgotten), else 0.
  int DayChanged();
  // Forgets what was known of the files: each is read on its next load.
  void ForgetFiles() { m_files.clear(); }

  // Publishes every record. 0, or -3 (a missing object or a message that
  // could not be encoded; the records after it wait for the next call).
  int DealPcf();

  // The table, for tests: key = "SecurityID".
  const std::map<std::string, std::unique_ptr<PcfRecord>>& records() const { return m_mapPcf; }

 private:
  // What became of the last read of one file.
  enum class Outcome {
    kLoaded,   // its record is in the table
    kMissing,  // no file: nothing remembered, tried on every pass
    kHeld,     // not well-formed XML: refused once it stays unchanged a pass
    kRefused,  // does not load: not read again until it changes
    kRetried,  // a read failed or memory ran out: tried again on every pass
  };
  struct FileState {
    platform::FileStamp stamp;  // taken before the read
    Outcome outcome = Outcome::kMissing;
    std::string reason;  // of a held file, for the line that refuses it
  };
  // A file is known by the entry type it was read for followed by its
  // resolved name; looked up without a copy (a pass allocates nothing).
  using FileTable = std::map<std::string, FileState, std::less<>>;

  int LoadResolved(const char* resolved_path, char type_code);
  Outcome ReadFile(const char* resolved_path, char type_code, std::string* reason);
  int SendPacked(int function);
  void PackCodeInfo(const PcfRecord& record);
  void PackComponentRows(const PcfRecord& record);
  void PackComponentMessage(const PcfRecord& record);
  void ReleaseObjects();

  int m_bInit = 0;
  std::map<std::string, std::unique_ptr<PcfRecord>> m_mapPcf;
  FileTable m_files;            // of today's names
  fileutil::DayTracker m_days;  // m_szCurDate and the last observed day
  plugin::PackerObject m_pPack;
  plugin::PackerObject m_pPackBusi;
  plugin::MessageObject m_pESBMessage;
};

}  // namespace pcf
