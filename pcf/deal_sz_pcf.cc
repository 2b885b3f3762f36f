// CDealSzPcf: preparation, loading one PCF file, the day check, destruction.
#include "pcf/deal_sz_pcf.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "pcf/pcf_text.h"
#include "plugin/services/host_services.h"
#include "text/numbers.h"
#include "text/text_copy.h"

namespace pcf {
namespace {

using plugin::LogText;
using plugin::WriteLog;

constexpr size_t kPathSize = 1024;        // the working copy of a configured path
constexpr size_t kReadChunk = 64 * 1024;  // bytes asked of the C runtime per read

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

// The whole file, or false when it cannot be opened or read. Line breaks
// are normalised as TinyXML's own file loading does (CR LF and a lone CR
// become LF), the text ends at its first zero byte as it would there, and
// kParserPadding zero bytes follow it.
bool ReadDocumentText(const char* path, std::string* text) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  text->clear();
  size_t used = 0;
  bool ok = true;
  for (;;) {
    text->resize(used + kReadChunk);
    const size_t n = std::fread(&(*text)[used], 1, kReadChunk, file);
    used += n;
    if (n < kReadChunk) {
      ok = std::ferror(file) == 0;
      break;
    }
  }
  std::fclose(file);
  if (!ok) return false;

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
  return true;
}

// Bytes the parser steps over in UTF-8 mode for a character starting with c.
size_t Utf8Step(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

bool StartsWith(std::string_view text, size_t at, std::string_view prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

// Where the first `end` at or after at finishes, or the end of text.
size_t After(std::string_view text, size_t at, std::string_view end) {
  const size_t found = text.find(end, at);
  return found == std::string_view::npos ? text.size() : found + end.size();
}

// Whether text is ASCII without a zero byte: the parser steps over it one
// byte at a time.
bool PlainAscii(std::string_view text) {
  bool other = false;
  for (const char c : text) other |= static_cast<unsigned char>(c) - 1u >= 0x7Fu;
  return !other;
}

// Where the parser, stepping by UTF-8 characters from at, meets the next
// '<' or zero byte, or the end of text. Over plain ASCII (most of a file)
// that is the next '<' itself.
size_t NextMarkup(std::string_view text, size_t at) {
  const size_t found = text.find('<', at);
  const size_t end = found == std::string_view::npos ? text.size() : found;
  if (PlainAscii(text.substr(at, end - at))) return end;
  // A lead byte may step over the '<' (a malformed sequence), a zero ends
  // the text: step as the parser does.
  size_t i = at;
  while (i < text.size() && text[i] != '<' && text[i] != '\0') {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : Utf8Step(c);
  }
  return i;
}

// Whether a tag's text has no quote and no zero byte.
bool WithoutQuotes(std::string_view tag) {
  bool other = false;
  for (const char c : tag) other |= c == '"' || c == '\'' || c == '\0';
  return !other;
}

// Where an element's start tag that begins at i ends (just after its '>'),
// outside quoted attribute values; *empty tells an empty element ("/>").
size_t AfterStartTag(std::string_view text, size_t i, bool* empty) {
  // Without quotes before the first '>', the tag is that far; it is empty
  // when "/>" closes it.
  const size_t gt = text.find('>', i + 1);
  if (gt != std::string_view::npos) {
    const std::string_view tag = text.substr(i + 1, gt - i - 1);
    if (WithoutQuotes(tag)) {
      *empty = !tag.empty() && tag.back() == '/';
      return gt + 1;
    }
  }
  *empty = false;
  size_t j = i + 1;
  while (j < text.size() && text[j] != '>' && text[j] != '\0') {
    if (text[j] == '"' || text[j] == '\'') {
      const char quote = text[j++];
      while (j < text.size() && text[j] != quote && text[j] != '\0')
        j += Utf8Step(static_cast<unsigned char>(text[j]));
      if (j < text.size() && text[j] == quote) ++j;
      continue;
    }
    if (text[j] == '/' && j + 1 < text.size() && text[j + 1] == '>') {
      *empty = true;
      ++j;
      break;
    }
    ++j;
  }
  return j + 1;
}

// Whether the elements of text nest deeper than kMaxElementDepth, read as
// the parser reads them: text steps by UTF-8 characters, comments end at
// "-->", CDATA at "]]>", declarations and other "<!" or "<?" markup at the
// next '>', quoted attribute values are skipped inside a tag. The count
// errs on the deep side: what it cannot tell apart counts as an element.
bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\0') break;
    if (c != '<') {
      i = NextMarkup(text, i);
      continue;
    }
    const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (next == '!' && StartsWith(text, i, "<!--")) {
      i = After(text, i + 4, "-->");
    } else if (next == '!' && StartsWith(text, i, "<![CDATA[")) {
      i = After(text, i + 9, "]]>");
    } else if (next == '/') {
      if (depth > 0) --depth;
      i = After(text, i + 2, ">");
    } else if (next == '_' || next >= 0x7F || (next < 0x7F && std::isalpha(next))) {
      // An element: its tag runs to the '>' outside quotes.
      if (++depth > kMaxElementDepth) return true;
      bool empty = false;
      i = AfterStartTag(text, i, &empty);
      if (empty) --depth;
    } else {
      i = After(text, i + 1, ">");  // "<?xml ...>", "<!DOCTYPE ...>", "<" and a non-name byte
    }
  }
  return false;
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
  for (sdk::IPacker** packer : {&m_pPack, &m_pPackBusi}) {
    if (*packer == nullptr) continue;
    if (void* buffer = (*packer)->GetPackedBuffer()) (*packer)->FreePackedBuffer(buffer);
    (*packer)->Release();
    *packer = nullptr;
  }
  if (m_pESBMessage != nullptr) {
    m_pESBMessage->Release();
    m_pESBMessage = nullptr;
  }
}

int CDealSzPcf::PrePare() {
  fileutil::StartDayTracking(m_days);
  for (sdk::IPacker** packer : {&m_pPack, &m_pPackBusi}) {
    if ((*packer = NewPacker(sdk::kPackerVersion)) == nullptr) {
      WriteLog(
          LogText() << "深圳第五版pcf文件获取版本号: " << sdk::kPackerVersion << ", 打包器失败!",
          plugin::kLogResource);
      // The next PCF entry prepares again: nothing created here may stay.
      ReleaseObjects();
      return -1;
    }
    (*packer)->AddReference();
  }
  if ((m_pESBMessage = NewESBMessage(0)) == nullptr) {
    WriteLog("深圳第五版pcf获取ESB消息资源失败!", plugin::kLogResource);
    ReleaseObjects();
    return -2;
  }
  m_pESBMessage->AddReference();
  m_bInit = 1;
  return 0;
}

int CDealSzPcf::DayChanged() { return fileutil::DayChangedAndRecord(m_days); }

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
    return ReadFile(resolved, type_code);
  } catch (const std::bad_alloc&) {
    LogNoMemory();
  } catch (const std::exception&) {
    LogNoMemory();
  }
  return -1;
}

