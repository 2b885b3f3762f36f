// CDealSzPcf: preparation, loading one PCF file, the day check, destruction.
#include "pcf/deal_sz_pcf.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "pcf/pcf_text.h"
#include "platform/platform.h"
#include "plugin/services/host_services.h"
#include "text/numbers.h"
#include "text/text_copy.h"
#include "text/xml_shape.h"

namespace pcf {
namespace {

using plugin::LogText;
using plugin::WriteLog;

constexpr size_t kPathSize = 1024;  // the working copy of a configured path

// The element texts of a document, read with TinyXML's white-space
// condensing turned off: a component code keeps its leading space and a
// name its inner runs of spaces. The setting is global to TinyXML (the
// analyzer uses it too), so it is restored when the load ends.
class KeepWhiteSpace {
 public:
  KeepWhiteSpace() : saved_(TiXmlBase::IsWhiteSpaceCondensed()) {
    TiXmlBase::SetCondenseWhiteSpace(false);
  }
  ~KeepWhiteSpace() { TiXmlBase::SetCondenseWhiteSpace(saved_); }
  KeepWhiteSpace(const KeepWhiteSpace&) = delete;
  KeepWhiteSpace& operator=(const KeepWhiteSpace&) = delete;

 private:
  bool saved_;
};

// How reading a file's text went.
enum class ReadResult { kRead, kMissing, kNotRegular, kTooLarge, kReadFailed };

// The whole regular file (platform::ReadRegularFileUpTo: a FIFO or a
// device is refused without waiting on it, a file over kMaxPcfFileBytes is
// not read). Line breaks are normalised as TinyXML's own file loading does
// (CR LF and a lone CR become LF), the text ends at its first zero byte as
// it would there, and kParserPadding zero bytes follow it.
ReadResult ReadDocumentText(const char* path, std::string* text, int* error) {
  const int read = platform::ReadRegularFileUpTo(path, kMaxPcfFileBytes, text, error);
  if (read == -1)
    return *error == ENOENT || *error == ENOTDIR ? ReadResult::kMissing : ReadResult::kNotRegular;
  if (read == 2) return ReadResult::kTooLarge;
  if (read != 0) return ReadResult::kReadFailed;
  size_t used = text->size();
  if (const void* zero = std::memchr(text->data(), '\0', used)) {
    used = static_cast<size_t>(static_cast<const char*>(zero) - text->data());
  }
  char* const begin = &(*text)[0];
  if (char* cr = static_cast<char*>(std::memchr(begin, '\r', used))) {
    char* out = cr;
    for (const char* in = cr; in < begin + used; ++in) {
      if (*in != '\r') {
        *out++ = *in;
        continue;
      }
      *out++ = '\n';
      if (in + 1 < begin + used && in[1] == '\n') ++in;
    }
    used = static_cast<size_t>(out - begin);
  }
  text->resize(used);
  text->append(kParserPadding, '\0');
  return ReadResult::kRead;
}

enum class Treatment { kTrimmed, kConverted, kAsIs };

struct FieldRef {
  const char* element;
  char* data;
  size_t size;
  Treatment treatment;
};

template <size_t N>
FieldRef Field(const char* element, char (&data)[N], Treatment treatment) {
  return {element, data, N, treatment};
}

void Store(const TiXmlElement* element, const FieldRef& field) {
  const char* text = element->GetText();  // null when the element has no text
  const std::string_view value = text != nullptr ? std::string_view(text) : std::string_view();
  switch (field.treatment) {
    case Treatment::kTrimmed:
      StoreTrimmed(field.data, field.size, value);
      break;
    case Treatment::kConverted:
      StoreConverted(field.data, field.size, value);
      break;
    case Treatment::kAsIs:
      StoreAsIs(field.data, field.size, value);
      break;
  }
}

// Stores each field from the first child element of parent that carries
// its name (a later one of that name is ignored, also when the first has
// no text); a field without such an element stays as it is (empty). One
// walk over the children: the field after the last one found is tried
// first, as the files keep the layout's order.
template <size_t N>
void StoreFields(const TiXmlElement* parent, const FieldRef (&fields)[N]) {
  bool seen[N] = {};
  size_t left = N;
  size_t expected = 0;
  for (const TiXmlElement* child = parent->FirstChildElement(); child != nullptr && left > 0;
       child = child->NextSiblingElement()) {
    const char* name = child->Value();
    size_t k = expected;
    if (k >= N || std::strcmp(fields[k].element, name) != 0) {
      for (k = 0; k < N && std::strcmp(fields[k].element, name) != 0; ++k) {
      }
      if (k == N) continue;
    }
    expected = k + 1;
    if (seen[k]) continue;
    seen[k] = true;
    --left;
    Store(child, fields[k]);
  }
}

void ReadHeader(const TiXmlElement* root, PcfRecord& r) {
  constexpr Treatment kT = Treatment::kTrimmed;
  const FieldRef fields[] = {
      Field("Version", r.m_szVersion, kT),
      Field("SecurityID", r.m_szSecurityID, kT),
      Field("SecurityIDSource", r.m_szSecurityIDSource, kT),
      Field("Symbol", r.m_szSymbol, Treatment::kConverted),
      Field("FundManagementCompany", r.m_szFundManagementCompany, Treatment::kConverted),
      Field("UnderlyingSecurityID", r.m_szUnderlyingSecurityID, kT),
      Field("UnderlyingSecurityIDSource", r.m_szUnderlyingSecurityIDSource, kT),
      Field("CreationRedemptionUnit", r.m_szCreationRedemptionUnit, kT),
      Field("EstimateCashComponent", r.m_szEstimateCashComponent, kT),
      Field("MaxCashRatio", r.m_szMaxCashRatio, kT),
      Field("Publish", r.m_szPublish, kT),
      Field("Creation", r.m_szCreation, kT),
      Field("Redemption", r.m_szRedemption, kT),
      Field("RecordNum", r.m_szRecordNum, kT),
      Field("TotalRecordNum", r.m_szTotalRecordNum, kT),
      Field("TradingDay", r.m_szTradingDay, kT),
      Field("PreTradingDay", r.m_szPreTradingDay, kT),
      Field("CashComponent", r.m_szCashComponent, kT),
      Field("NAVperCU", r.m_szNAVperCU, kT),
      Field("NAV", r.m_szNAV, kT),
      Field("DividendPerCU", r.m_szDividendPerCU, kT),
      Field("CreationLimit", r.m_szCreationLimit, kT),
      Field("RedemptionLimit", r.m_szRedemptionLimit, kT),
      Field("CreationLimitPerUser", r.m_szCreationLimitPerUser, kT),
      Field("RedemptionLimitPerUser", r.m_szRedemptionLimitPerUser, kT),
      Field("NetCreationLimit", r.m_szNetCreationLimit, kT),
      Field("NetRedemptionLimit", r.m_szNetRedemptionLimit, kT),
      Field("NetCreationLimitPerUser", r.m_szNetCreationLimitPerUser, kT),
      Field("NetRedemptionLimitPerUser", r.m_szNetRedemptionLimitPerUser, kT),
  };
  StoreFields(root, fields);
}

void ReadComponent(const TiXmlElement* element, PcfComponent& c) {
  constexpr Treatment kA = Treatment::kAsIs;
  const FieldRef fields[] = {
      Field("UnderlyingSecurityID", c.m_szUnderlyingSecurityID, kA),
      Field("UnderlyingSecurityIDSource", c.m_szUnderlyingSecurityIDSource, kA),
      Field("UnderlyingSymbol", c.m_szUnderlyingSymbol, Treatment::kConverted),
      Field("ComponentShare", c.m_szComponentShare, kA),
      Field("SubstituteFlag", c.m_szSubstituteFlag, kA),
      Field("PremiumRatio", c.m_szPremiumRatio, kA),
      Field("CreationCashSubstitute", c.m_szCreationCashSubstitute, kA),
      Field("RedemptionCashSubstitute", c.m_szRedemptionCashSubstitute, kA),
      Field("DiscountRatio", c.m_szDiscountRatio, kA),
  };
  StoreFields(element, fields);
}

void LogNoMemory() { WriteLog("加载深圳第五版pcf创建内存失败!", plugin::kLogResource); }

}  // namespace

CDealSzPcf::~CDealSzPcf() {
  ReleaseObjects();
  m_mapPcf.clear();
}

void CDealSzPcf::ReleaseObjects() {
  plugin::ReleasePacker(m_pPack);
  plugin::ReleasePacker(m_pPackBusi);
  m_pESBMessage.Release();
}

int CDealSzPcf::PrePare() {
  fileutil::StartDayTracking(m_days);
  for (plugin::PackerObject* packer : {&m_pPack, &m_pPackBusi}) {
    if (!packer->Adopt(NewPacker(sdk::kPackerVersion))) {
      WriteLog(
          LogText() << "深圳第五版pcf文件获取版本号: " << sdk::kPackerVersion << ", 打包器失败!",
          plugin::kLogResource);
      // The next PCF entry prepares again: nothing created here may stay.
      ReleaseObjects();
      return -1;
    }
  }
  if (!m_pESBMessage.Adopt(NewESBMessage(0))) {
    WriteLog("深圳第五版pcf获取ESB消息资源失败!", plugin::kLogResource);
    ReleaseObjects();
    return -2;
  }
  m_bInit = 1;
  return 0;
}

int CDealSzPcf::DayChanged() {
  const int changed = fileutil::DayChangedAndRecord(m_days);
  // Yesterday's names are not asked for again; a name without a date is
  // read afresh on the new day.
  if (changed != 0) ForgetFiles();
  return changed;
}

int CDealSzPcf::LoadPcfFile(const char* path, char type_code) {
  if (path == nullptr) {
    WriteLog("深圳第五版pcf文件配置路径为空!", plugin::kLogResource);
    return -1;
  }
  char resolved[kPathSize];
  fileutil::CopyText(resolved, sizeof resolved, path);
  if (fileutil::ResolveDatedName(resolved) != 0) {
    WriteLog(LogText() << "格式化上海信息文件: " << resolved << ", 失败，错误代码: -1",
             plugin::kLogError);
    return -1;
  }
  try {
    return LoadResolved(resolved, type_code);
  } catch (const std::bad_alloc&) {
    LogNoMemory();
  } catch (const std::exception&) {
    LogNoMemory();
  }
  return -1;
}

int CDealSzPcf::LoadResolved(const char* resolved_path, char type_code) {
  const platform::FileStamp stamp = platform::StatFile(resolved_path);
  char key_text[kPathSize + 1];
  key_text[0] = type_code;
  const size_t key_size = 1 + fileutil::CopyText(key_text + 1, kPathSize, resolved_path);
  const std::string_view key(key_text, key_size);
  const auto known = m_files.find(key);
  if (known != m_files.end() && known->second.stamp == stamp) {
    FileState& state = known->second;
    switch (state.outcome) {
      case Outcome::kLoaded:
        return 0;  // the record in the table is this file's
      case Outcome::kRefused:
        return -1;  // not read again until it changes
      case Outcome::kHeld:
        // Unchanged since it looked incomplete: it is what was sent.
        WriteLog(LogText() << "[CDealSzPcf::LoadPcfFile]深圳第五版pcf文件[" << resolved_path
                           << "]不加载(" << state.reason << "),文件未再变化",
                 plugin::kLogError);
        state.outcome = Outcome::kRefused;
        state.reason.clear();
        return -1;
      case Outcome::kRetried:
      case Outcome::kMissing:
        break;  // a read that failed: tried again, logged once
    }
  }

  std::string reason;
  const Outcome outcome = ReadFile(resolved_path, type_code, &reason);
  if (outcome == Outcome::kMissing) {
    if (known != m_files.end()) m_files.erase(known);
    return -1;
  }
  const bool logged_before = known != m_files.end() && known->second.stamp == stamp;
  FileState& state =
      known != m_files.end() ? known->second : m_files.emplace(key, FileState()).first->second;
  state.stamp = stamp;
  state.outcome = outcome;
  state.reason.clear();
  switch (outcome) {
    case Outcome::kLoaded:
      return 0;
    case Outcome::kHeld:
      WriteLog(LogText() << "[CDealSzPcf::LoadPcfFile]深圳第五版pcf文件[" << resolved_path
                         << "]尚未完整(" << reason << "),暂不发送",
               plugin::kLogWarning);
      state.reason = std::move(reason);
      return -1;
    case Outcome::kRefused:
    case Outcome::kRetried:
      if (!logged_before) {
        WriteLog(LogText() << "[CDealSzPcf::LoadPcfFile]深圳第五版pcf文件[" << resolved_path
                           << "]不加载(" << reason << ")",
                 plugin::kLogError);
      }
      return -1;
    case Outcome::kMissing:
      break;
  }
  return -1;
}

CDealSzPcf::Outcome CDealSzPcf::ReadFile(const char* resolved_path, char type_code,
                                         std::string* reason) {
  std::string text;
  int error = 0;
  switch (ReadDocumentText(resolved_path, &text, &error)) {
    case ReadResult::kRead:
      break;
    case ReadResult::kMissing:
      return Outcome::kMissing;
    case ReadResult::kNotRegular:
      *reason = error == EISDIR ? "是文件夹,不是普通文件" : "不是普通文件";
      return Outcome::kRefused;
    case ReadResult::kTooLarge:
      *reason =
          (LogText() << "文件大于" << static_cast<unsigned long long>(kMaxPcfFileBytes) << "字节")
              .str();
      return Outcome::kRefused;
    case ReadResult::kReadFailed:
      *reason = (LogText() << "读取失败, 错误代码: " << error).str();
      return Outcome::kRetried;
  }

  const text::XmlShape shape = text::CheckXmlShape(text, {kMaxElementDepth, kMaxAttributes});
  if (shape.fault == text::XmlShapeFault::kTooDeep) {
    *reason = (LogText() << "元素嵌套超过" << kMaxElementDepth << "层, 第"
                         << static_cast<unsigned long long>(shape.row) << "行")
                  .str();
    return Outcome::kRefused;
  }
  if (shape.fault == text::XmlShapeFault::kTooManyAttributes) {
    *reason = (LogText() << "元素属性超过" << kMaxAttributes << "个, 第"
                         << static_cast<unsigned long long>(shape.row) << "行")
                  .str();
    return Outcome::kRefused;
  }
  TiXmlDocument document;
  {
    const KeepWhiteSpace keep;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  }
  // A file still being copied is not yet well-formed: it is held until it
  // has stayed as it is for a pass.
  if (document.Error()) {
    LogText what;
    what << "XML格式错误: " << document.ErrorDesc();
    // The parser's row, where it tracked one.
    if (document.ErrorRow() > 0) what << ", 第" << document.ErrorRow() << "行";
    *reason = what.str();
    return Outcome::kHeld;
  }
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) {
    *reason = "没有根元素";
    return Outcome::kRefused;
  }
  // A file without "Version" is not a PCF.
  if (root->FirstChildElement("Version") == nullptr) {
    *reason = "根元素下没有Version";
    return Outcome::kRefused;
  }

