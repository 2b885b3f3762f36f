#include "analyzer/description.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "text/xml_shape.h"
#include "tinyxml.h"

namespace analyzer {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}

// Field names: an ASCII word of at most kMaxNameBytes bytes that does not
// start with a digit.
bool IsName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes || IsDigit(name[0])) return false;
  for (char c : name) {
    if (!IsWordByte(c)) return false;
  }
  return true;
}

int IndexOf(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// A hash of a few bytes, not of all of them: it is taken for every field
// asked for, and the names of one record differ in their length or at
// their ends or middle; the comparison settles the rest.
uint32_t HashName(std::string_view name) {
  const size_t size = name.size();
  if (size == 0) return 0;
  uint32_t hash = static_cast<uint32_t>(size);
  hash = hash << 8 | static_cast<unsigned char>(name[0]);
  hash = hash << 8 | static_cast<unsigned char>(name[size / 2]);
  hash = hash << 8 | static_cast<unsigned char>(name[size - 1]);
  hash *= 0x9E3779B1u;
  return hash ^ hash >> 15;
}

// Fails the parse with a reason that names the place.
int Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return -1;
}

// Reads the <field name="..."/> children of parent into names; false with a
// reason on a bad or repeated name, an unknown element or too many fields.
bool ReadFields(const TiXmlElement& parent, const std::string& where, size_t limit, bool group,
                std::vector<std::string>* names, std::string* error) {
  for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    const std::string element = child->Value();
    if (element == "group" && !group) continue;  // the caller reads it
    if (element != "field") {
      Fail(error, where + ": unknown element <" + element + ">");
      return false;
    }
    const char* name = child->Attribute("name");
    if (name == nullptr || !IsName(name)) {
      Fail(error, where + ": a field needs a name of letters, digits and '_' (at most 63)");
      return false;
    }
    // A group field read with its repetition appended must not be taken
    // for another one: "F1" + "0" would read as "F10".
    if (group && IsDigit(name[std::strlen(name) - 1])) {
      Fail(error, where + ": group field " + name + " must not end in a digit");
      return false;
    }
    if (IndexOf(*names, name) >= 0) {
      Fail(error, where + ": field " + name + " named twice");
      return false;
    }
    if (names->size() == limit) {
      Fail(error, where + ": more than " + std::to_string(limit) + " fields");
      return false;
    }
    names->push_back(name);
  }
  return true;
}

int ReadRecord(const TiXmlElement& element, Description* out, std::string* error) {
  RecordLayout layout;
  const char* kind = element.Attribute("kind");
  if (kind == nullptr || kind[0] == '\0' || std::strlen(kind) > kMaxKindBytes) {
    return Fail(error, "<record>: kind must have 1 to 15 characters");
  }
  for (const char* c = kind; *c != '\0'; ++c) {
    if (*c <= ' ' || *c > '~' || *c == out->separator) {
      return Fail(error, std::string("<record>: kind ") + kind + " must be printable ASCII");
    }
  }
  layout.kind = kind;
  if (out->Find(layout.kind) != nullptr) {
    return Fail(error, "record kind " + layout.kind + " described twice");
  }
  const std::string where = "record " + layout.kind;
  if (!ReadFields(element, where, kMaxRecordFields, false, &layout.fields, error)) return -1;
  if (layout.fields.empty()) return Fail(error, where + ": no fields");

  const TiXmlElement* group = element.FirstChildElement("group");
  if (group != nullptr) {
    if (group->NextSiblingElement() != nullptr) {
      return Fail(error, where + ": the group must be the record's last element");
    }
    const char* count = group->Attribute("count");
    layout.count_field = count != nullptr ? layout.FieldIndex(count) : -1;
    if (layout.count_field < 0) {
      return Fail(error, where + ": the group's count must name a field of the record");
    }
    if (!ReadFields(*group, where + " group", kMaxGroupFields, true, &layout.group_fields, error)) {
      return -1;
    }
    if (layout.group_fields.empty()) return Fail(error, where + ": empty group");
  }
  layout.field_index.Build(layout.fields);
  layout.digit_ended_fields = false;
  for (const std::string& name : layout.fields) {
    if (IsDigit(name.back())) layout.digit_ended_fields = true;
  }
  layout.group_index.Build(layout.group_fields);
  if (out->records.size() == kMaxRecordKinds) {
    return Fail(error, "more than " + std::to_string(kMaxRecordKinds) + " record kinds");
  }
  out->records.push_back(std::move(layout));
  return 0;
}

}  // namespace

