/*
 * Parses GBK INI text into sections and entries and answers lookups by name. Parse goes line by
 * line and turns a faulty line into a warning instead of stopping. It keeps three members in step:
 * section_index_ maps a folded section name to a position, and that position addresses both
 * sections_ and key_indexes_. Find folds its names the same way, so lookups ignore ASCII case. GBK
 * pairs are stepped over whole, since a trail byte can equal an ASCII letter or bracket.
 */
#include "host/ini_file.h"

#include <climits>
#include <cstdint>

#include "text/bytes.h"

namespace host {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A GBK lead byte followed by a byte that can end the character.
bool StartsDoubleByte(std::string_view text, size_t i) {
  if (i + 1 >= text.size()) return false;
  const auto lead = static_cast<unsigned char>(text[i]);
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  return text::IsGbkLead(lead) && text::IsGbkTrail(trail);
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of the first ']' that is not the trail byte of a GBK character.
size_t FindClosingBracket(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (StartsDoubleByte(text, i)) {
      ++i;
    } else if (text[i] == ']') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Takes the next line off the cursor, without its LF or CR LF.
std::string_view TakeLine(std::string_view* rest) {
  const size_t end = rest->find('\n');
  // Without a '\n', end is npos and substr takes the whole rest as the last line.
  std::string_view line = rest->substr(0, end);
  rest->remove_prefix(end == std::string_view::npos ? rest->size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (StartsDoubleByte(a, i)) {
      // Equal lead and trail bytes keep both texts at the same character boundary, so testing only
      // a for double bytes is enough.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (size_t i = 0; i < folded.size(); ++i) {
    // A trail byte may fall within 'A' to 'Z'; lowering it would turn one character into another
    // and could merge two different names.
    if (StartsDoubleByte(name, i)) {
      ++i;
    } else {
      folded[i] = FoldAscii(folded[i]);
    }
  }
  return folded;
}

int ParseConfigInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\r' ||
                             text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated as a magnitude; past this it cannot come back into range.
  constexpr int64_t kMagnitudeLimit = static_cast<int64_t>(INT_MAX) + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Clamping after each digit keeps the next product near 2^31 * 10, well inside int64_t,
    // however many digits follow: "99999999999" ends as INT_MAX and "-99999999999" as INT_MIN.
    if (magnitude > kMagnitudeLimit) magnitude = kMagnitudeLimit;
  }
  if (negative) return static_cast<int>(-magnitude);  // INT_MIN at the limit
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

size_t IniFile::FindSection(std::string_view name) const {
  const auto found = section_index_.find(FoldName(name));
  return found == section_index_.end() ? SIZE_MAX : found->second;
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
  // Index rather than pointer: sections_ grows while entries are added.
  size_t current = SIZE_MAX;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::string_view line = Trim(TakeLine(&text));
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::string_view inside = line.substr(1);
      const size_t close = FindClosingBracket(inside);
      if (close == std::string_view::npos) {
        ini.warnings_.push_back({line_number, "section header without ']'"});
        current = SIZE_MAX;  // entries up to the next header have no section
        continue;
      }
      const std::string_view name = Trim(inside.substr(0, close));
      // A header seen before, in whatever ASCII case, adds nothing and makes the earlier section
      // current again, so later entries join it under its first spelling.
      const auto added = ini.section_index_.try_emplace(FoldName(name), ini.sections_.size());
      if (added.second) {
        ini.sections_.push_back({std::string(name), {}});
        ini.key_indexes_.emplace_back();
      }
      current = added.first->second;
      continue;
    }
    // The first '=' splits the line, so a value may contain more: "a=b=c" gives key "a" and value
    // "b=c". GBK trail bytes start above '=', so no character is cut.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      ini.warnings_.push_back({line_number, "line is neither a section, an entry nor a comment"});
      continue;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    if (key.empty()) {
      ini.warnings_.push_back({line_number, "entry without a key"});
      continue;
    }
    if (current == SIZE_MAX) {
      ini.warnings_.push_back({line_number, "entry outside any section"});
      continue;
    }
    // Blanks were trimmed before this, so quotes preserve those inside them; one pair comes off,
    // and the length test leaves a lone quote as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    IniSection& section = ini.sections_[current];
    // The index records the position the entry is about to take, so a successful insertion must be
    // followed by the push_back below; a repeated key changes neither.
    if (!ini.key_indexes_[current].try_emplace(FoldName(key), section.entries.size()).second) {
      ini.warnings_.push_back(
          {line_number, "key '" + std::string(key) + "' repeated; the first value is kept"});
      continue;
    }
    section.entries.push_back({std::string(key), std::string(value)});
  }
  return ini;
}

const std::string* IniFile::Find(std::string_view section, std::string_view key) const {
  const size_t index = FindSection(section);
  if (index == SIZE_MAX) return nullptr;
  const NameIndex& keys = key_indexes_[index];
  const auto found = keys.find(FoldName(key));
  return found == keys.end() ? nullptr : &sections_[index].entries[found->second].value;
}

}  // namespace host
