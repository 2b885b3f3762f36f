// The description file: what a valid one yields, and a clear failure for
// every way one can be wrong.
#include "analyzer/description.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using analyzer::Description;

// The root spells out the bar as separator, leaves kindfield to its default and adds no line end
// of its own. Row numbers in an expected error therefore come from the caller's text alone: one
// "\n" in records puts what follows it on row 2.
std::string Wrap(const std::string& records) {
  return "<?xml version=\"1.0\"?><description separator=\"|\">" + records + "</description>";
}

TEST(Description, ReadsKindsFieldsAndTheRepeatingGroup) {
  // The separator is given as a character reference, which the XML parser turns into one tab byte.
  // The second record has no group, so both shapes of a layout are read from one description.
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment -->
<description separator="&#9;" kindfield="2">
  <record kind="R0106">
    <field name="Seq"/><field name="Kind"/><field name="NoInstruments"/>
    <group count="NoInstruments"><field name="InstrumentID"/><field name="SubRatio"/></group>
  </record>
  <record kind="T1"><field name="Seq"/><field name="Kind"/></record>
</description>)";
  Description description;
  std::string error;
  ASSERT_EQ(analyzer::ParseDescription(xml, &description, &error), 0) << error;
  EXPECT_EQ(description.separator, '\t');
  // kind_field keeps the attribute's number, counted from 1, while count_field below is an index
  // counted from 0. Both are 2 here, yet they point at different fields: Kind is the second field,
  // NoInstruments sits at index 2, the third.
  EXPECT_EQ(description.kind_field, 2);
  ASSERT_EQ(description.records.size(), 2u);
  const analyzer::RecordLayout* layout = description.Find("R0106");
  // Stops the test here on a null layout, since the next lines read through the pointer.
  ASSERT_NE(layout, nullptr);
  // The group's fields are not part of this list; they are held apart in group_fields, in document
  // order.
  EXPECT_EQ(layout->fields, (std::vector<std::string>{"Seq", "Kind", "NoInstruments"}));
  EXPECT_EQ(layout->count_field, 2);
  EXPECT_EQ(layout->group_fields, (std::vector<std::string>{"InstrumentID", "SubRatio"}));
  // -1 marks a record without a repeating group, so count_field must be checked before it is used
  // as an index into fields.
  EXPECT_EQ(description.Find("T1")->count_field, -1);
  EXPECT_EQ(description.Find("R0107"), nullptr);
}

// Neither attribute is written here, unlike in Wrap, which names the separator itself and so could
// not show its default.
TEST(Description, DefaultsToBarSeparatedWithTheKindFirst) {
  Description description;
  std::string error;
  ASSERT_EQ(analyzer::ParseDescription(
                "<description><record kind=\"A\"><field name=\"K\"/></record></description>",
                &description, &error),
            0)
      << error;
  EXPECT_EQ(description.separator, '|');
  EXPECT_EQ(description.kind_field, 1);
}