void NameIndex::Build(const std::vector<std::string>& names) {
  // At most half full, so that a probe for a name not listed ends soon.
  size_t size = 16;
  while (size < names.size() * 2) size *= 2;
  slots_.assign(size, -1);
  const size_t mask = size - 1;
  for (size_t i = 0; i < names.size(); ++i) {
    size_t slot = HashName(names[i]) & mask;
    while (slots_[slot] >= 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<int32_t>(i);
  }
}

int NameIndex::Find(const std::vector<std::string>& names, std::string_view name) const {
  if (slots_.empty()) return IndexOf(names, name);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = HashName(name) & mask;; slot = (slot + 1) & mask) {
    const int32_t index = slots_[slot];
    if (index < 0) return -1;
    if (names[static_cast<size_t>(index)] == name) return index;
  }
}

int RecordLayout::FieldIndex(std::string_view name) const { return field_index.Find(fields, name); }

int RecordLayout::GroupFieldIndex(std::string_view name) const {
  return group_index.Find(group_fields, name);
}

const RecordLayout* Description::Find(std::string_view kind) const {
  for (const RecordLayout& layout : records) {
    // Kinds are a few bytes: compared here, asked for every line.
    if (layout.kind.size() != kind.size()) continue;
    size_t same = 0;
    while (same < kind.size() && layout.kind[same] == kind[same]) ++same;
    if (same == kind.size()) return &layout;
  }
  return nullptr;
}

int ParseDescription(std::string_view xml, Description* out, std::string* error) {
  if (out == nullptr) return Fail(error, "no description to fill");
  *out = Description();
  if (xml.size() > kMaxDescriptionBytes) return Fail(error, "larger than 1 MiB");
  if (xml.find('\0') != std::string_view::npos) return Fail(error, "binary bytes (NUL)");
  // TinyXML steps over a UTF-8 lead byte by the length it announces, so a
  // cut sequence before the end walks it past the text's terminator.
  if (!platform::IsValidUtf8(xml)) return Fail(error, "not UTF-8");
  const text::XmlShape shape =
      text::CheckXmlShape(xml, {kMaxDescriptionDepth, kMaxElementAttributes});
  if (shape.fault == text::XmlShapeFault::kTooDeep) {
    return Fail(error, "elements nested deeper than " + std::to_string(kMaxDescriptionDepth) +
                           " (row " + std::to_string(shape.row) + ")");
  }
  if (shape.fault == text::XmlShapeFault::kTooManyAttributes) {
    return Fail(error, "an element with more than " + std::to_string(kMaxElementAttributes) +
                           " attributes (row " + std::to_string(shape.row) + ")");
  }
  const std::string text(xml);  // TinyXML reads a terminated text
  TiXmlDocument document;
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (document.Error()) {
    return Fail(error, std::string("XML: ") + document.ErrorDesc() + " (row " +
                           std::to_string(document.ErrorRow()) + ")");
  }
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr || std::string(root->Value()) != "description") {
    return Fail(error, "the root element must be <description>");
  }

  const char* separator = root->Attribute("separator");
  if (separator != nullptr) {
    if (std::strlen(separator) != 1 || separator[0] == '\r' || separator[0] == '\n') {
      return Fail(error, "separator must be one character other than a line end");
    }
    out->separator = separator[0];
  }
  const char* kind_field = root->Attribute("kindfield");
  if (kind_field != nullptr) {
    // One or two decimal digits.
    const std::string_view digits_text(kind_field);
    bool digits = !digits_text.empty() && digits_text.size() <= 2;
    int value = 0;
    for (size_t i = 0; digits && i < digits_text.size(); ++i) {
      digits = IsDigit(digits_text[i]);
      value = value * 10 + (digits_text[i] - '0');
    }
    if (!digits || value < 1 || value > kMaxKindField) {
      return Fail(error, "kindfield must be a field number from 1 to 64");
    }
    out->kind_field = value;
  }

  for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr;
       child = child->NextSiblingElement()) {
    if (std::string(child->Value()) != "record") {
      return Fail(error, std::string("unknown element <") + child->Value() + ">");
    }
    if (ReadRecord(*child, out, error) != 0) return -1;
  }
  if (out->records.empty()) return Fail(error, "no <record> described");
  return 0;
}

int LoadDescription(const char* path, Description* out, std::string* error) {
  if (path == nullptr || out == nullptr) {
    Fail(error, "no path");
    return -2;
  }
  std::string bytes;
  int read_error = 0;
  switch (platform::ReadRegularFileUpTo(path, kMaxDescriptionBytes, &bytes, &read_error)) {
    case 0:
      break;
    case 2:
      Fail(error, std::string("larger than 1 MiB: ") + path);
      return -2;
    case 1:
      Fail(error, std::string("cannot read ") + path);
      return -2;
    default:
      Fail(error, std::string("cannot open ") + path);
      return -2;
  }
  return ParseDescription(bytes, out, error);
}

}  // namespace analyzer