  std::unique_ptr<PcfRecord> record(new (std::nothrow) PcfRecord{});
  if (record == nullptr) {
    LogNoMemory();
    return Outcome::kRetried;
  }
  ReadHeader(root, *record);
  record->m_cTypeDigit = TypeDigit(type_code);

  const int count = fileutil::LeadingDigitsToInt(fileutil::TextOf(record->m_szTotalRecordNum));
  if (count > kMaxComponents) {
    *reason =
        (LogText() << "成份数量TotalRecordNum: " << count << " 超过上限" << kMaxComponents).str();
    return Outcome::kRefused;
  }
  const TiXmlElement* components = root->FirstChildElement("Components");
  if (components != nullptr) {
    record->m_bHasComponents = true;
    if (count > 0) record->m_components.resize(static_cast<size_t>(count));
    const TiXmlElement* element = components->FirstChildElement("Component");
    for (int i = 0; element != nullptr && i < count; ++i) {
      ReadComponent(element, record->m_components[static_cast<size_t>(i)]);
      element = element->NextSiblingElement();
    }
  } else if (count > 0) {
    WriteLog(
        LogText() << "[CDealSzPcf::LoadPcfFile]深圳第五版pcf文件没有Components, TotalRecordNum: "
                  << count << ", 证券代码:" << record->m_szSecurityID,
        plugin::kLogWarning);
  }

  PreparePublication(*record);

  const std::string code(record->m_szSecurityID);
  m_mapPcf[code] = std::move(record);
  return Outcome::kLoaded;
}

}  // namespace pcf