// Wrap's separator is the bar, so the kind "R|1" holds the byte that would cut it in a data line.
// A group field may not end in a digit because a repetition's number is appended to its name:
// "ID1" at repetition 0 would be asked for as "ID10", just like "ID" at repetition 10.
TEST(Description, RejectsEveryMalformedDescriptionWithAReason) {
  const std::string field = "<field name=\"K\"/>";
  const struct {
    const char* what;
    // A string with its own length, not a C string, so that the "NUL inside" case keeps its zero
    // byte: 13 bytes of root tag, the NUL and 17 bytes of record tag make the 31 passed there.
    std::string xml;
  } kCases[] = {
      {"empty", ""},
      {"not XML", "RecordType|FundInstrumentID"},
      {"truncated", "<description><record kind=\"A\"><field name=\"K\"/>"},
      {"other root", "<layout><record kind=\"A\">" + field + "</record></layout>"},
      {"no records", Wrap("")},
      {"two-byte separator",
       "<description separator=\"||\"><record kind=\"A\">" + field + "</record></description>"},
      {"line end as separator",
       "<description separator=\"&#10;\"><record kind=\"A\">" + field + "</record></description>"},
      {"kindfield 0",
       "<description kindfield=\"0\"><record kind=\"A\">" + field + "</record></description>"},
      {"kindfield 65",
       "<description kindfield=\"65\"><record kind=\"A\">" + field + "</record></description>"},
      {"kindfield not a number",
       "<description kindfield=\"1x\"><record kind=\"A\">" + field + "</record></description>"},
      {"kindfield very long", "<description kindfield=\"" + std::string(400, '9') +
                                  "\"><record kind=\"A\">" + field + "</record></description>"},
      {"unknown element", Wrap("<record kind=\"A\">" + field + "</record><recrod/>")},
      {"record without kind", Wrap("<record>" + field + "</record>")},
      {"kind too long", Wrap("<record kind=\"R0106R0106R0106R\">" + field + "</record>")},
      {"kind with a space", Wrap("<record kind=\"R 1\">" + field + "</record>")},
      {"kind with the separator", Wrap("<record kind=\"R|1\">" + field + "</record>")},
      {"kind twice",
       Wrap("<record kind=\"A\">" + field + "</record><record kind=\"A\">" + field + "</record>")},
      {"record without fields", Wrap("<record kind=\"A\"/>")},
      {"field without name", Wrap("<record kind=\"A\"><field/></record>")},
      {"field name with a dash", Wrap("<record kind=\"A\"><field name=\"Fund-ID\"/></record>")},
      {"field name from a digit", Wrap("<record kind=\"A\"><field name=\"1st\"/></record>")},
      {"field name too long",
       Wrap("<record kind=\"A\"><field name=\"" + std::string(64, 'F') + "\"/></record>")},
      {"field twice", Wrap("<record kind=\"A\">" + field + field + "</record>")},
      {"unknown element in a record", Wrap("<record kind=\"A\">" + field + "<value/></record>")},
      {"group count names no field",
       Wrap("<record kind=\"A\">" + field + "<group count=\"N\">" + field + "</group></record>")},
      {"group without count",
       Wrap("<record kind=\"A\">" + field + "<group>" + field + "</group></record>")},
      {"group not last", Wrap("<record kind=\"A\"><field name=\"N\"/><group count=\"N\">" + field +
                              "</group><field name=\"X\"/></record>")},
      {"two groups", Wrap("<record kind=\"A\"><field name=\"N\"/><group count=\"N\">" + field +
                          "</group><group count=\"N\">" + field + "</group></record>")},
      {"empty group",
       Wrap("<record kind=\"A\"><field name=\"N\"/><group count=\"N\"></group></record>")},
      {"group field ending in a digit",
       Wrap("<record kind=\"A\"><field name=\"N\"/><group count=\"N\"><field name=\"ID1\"/>"
            "</group></record>")},
      {"group within a group",
       Wrap("<record kind=\"A\"><field name=\"N\"/><group count=\"N\"><group count=\"N\"/>"
            "</group></record>")},
      {"NUL inside",
       std::string("<description>\0<record kind=\"A\">", 31) + field + "</record></description>"},
      // A cut UTF-8 sequence just before the end made TinyXML read past it.
      {"not UTF-8", Wrap("<record kind=\"A\">" + field + "</record><!-- \xE1\xB7 -->\xE1")},
      {"GBK bytes", Wrap("<record kind=\"\xD6\xD0\">" + field + "</record>")},
  };
  for (const auto& c : kCases) {
    // Both are new for each case, so a reason left by an earlier case cannot satisfy the check
    // that error is not empty.
    Description description;
    std::string error;
    EXPECT_EQ(analyzer::ParseDescription(c.xml, &description, &error), -1) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(Description, LimitsTheNumberOfFieldsAndKinds) {
  std::string fields;
  // The loop includes the limit itself, which makes one field more than is allowed. The number in
  // each name keeps the names distinct, so the refusal of a repeated field does not come into it.
  for (size_t i = 0; i <= analyzer::kMaxRecordFields; ++i) {
    fields += "<field name=\"F" + std::to_string(i) + "\"/>";
  }
  Description description;
  std::string error;
  EXPECT_EQ(analyzer::ParseDescription(Wrap("<record kind=\"A\">" + fields + "</record>"),
                                       &description, &error),
            -1);
  std::string kinds;
  for (size_t i = 0; i <= analyzer::kMaxRecordKinds; ++i) {
    // Each kind is distinct and has a field, so only their number, one over the limit, is wrong.
    kinds += "<record kind=\"K" + std::to_string(i) + "\"><field name=\"T\"/></record>";
  }
  EXPECT_EQ(analyzer::ParseDescription(Wrap(kinds), &description, &error), -1);
  // One byte over the size limit gives -1 for text in memory; LoadDescription answers a file of
  // the same content with -2.
  EXPECT_EQ(analyzer::ParseDescription(std::string(analyzer::kMaxDescriptionBytes + 1, ' '),
                                       &description, &error),
            -1);
}

// Opening and closing tags are repeated in separate calls to nest them: two of each give
// <x><x></x></x>. A count of 0 gives an empty string.
std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The parser recurses once per level and compares each attribute with all
// before it: a description nested 50,000 deep (under 1 MiB) would overflow
// the stack, one of 94,000 attributes would take half a minute. Both are
// refused before parsing, with the row of the element.
TEST(Description, RefusesDeepNestingAndWideElementsBeforeParsing) {
  // The root counts as level 1, so 31 nested <x> reach level 32 and pass the depth check, as the
  // later complaint about an unknown element shows; 32 of them reach level 33.
  const std::string record = "<record kind=\"A\"><field name=\"T\"/></record>";
  // Each attribute starts with a space, so the text can follow kind="A" directly, and has its own
  // name, as XML requires. The kind counts too: 15 more make 16, which is accepted although the
  // added names mean nothing to the layout.
  const auto attributes = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += " a" + std::to_string(i) + "=''";
    return text;
  };
  struct Case {
    const char* what;
    std::string xml;
    // Compared as a whole, row included. Rows count from 1 and "\r\n" ends just one. The fifty
    // thousand levels are never closed, yet the depth is still what is reported.
    const char* error;  // "" accepted
  } cases[] = {
      {"the layout's own depth", Wrap(record), ""},
      {"32 levels", Wrap(record + Times("<x>", 31) + Times("</x>", 31)), "unknown element <x>"},
      {"33 levels", Wrap(record + "\n" + Times("<x>", 32) + Times("</x>", 32)),
       "elements nested deeper than 32 (row 2)"},
      {"fifty thousand levels", Wrap(Times("<x>", 50000)),
       "elements nested deeper than 32 (row 1)"},
      {"sixteen attributes",
       Wrap("<record kind=\"A\"" + attributes(15) + "><field name=\"T\"/></record>"), ""},
      {"seventeen attributes",
       Wrap("\r\n<record kind=\"A\"" + attributes(16) + "><field name=\"T\"/></record>"),
       "an element with more than 16 attributes (row 2)"},
      {"94,000 attributes", Wrap(record + "<record" + attributes(94000) + "/>"),
       "an element with more than 16 attributes (row 1)"},
  };
  for (const Case& c : cases) {
    Description description;
    std::string error;
    const int result = analyzer::ParseDescription(c.xml, &description, &error);
    if (c.error[0] == '\0') {
      EXPECT_EQ(result, 0) << c.what << ": " << error;
    } else {
      EXPECT_EQ(result, -1) << c.what;
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
}

TEST(Description, LoadsTheShippedExampleAndFailsOnFilesItCannotRead) {
  Description description;
  std::string error;
  ASSERT_EQ(analyzer::LoadDescription(VONMAR_EXAMPLE_DESCRIPTION, &description, &error), 0)
      << error;
  const analyzer::RecordLayout* fund = description.Find("R0106");
  ASSERT_NE(fund, nullptr);
  EXPECT_EQ(fund->fields.size(), 10u);
  // Indexing relies on this record having a group, as count_field would be -1 without one. The
  // field is checked by its name, so its position in the example may change.
  EXPECT_EQ(fund->fields[fund->count_field], "NoInstruments");
  EXPECT_EQ(fund->group_fields.size(), 4u);

  testing_support::TempDir dir;
  // -2 means that the file could not be taken at all: missing, a folder, too large or a null path.
  // The temporary string behind c_str() lives until the whole call has ended.
  EXPECT_EQ(analyzer::LoadDescription(dir.Path("missing.xml").c_str(), &description, &error), -2);
  EXPECT_EQ(analyzer::LoadDescription(dir.path().c_str(), &description, &error), -2)
      << "a folder is not a description";
  // An empty file can be read, so the refusal comes from parsing its content and is -1, as for the
  // empty text above.
  EXPECT_EQ(analyzer::LoadDescription(dir.Write("empty.xml", "").c_str(), &description, &error),
            -1);
  EXPECT_EQ(analyzer::LoadDescription(
                dir.Write("big.xml", std::string(analyzer::kMaxDescriptionBytes + 1, ' ')).c_str(),
                &description, &error),
            -2);
  EXPECT_EQ(analyzer::LoadDescription(nullptr, &description, &error), -2);
}

}  // namespace