int CDealSzPcf::ReadFile(const char* resolved_path, char type_code) {
  std::string text;
  if (!ReadDocumentText(resolved_path, &text)) return -1;

  if (NestsTooDeep(text)) {
    WriteLog(LogText() << "[CDealSzPcf::LoadPcfFile]深圳第五版pcf文件元素嵌套超过"
                       << kMaxElementDepth << "层, 文件不加载: " << resolved_path,
             plugin::kLogError);
    return -1;
  }
  TiXmlDocument document;
  {
    const KeepWhiteSpace keep;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  }
  if (document.Error()) return -1;
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) return -1;
  // A file without "Version" is not a PCF.
  if (root->FirstChildElement("Version") == nullptr) return -1;

  std::unique_ptr<PcfRecord> record(new (std::nothrow) PcfRecord{});
  if (record == nullptr) {
    LogNoMemory();
    return -1;
  }
  ReadHeader(root, *record);
  record->m_cTypeDigit = TypeDigit(type_code);

  const int count = fileutil::LeadingDigitsToInt(fileutil::TextOf(record->m_szTotalRecordNum));
  if (count > kMaxComponents) {
    WriteLog(
        LogText() << "[CDealSzPcf::LoadPcfFile]深圳第五版pcf文件成份数量TotalRecordNum: " << count
                  << " 超过上限" << kMaxComponents << ", 文件不加载: " << resolved_path,
        plugin::kLogError);
    return -1;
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

  const std::string key(record->m_szSecurityID);
  m_mapPcf[key] = std::move(record);
  return 0;
}

}  // namespace pcf
