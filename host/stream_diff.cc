/*
 * Compares two recorded message streams and reports their differences. StreamDiff::Run holds the
 * lines of A, files them in an IdentityTable by day, function, layout and key, then reads B line
 * by line and pairs each message with the first untaken line of A that has the same identity.
 * Pairs with equal bytes go no further; others are parsed, and RecordSetDiff compares their
 * columns and rows, down into nested record sets. Messages left without a partner become
 * differences themselves. DiffFiles opens the files, writes differences to the JSON list as they
 * arrive and turns the outcome into an exit code.
 */
#include "host/stream_diff.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "host/host_app.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace host {
namespace {

// Bytes read from stream B per call.
constexpr size_t kReadBlockSize = size_t{1} << 20;
// Differences listed in the summary; --json has them all.
constexpr size_t kShownDifferences = 20;

// Both separators end a part, and so does the end of the text, which is why i runs up to
// key.size() itself. A separator at the very end yields an empty last part, while an empty key
// yields no parts at all.
std::vector<std::string> SplitKey(std::string_view key) {
  std::vector<std::string> parts;
  if (key.empty()) return parts;
  size_t start = 0;
  for (size_t i = 0; i <= key.size(); ++i) {
    if (i == key.size() || key[i] == '\x1f' || key[i] == '\x1e') {
      parts.emplace_back(key.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// FNV-1a over what identifies a message.
uint64_t IdentityHash(const DiffGroupKey& group, std::string_view key) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](uint64_t value) {
    // Takes the eight bytes lowest first by shifting, so the hash does not depend on the byte
    // order of the machine.
    for (int i = 0; i < 8; ++i, value >>= 8) hash = (hash ^ (value & 0xFF)) * 0x100000001b3ull;
  };
  const auto& [day, function, layout] = group;
  mix(static_cast<uint64_t>(day));
  // A message without a function hashes as all ones, as the number -1 would. Such a clash costs a
  // longer probe at most, because Find also compares the group and the key.
  mix(function ? static_cast<uint64_t>(*function) : ~uint64_t{0});
  mix(static_cast<uint64_t>(layout));
  for (char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return hash;
}

// A column's field, null when the column is not an object or lacks it.
Json FieldOf(const Json& column, const char* field) {
  // value() throws when called on anything but an object, hence the test before it. Callers cannot
  // tell a missing field from one that is null.
  return column.is_object() ? column.value(field, Json()) : Json();
}

std::string Shown(const Json& value) { return DumpJsonLine(value); }

// The order of the tests matters: operator[] on a const object must not be given a key that is
// absent, so contains comes before it.
bool IsRecordSet(const Json& value) {
  return value.is_object() && value.contains("columns") && value.contains("rows") &&
         value["columns"].is_array() && value["rows"].is_array();
}

// A column without a usable name still gets an entry, an empty one, so an index into the result is
// also the index into the columns and the cells of a row.
std::vector<std::string> ColumnNames(const Json& set) {
  std::vector<std::string> names;
  for (const Json& column : set["columns"]) {
    const Json name = FieldOf(column, "name");
    names.push_back(name.is_string() ? name.get<std::string>() : std::string());
  }
  return names;
}

ptrdiff_t IndexOf(const std::vector<std::string>& names, std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  return found == names.end() ? -1 : found - names.begin();
}

// Compares two record sets of one matched message.
class RecordSetDiff {
 public:
  // The base and the report function are kept by reference and must outlive this object.
  // CompareMatched meets this with locals that live past the call to Compare.
  RecordSetDiff(const Difference& base, const std::function<void(Difference)>& report,
                std::string_view inner_key)
      : base_(base), report_(report), inner_key_(inner_key) {}

  // Goes through columns, then the row count, then the rows, and comes back here through
  // CompareRows for nested record sets. The prefix is the path to this record set, either empty or
  // ending in a space, so that a name can be put straight behind it.
  void Compare(const Json& a, const Json& b, const std::string& prefix,
               const std::vector<std::string_view>& key_columns, bool top) {
    const std::vector<std::string> names_a = ColumnNames(a);
    const std::vector<std::string> names_b = ColumnNames(b);
    for (size_t i = 0; i < names_a.size(); ++i) {
      // Columns are paired by name and not by position, so a column that merely moved is compared
      // with its counterpart and shows up once, as a difference in column order.
      const ptrdiff_t j = IndexOf(names_b, names_a[i]);
      if (j < 0) {
        Emit("column only in A", prefix + names_a[i], Shown(a["columns"][i]), "");
        continue;
      }
      for (const char* field : {"type", "width", "scale"}) {
        const Json fa = FieldOf(a["columns"][i], field);
        const Json fb = FieldOf(b["columns"][static_cast<size_t>(j)], field);
        if (fa != fb) Emit(field, prefix + names_a[i], Shown(fa), Shown(fb));
      }
    }
    for (size_t j = 0; j < names_b.size(); ++j) {
      if (IndexOf(names_a, names_b[j]) < 0) {
        Emit("column only in B", prefix + names_b[j], "", Shown(b["columns"][j]));
      }
    }
    // Only names found on both sides enter the order check, so an added column does not count as a
    // reordering: a, b, c against a, x, b, c leaves a, b, c on each side.
    std::vector<std::string> common_a, common_b;
    for (const std::string& name : names_a) {
      if (IndexOf(names_b, name) >= 0) common_a.push_back(name);
    }
    for (const std::string& name : names_b) {
      if (IndexOf(names_a, name) >= 0) common_b.push_back(name);
    }
    if (common_a != common_b) {
      Emit("column order", prefix.empty() ? "columns" : prefix + "columns", Shown(Json(common_a)),
           Shown(Json(common_b)));
    }

    const Json& rows_a = a["rows"];
    const Json& rows_b = b["rows"];
    if (rows_a.size() != rows_b.size()) {
      Emit("rows", prefix.empty() ? "rows" : prefix + "rows", std::to_string(rows_a.size()),
           std::to_string(rows_b.size()));
    }
    // The row key: the key columns both sides have; none: the position.
    std::vector<std::pair<ptrdiff_t, ptrdiff_t>> key;
    // A key column that one side lacks is dropped for both, and rows are then paired on the
    // remaining ones. Two positions are kept per column, since it may stand elsewhere in B.
    for (std::string_view column : key_columns) {
      const ptrdiff_t i = IndexOf(names_a, column), j = IndexOf(names_b, column);
      if (i >= 0 && j >= 0) key.emplace_back(i, j);
    }
    // Cells enter the key as JSON text, so the string "1" and the number 1 stay apart. A cell the
    // row is too short to have counts as null.
    auto key_of = [&key](const Json& row, bool side_b) {
      std::string text;
      for (const auto& [i, j] : key) {
        const size_t index = static_cast<size_t>(side_b ? j : i);
        if (!text.empty()) text.push_back(' ');
        text += row.is_array() && index < row.size() ? Shown(row[index]) : "null";
      }
      return text;
    };
    // One row a side needs no name at the top: the message's key is its.
    const bool single = top && rows_a.size() == 1 && rows_b.size() == 1;
    // The label ends in a space like the prefix, ready for a column name. With the key cell
    // "510050" and an empty prefix it is: row "510050" and a space. Without key columns the
    // position is shown, counted from 1.
    auto row_label = [&](const std::string& row_key, size_t position) {
      if (single) return prefix;
      return prefix + "row " + (key.empty() ? "#" + std::to_string(position + 1) : row_key) + " ";
    };

    std::unordered_map<std::string, std::vector<size_t>> rows_of_b;
    std::vector<std::string> keys_b(rows_b.size());
    for (size_t j = 0; j < rows_b.size(); ++j) {
      keys_b[j] = key.empty() ? std::to_string(j) : key_of(rows_b[j], true);
      rows_of_b[keys_b[j]].push_back(j);
    }
    // Counts how many rows of B each key has used up, so repeated keys pair in order of
    // occurrence. If a key stands at rows 0 and 3 of B and three times in A, the first takes 0,
    // the second takes 3, and the third finds 2 >= 2 and is reported as only in A.
    std::unordered_map<std::string, size_t> taken;
    std::vector<bool> matched_b(rows_b.size(), false);
    for (size_t i = 0; i < rows_a.size(); ++i) {
      const std::string row_key = key.empty() ? std::to_string(i) : key_of(rows_a[i], false);
      const auto found = rows_of_b.find(row_key);
      size_t& next = taken[row_key];
      if (found == rows_of_b.end() || next >= found->second.size()) {
        Emit("row only in A", TrimEnd(row_label(row_key, i)), Shown(rows_a[i]), "");
        continue;
      }
      const size_t j = found->second[next++];
      matched_b[j] = true;
      CompareRows(rows_a[i], rows_b[j], names_a, names_b, row_label(row_key, i));
    }
    // What no row of A has taken is left over on B's side. This has to wait until the loop over A
    // is done.
    for (size_t j = 0; j < rows_b.size(); ++j) {
      if (!matched_b[j]) {
        Emit("row only in B", TrimEnd(row_label(keys_b[j], j)), "", Shown(rows_b[j]));
      }
    }
  }

 private:
  static std::string TrimEnd(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

  void CompareRows(const Json& row_a, const Json& row_b, const std::vector<std::string>& names_a,
                   const std::vector<std::string>& names_b, const std::string& label) {
    for (size_t i = 0; i < names_a.size(); ++i) {
      const ptrdiff_t j = IndexOf(names_b, names_a[i]);
      // Columns that one side lacks are skipped here, as Compare has already reported them once
      // for the whole record set.
      if (j < 0) continue;
      // Takes the place of a cell beyond the end of a row, so a missing cell equals an explicit
      // null. It must outlive va and vb, which may refer to it.
      const Json null_value;
      const Json& va = row_a.is_array() && i < row_a.size() ? row_a[i] : null_value;
      const Json& vb = row_b.is_array() && static_cast<size_t>(j) < row_b.size()
                           ? row_b[static_cast<size_t>(j)]
                           : null_value;
      // Numbers are compared by value, so 1 and 1.0 pass as equal although their text differs.
      if (va == vb) continue;
      if (IsRecordSet(va) && IsRecordSet(vb)) {
        // The nested set gets the path to its cell as prefix and a single key column. If either
        // side lacks that column, its rows are paired by position.
        Compare(va, vb, label + names_a[i] + " ", {inner_key_}, false);
      } else {
        Emit("value", label + names_a[i], Shown(va), Shown(vb));
      }
    }
  }

  // Starts from a copy of the base, so the difference carries the day, function, layout and key of
  // its message and can be shown by itself. The sides are JSON text, except that an empty text
  // means the side has nothing there.
  void Emit(const char* kind, std::string where, std::string a, std::string b) {
    Difference difference = base_;
    difference.kind = kind;
    difference.where = TrimEnd(std::move(where));
    difference.a = std::move(a);
    difference.b = std::move(b);
    report_(std::move(difference));
  }

  const Difference& base_;
  const std::function<void(Difference)>& report_;
  std::string_view inner_key_;
};

}  // namespace

const char* DiffOutcomeName(DiffOutcome outcome) {
  switch (outcome) {
    case DiffOutcome::kEqual:
      return "equal";
    case DiffOutcome::kOrderOnly:
      return "order only";
    case DiffOutcome::kDiffer:
      return "differ";
    case DiffOutcome::kBadInput:
      return "bad input";
  }
  return "";
}

// Builds one line for people. Without a day or a layout name, a changed cell reads: 112205
// "510050": price: 1.2 -> 1.3. Day 0 stands for messages that no day marker precedes and is not
// shown.
std::string Difference::ToText() const {
  std::string text;
  if (day != 0) text += "day " + std::to_string(day) + " ";
  text += function ? std::to_string(*function) : std::string("(no function)");
  const std::string layout_name = LayoutName(layout);
  if (!layout_name.empty()) text += " " + layout_name;
  for (const std::string& part : key) {
    // The key of an undecoded message is cut to its first 60 characters here; ToJson gives it in
    // full.
    text += " " + (layout == Layout::kUndecoded ? part.substr(0, 60) + "..." : part);
  }
  text += ": ";
  if (!where.empty()) text += where + ": ";
  // For rows the place is already in the text through where, so rows and whole messages can share
  // the same wording.
  if (kind == "only in A" || kind == "only in B" || kind == "row only in A" ||
      kind == "row only in B") {
    text += kind == "row only in A" || kind == "only in A" ? "only in A" : "only in B";
  } else if (kind == "column only in A") {
    text += "column only in A";
  } else if (kind == "column only in B") {
    text += "column only in B";
  } else if (kind == "value" || kind == "rows") {
    text += a + " -> " + b;
  } else {
    // The remaining kinds need their name in front to make sense, as in: type "S" -> "C".
    text += kind + " " + a + " -> " + b;
  }
  return text;
}

Json Difference::ToJson() const {
  Json json = Json::object();
  json["day"] = day == 0 ? Json() : Json(day);
  json["function"] = function ? Json(*function) : Json();
  json["layout"] = LayoutName(layout);
  Json keys = Json::array();
  for (const std::string& part : key) {
    // Key parts are JSON text and are parsed back into values, so a number is a number again in
    // the output. The part of an undecoded message is not JSON and goes in as a plain string.
    keys.push_back(layout == Layout::kUndecoded ? Json(part) : Json::parse(part, nullptr, false));
  }
  json["key"] = std::move(keys);
  json["kind"] = kind;
  json["where"] = where;
  // A side with nothing becomes null. Text that does not parse as JSON is kept as a string and not
  // lost.
  auto side = [](const std::string& text) {
    if (text.empty()) return Json();
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? Json(text) : value;
  };
  json["a"] = side(a);
  json["b"] = side(b);
  return json;
}

// A newline at the very end does not produce an extra empty line, since nothing is left after it,
// but an empty line in the middle is returned: "a\n\nb" gives "a", "" and "b".
bool MemoryLines::Next(std::string_view* line, std::string*) {
  if (rest_.empty()) return false;
  const size_t end = rest_.find('\n');
  if (end == std::string_view::npos) {
    *line = rest_;
    rest_ = std::string_view();
  } else {
    *line = rest_.substr(0, end);
    rest_.remove_prefix(end + 1);
  }
  return true;
}

// Unread bytes lie between start_ and size_ in the buffer. Each turn looks for a newline there
// and, failing that, reads one more block and looks again. The returned view points into the
// buffer and holds until the next call, which may move or replace those bytes.
bool StreamLines::Next(std::string_view* line, std::string* error) {
  for (;;) {
    const char* begin = buffer_.get() + start_;
    // Before the first read there is no buffer yet, and the test keeps memchr from being called on
    // a null pointer.
    const void* newline = start_ < size_ ? std::memchr(begin, '\n', size_ - start_) : nullptr;
    if (newline != nullptr) {
      const size_t end = static_cast<size_t>(static_cast<const char*>(newline) - buffer_.get());
      *line = std::string_view(begin, end - start_);
      start_ = end + 1;
      return true;
    }
    if (at_end_) {
      // The last line may lack its newline; it is returned once, and start_ then equals size_,
      // which ends the stream on the next call.
      if (start_ >= size_) return false;
      *line = std::string_view(begin, size_ - start_);
      start_ = size_;
      return true;
    }
    // Keep the unfinished line, read the next block behind it.
    const size_t kept = size_ - start_;
    // A full block must fit behind the kept bytes. The first call goes from 0 to 1 MiB; 300 kept
    // bytes then ask for more than that, and the capacity doubles to 2 MiB. Doubling keeps the
    // copying low for a line that spans many blocks.
    if (kept + kReadBlockSize > capacity_) {
      const size_t capacity = std::max(capacity_ * 2, kept + kReadBlockSize);
      std::unique_ptr<char[]> larger(new char[capacity]);
      // begin points into the old buffer, so the copy has to come before the buffer is replaced.
      if (kept > 0) std::memcpy(larger.get(), begin, kept);
      buffer_ = std::move(larger);
      capacity_ = capacity;
    } else if (kept > 0 && start_ > 0) {
      // Source and target lie in the same buffer and may overlap, which memcpy does not allow.
      std::memmove(buffer_.get(), begin, kept);
    }
    start_ = 0;
    size_ = kept;
    const size_t got = std::fread(buffer_.get() + size_, 1, kReadBlockSize, file_);
    size_ += got;
    // A short read means either the end or a failure, and ferror tells which. At the end the loop
    // runs on, because the bytes just read may still hold several lines.
    if (got < kReadBlockSize) {
      if (std::ferror(file_)) {
        *error = std::strerror(errno);
        return false;
      }
      at_end_ = true;
    }
  }
}

// The held lines of A by identity: an open-addressing table of the first
// line of each identity, the later ones chained through next_same in order
// of occurrence.
class StreamDiff::IdentityTable {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  void Add(std::vector<HeldLine>* held, uint32_t index) {
    // Growing comes first, so that at most half the slots are in use and Find always meets a free
    // one to stop at. With 64 slots, the first Add after 32 distinct identities doubles the table.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    HeldLine& line = (*held)[index];
    const uint64_t hash = IdentityHash(line.group, line.key);
    Slot* slot = Find(*held, hash, line.group, line.key);
    // A repeated identity is hooked onto the end of its chain, and slot->next is left alone. Once
    // a chain has been used up, a line added later would not be found, so the Add calls belong
    // before the first TakeNext, as Run has them.
    if (slot->head != kNone) {
      (*held)[slot->tail].next_same = index;
      slot->tail = index;
      return;
    }
    *slot = Slot{hash, index, index, index};
    ++count_;
  }

  // The first line of this identity not taken yet, now taken; kNone when
  // there is none left.
  uint32_t TakeNext(std::vector<HeldLine>* held, const DiffGroupKey& group, std::string_view key) {
    // An empty table has no valid mask for Find to work with.
    if (slots_.empty()) return kNone;
    Slot* slot = Find(*held, IdentityHash(group, key), group, key);
    // For an unknown identity Find returns a free slot, whose next is kNone, so "never seen" and
    // "all taken" give the same answer without a separate test.
    const uint32_t index = slot->next;
    if (index != kNone) slot->next = (*held)[index].next_same;
    return index;
  }

 private:
  // Lines are referred to by index and not by pointer, because the vector that holds them moves
  // its elements as it grows. The hash is stored so that Grow can place a slot without looking at
  // any line.
  struct Slot {
    uint64_t hash = 0;
    uint32_t head = kNone;  // kNone: a free slot
    uint32_t tail = kNone;
    uint32_t next = kNone;  // the next line to take
  };

  // Probes slot by slot from the hash's position, wrapping at the end. The mask works as a
  // remainder because the size starts at 64 and doubles, so it stays a power of two. Slots are
  // never freed, so reaching a free one proves the identity absent. The stored hash is compared
  // first and spares most comparisons of keys.
  Slot* Find(const std::vector<HeldLine>& held, uint64_t hash, const DiffGroupKey& group,
             std::string_view key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.head == kNone) return &slot;
      if (slot.hash == hash && held[slot.head].group == group && held[slot.head].key == key) {
        return &slot;
      }
    }
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot());
    const size_t mask = slots_.size() - 1;
    // The old slots hold distinct identities, so each just needs the next free place. The chains
    // stay intact, as they are made of line indexes.
    for (const Slot& slot : old) {
      if (slot.head == kNone) continue;
      size_t i = static_cast<size_t>(slot.hash) & mask;
      while (slots_[i].head != kNone) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  // Distinct identities, not lines: a repeated one uses no further slot.
  size_t count_ = 0;
};

// Differences are counted here whether or not there is a sink. CompareMatched and the final
// outcome in Run both rely on this count.
void StreamDiff::Report(Difference difference) {
  ++report_.differences;
  if (sink_) sink_(difference);
}

// Returns false when one of the lines is malformed, with the reason already in the report, and Run
// then stops. Differences are no failure: they are reported and the result is true.
bool StreamDiff::CompareMatched(const HeldLine& a, std::string_view b_line,
                                const DiffGroupKey& group, DiffGroup* counts) {
  ++counts->matched;
  if (a.bytes == b_line) {
    ++counts->equal;
    return true;
  }
  // Run has scanned just the head of each line so far. The full scan is left to the lines that are
  // about to be parsed, which spares it for pairs with equal bytes.
  if (!CheckWhole(a_name_, a.number, a.bytes) || !CheckWhole(b_name_, b_number_, b_line)) {
    return false;
  }
  const Json ja = Json::parse(a.bytes, nullptr, false);
  const Json jb = Json::parse(b_line, nullptr, false);
  Difference base;
  std::tie(base.day, base.function, base.layout) = group;
  base.key = SplitKey(a.key);
  // A pair may give many differences or none, so the count before and after decides whether it
  // goes under differing or equal.
  const int64_t before = report_.differences;
  std::function<void(Difference)> report = [this](Difference d) { Report(std::move(d)); };
  const Json da = FieldOf(ja, "data");
  const Json db = FieldOf(jb, "data");
  if (IsRecordSet(da) && IsRecordSet(db)) {
    std::vector<std::string_view> keys = KeyColumnsOf(base.function);
    RecordSetDiff(base, report, InnerKeyColumnOf(base.function)).Compare(da, db, "", keys, true);
  } else if (da != db) {
    Difference difference = base;
    difference.kind = "data";
    difference.a = Shown(da);
    difference.b = Shown(db);
    Report(std::move(difference));
  }
  if (report_.differences != before) {
    ++counts->differing;
  } else {
    ++counts->equal;  // the same values written otherwise
  }
  return true;
}

// Returns false in every case, so that a check can report and fail in one statement. Line numbers
// start at 1 and include the day markers.
bool StreamDiff::Bad(const std::string& name, size_t number, const std::string& reason) {
  report_.outcome = DiffOutcome::kBadInput;
  report_.error = name + ":" + std::to_string(number) + ": " + reason;
  return false;
}

// Leaves what it read about the line in facts_, where Run picks it up right after. The offset of a
// scan error starts at 0 and is shown counted from 1.
bool StreamDiff::Check(const std::string& name, size_t number, std::string_view line, bool whole) {
  if (line.empty()) return Bad(name, number, "an empty line (one JSON object a line is expected)");
  ScanError error;
  const bool read =
      whole ? scanner_.Scan(line, &facts_, &error) : scanner_.ScanHead(line, &facts_, &error);
  if (!read) {
    return Bad(name, number,
               "not a line of scanhost's JSON lines: " + error.reason + " (byte " +
                   std::to_string(error.offset + 1) + ")");
  }
  if (facts_.undecoded && stop_on_undecoded_) {
    return Bad(name, number, "a message that does not decode: " + std::string(line.substr(0, 200)));
  }
  return true;
}

bool StreamDiff::CheckWhole(const std::string& name, size_t number, std::string_view line) {
  // The scan overwrites facts_, but Run still needs the values of its current line afterwards,
  // such as the key of a message found only in B. They are set aside and put back.
  StreamLine kept = std::move(facts_);
  const bool good = Check(name, number, line, true);
  facts_ = std::move(kept);
  return good;
}

// A is held in full while B passes through one line at a time, so memory use follows the size of
// A. On malformed input the run ends early, and the report then holds the reason and whatever was
// counted until then.
DiffReport StreamDiff::Run(const DiffInput& a, LineSource* b, const std::string& b_name) {
  report_ = DiffReport();
  a_name_ = a.name;
  b_name_ = b_name;
  // Drops one carriage return, so that a stream with CR LF line ends equals the same stream with
  // LF alone.
  auto trim = [](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };

  // Stream A, held: its lines by identity, in order of occurrence.
  std::vector<HeldLine> held;
  IdentityTable identities;
  {
    MemoryLines lines(a.bytes);
    std::string_view line;
    std::string ignored;
    int64_t day = 0;
    for (uint32_t number = 1; lines.Next(&line, &ignored); ++number) {
      line = trim(line);
      if (!Check(a_name_, number, line, false)) return report_;
      // A marker sets the day for the lines after it and is no message itself. As the day is part
      // of the identity, the same message on two days is never paired across them.
      if (facts_.day_marker) {
        day = facts_.day;
        report_.days = true;
        continue;
      }
      HeldLine entry;
      entry.bytes = line;
      entry.group = DiffGroupKey(day, facts_.function, facts_.layout);
      entry.key = facts_.key;
      entry.number = number;
      held.push_back(std::move(entry));
      identities.Add(&held, static_cast<uint32_t>(held.size() - 1));
    }
  }

  // Stream B, line by line.
  bool in_order = true;
  int64_t last_matched = -1;
  {
    std::string_view line;
    std::string read_error;
    int64_t day = 0;
    for (b_number_ = 1; b->Next(&line, &read_error); ++b_number_) {
      line = trim(line);
      if (!Check(b_name_, b_number_, line, false)) return report_;
      if (facts_.day_marker) {
        day = facts_.day;
        report_.days = true;
        continue;
      }
      const DiffGroupKey group(day, facts_.function, facts_.layout);
      // Creates the counts when the group is first met, so a group that only B has gets its row in
      // the summary too.
      DiffGroup& counts = report_.groups[group];
      const uint32_t index = identities.TakeNext(&held, group, facts_.key);
      if (index == IdentityTable::kNone) {
        if (!CheckWhole(b_name_, b_number_, line)) return report_;
        ++counts.only_b;
        Difference difference;
        std::tie(difference.day, difference.function, difference.layout) = group;
        difference.key = SplitKey(facts_.key);
        difference.kind = "only in B";
        Report(std::move(difference));
        continue;
      }
      HeldLine& held_line = held[index];
      held_line.matched = true;
      // Lines of A are numbered in order of occurrence, so the streams agree in order while the
      // taken indexes rise. If B takes 0, 2 and then 1, the third step clears the flag.
      if (static_cast<int64_t>(index) < last_matched) in_order = false;
      last_matched = index;
      if (!CompareMatched(held_line, line, group, &counts)) return report_;
    }
    // Next returns false at the end of the stream and on a failed read alike; the text tells the
    // two apart.
    if (!read_error.empty()) {
      Bad(b_name_, b_number_, "cannot be read: " + read_error);
      return report_;
    }
  }
  // Only now has all of B been seen, so a line still unmatched has no partner. These differences
  // therefore come after those found while reading B.
  for (const HeldLine& line : held) {
    if (line.matched) continue;
    if (!CheckWhole(a_name_, line.number, line.bytes)) return report_;
    ++report_.groups[line.group].only_a;
    Difference difference;
    std::tie(difference.day, difference.function, difference.layout) = line.group;
    difference.key = SplitKey(line.key);
    difference.kind = "only in A";
    Report(std::move(difference));
  }
  // The order decides the outcome only when there is no difference at all.
  report_.outcome = report_.differences > 0 ? DiffOutcome::kDiffer
                    : in_order              ? DiffOutcome::kEqual
                                            : DiffOutcome::kOrderOnly;
  return report_;
}

namespace {

void Say(const std::string& message) {
  const std::string line = "scanhost: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Text longer than the width is kept whole and pushes the rest of its row to the right.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The day column appears when either stream had a day marker. Header and rows use the same widths
// and have to be changed together.
std::string SummaryText(const DiffReport& report, const std::string& a_name,
                        const std::string& b_name, const std::vector<std::string>& shown) {
  std::string text;
  std::string header = report.days ? Pad("day", 10) : "";
  header += Pad("function", 10) + Pad("layout", 11) + Pad("matched", 9) + Pad("equal", 9) +
            Pad("differing", 11) + Pad("only in A", 11) + "only in B";
  text += header + "\n";
  for (const auto& [key, counts] : report.groups) {
    const auto& [day, function, layout] = key;
    std::string row = report.days ? Pad(std::to_string(day), 10) : "";
    row += Pad(function ? std::to_string(*function) : "-", 10) + Pad(LayoutName(layout), 11) +
           Pad(std::to_string(counts.matched), 9) + Pad(std::to_string(counts.equal), 9) +
           Pad(std::to_string(counts.differing), 11) + Pad(std::to_string(counts.only_a), 11) +
           std::to_string(counts.only_b);
    text += row + "\n";
  }
  if (!shown.empty()) {
    text += "first differences:\n";
    for (const std::string& line : shown) text += "  " + line + "\n";
  }
  text += a_name + " and " + b_name + ": ";
  switch (report.outcome) {
    case DiffOutcome::kEqual:
      text += "equal\n";
      break;
    case DiffOutcome::kOrderOnly:
      text += "order only (the same messages in another order)\n";
      break;
    // In practice this is kDiffer, because DiffFiles returns on bad input before it asks for a
    // summary.
    default:
      text += std::to_string(report.differences) +
              (report.differences == 1 ? " difference\n" : " differences\n");
      break;
  }
  return text;
}

}  // namespace

// Returns kExitOk for equal streams and 1 for differences, a mere change of order included.
// Unreadable or malformed input gives kExitUsage, and output that cannot be written gives
// kExitOutput. The labels name the streams in messages and in the summary, while the JSON file
// records the paths.
int DiffFiles(const std::string& a_path, const std::string& b_path, const std::string& a_label,
              const std::string& b_label, const std::string& json_path, bool stop_on_undecoded,
              std::FILE* out) {
  platform::MappedFile a_file;
  std::string reason;
  if (!a_file.Open(a_path.c_str(), &reason)) {
    Say("cannot read " + a_path + ": " + reason);
    return kExitUsage;
  }
  std::FILE* b_file = std::fopen(b_path.c_str(), "rb");
  if (b_file == nullptr) {
    Say("cannot read " + b_path + ": " + std::strerror(errno));
    return kExitUsage;
  }
  std::FILE* json_file = nullptr;
  // Opened after both inputs, so an unreadable input does not wipe an existing result file.
  if (!json_path.empty()) {
    json_file = std::fopen(json_path.c_str(), "wb");
    if (json_file == nullptr) {
      Say("cannot open " + json_path + " for writing: " + std::strerror(errno));
      std::fclose(b_file);
      return kExitOutput;
    }
    // The JSON object is written in three pieces: this head, the differences as they are found,
    // and a tail with the counts. The full list is thus never held in memory.
    const std::string head = "{\"a\": " + DumpJsonLine(Json(a_path)) +
                             ", \"b\": " + DumpJsonLine(Json(b_path)) + ", \"differences\": [";
    std::fputs(head.c_str(), json_file);
  }
  std::vector<std::string> shown;
  bool first = true;
  StreamDiff diff(
      [&](const Difference& difference) {
        if (shown.size() < kShownDifferences) shown.push_back(difference.ToText());
        if (json_file != nullptr) {
          const std::string item = (first ? "" : ", ") + DumpJsonLine(difference.ToJson());
          first = false;
          std::fwrite(item.data(), 1, item.size(), json_file);
        }
      },
      stop_on_undecoded);
  StreamLines b_lines(b_file);
  const DiffReport report = diff.Run(DiffInput{a_label, a_file.bytes()}, &b_lines, b_label);
  std::fclose(b_file);
  if (report.outcome == DiffOutcome::kBadInput) {
    if (json_file != nullptr) {
      // The array is still open at this point, so the file would not be valid JSON. It is closed
      // before it is removed, as Windows does not delete a file held open this way.
      std::fclose(json_file);
      std::remove(json_path.c_str());  // no half list
    }
    Say(report.error);
    return kExitUsage;
  }
  int code = report.outcome == DiffOutcome::kEqual ? kExitOk : 1;
  if (json_file != nullptr) {
    // The counts are final only after the run, so they follow the differences in the file.
    Json groups = Json::array();
    for (const auto& [key, counts] : report.groups) {
      const auto& [day, function, layout] = key;
      Json group = Json::object();
      group["day"] = day == 0 ? Json() : Json(day);
      group["function"] = function ? Json(*function) : Json();
      group["layout"] = LayoutName(layout);
      group["matched"] = counts.matched;
      group["equal"] = counts.equal;
      group["differing"] = counts.differing;
      group["only_in_a"] = counts.only_a;
      group["only_in_b"] = counts.only_b;
      groups.push_back(std::move(group));
    }
    const std::string tail = "], \"groups\": " + DumpJsonLine(groups) + ", \"result\": " +
                             DumpJsonLine(Json(DiffOutcomeName(report.outcome))) + "}\n";
    std::fputs(tail.c_str(), json_file);
    // Buffered bytes may fail to be written only on closing. The summary is still printed after
    // that, and the exit code carries the failure.
    if (std::fclose(json_file) != 0) {
      Say("cannot write " + json_path);
      code = kExitOutput;
    }
  }
  const std::string text = SummaryText(report, a_label, b_label, shown);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    Say("cannot write the summary");
    return kExitOutput;
  }
  return code;
}

int RunDiffCommand(int argc, const char* const* argv) {
  CLI::App app("Compares two recorded message streams (scanhost's JSON lines).", "scanhost diff");
  std::string a_path, b_path, json_path;
  app.add_option("A", a_path, "The first stream")->required()->type_name("A.jsonl");
  app.add_option("B", b_path, "The second stream")->required()->type_name("B.jsonl");
  app.add_option("--json", json_path, "Write every difference to FILE as JSON")->type_name("FILE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    Say(std::string(e.what()) + " (see scanhost diff --help)");
    return kExitUsage;
  }
  // The paths serve as labels too. Undecoded messages are compared like the others here and do not
  // stop the run.
  return DiffFiles(a_path, b_path, a_path, b_path, json_path, false, stdout);
}

}  // namespace host
