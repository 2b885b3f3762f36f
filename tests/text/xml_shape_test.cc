/*
 * Checks the element depth and attribute count limits of CheckXmlShape on literal and generated
 * XML. A table drives the small cases through one loop that compares both the fault and its row,
 * while a second test feeds texts of megabyte scale and compares the fault alone. Both build
 * repeated markup with Times and share no state, so they can run in any order.
 */
#include "text/xml_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using text::CheckXmlShape;
using text::XmlShapeFault;

// Gives an empty string when n is zero or negative.
std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Limits of 3 levels and 2 attributes: each case sits just inside or just
// past one, or hides markup where the parser would not see it.
TEST(CheckXmlShape, FindsTheFirstElementPastALimitAndItsRow) {
  const struct {
    const char* name;
    // A std::string rather than a char pointer, so that the zero byte case keeps its 13 bytes
    // instead of ending at the zero.
    std::string xml;
    XmlShapeFault fault;
    // Counted from 1, and 0 when no fault is expected: four lone CRs before <d> put it on row 5.
    size_t row;
  } cases[] = {
      {"three levels", "<a><b><c/></b></a>", XmlShapeFault::kNone, 0},
      {"four levels", "<a><b><c><d>", XmlShapeFault::kTooDeep, 1},
      {"empty elements do not nest", "<a><b/><b/><b/><b/><b x='1' /></a>", XmlShapeFault::kNone, 0},
      {"closing tags bring it back", Times("<a><b><c></c></b></a>", 50), XmlShapeFault::kNone, 0},
      {"a declaration and a comment", "<?xml version='1.0'?><!-- <a><b><c><d> --><a/>",
       XmlShapeFault::kNone, 0},
      {"CDATA is text", "<a><![CDATA[<b><c><d>]]></a>", XmlShapeFault::kNone, 0},
      {"a quoted '>' stays in the tag", "<a x='>'><b><c><d>", XmlShapeFault::kTooDeep, 1},
      {"a quoted '/>' does not close it", "<a x=\"/>\"><b x=\"/>\"><c x=\"/>\"><d>",
       XmlShapeFault::kTooDeep, 1},
      {"a lead byte steps over '</'", "<a>\xE6</a><b>\xE6</b><c><d>", XmlShapeFault::kTooDeep, 1},
      {"rows: LF", "<a>\n<b>\n<c>\n<d>", XmlShapeFault::kTooDeep, 4},
      {"rows: CR LF counts once", "<a>\r\n<b>\r\n<c>\r\n<d>", XmlShapeFault::kTooDeep, 4},
      {"rows: a lone CR counts", "<a>\r<b>\r<c>\r\r<d>", XmlShapeFault::kTooDeep, 5},
      {"two attributes", "<a x='1' y=\"2\"/>", XmlShapeFault::kNone, 0},
      {"three attributes", "<a/>\n<a x='1' y='2' z='3'/>", XmlShapeFault::kTooManyAttributes, 2},
      {"'=' inside a value is not one", "<a x='a=b=c' y='='/>", XmlShapeFault::kNone, 0},
      {"unquoted values count", "<a x=1 y=2 z=3>", XmlShapeFault::kTooManyAttributes, 1},
      {"'=' in text is not one", "<a>x=1 y=2 z=3</a>", XmlShapeFault::kNone, 0},
      {"a zero byte ends the text", std::string("<a>\0<b><c><d>", 13), XmlShapeFault::kNone, 0},
      {"cut inside a tag", "<a><b><c x='", XmlShapeFault::kNone, 0},
  };
  for (const auto& c : cases) {
    const text::XmlShape shape = CheckXmlShape(c.xml, {3, 2});
    // EXPECT rather than ASSERT, so one failing case does not hide those after it; the name tells
    // which one failed.
    EXPECT_EQ(shape.fault, c.fault) << c.name;
    EXPECT_EQ(shape.row, c.row) << c.name;
  }
}

// Linear on what a hostile file holds: these finish at once, whatever the
// machine (a quadratic walk would take minutes on the last two).
TEST(CheckXmlShape, HostileSizesAreWalkedOnce) {
  // With a limit of 32 levels, the 33rd open tag is already too deep.
  EXPECT_EQ(CheckXmlShape(Times("<a>", 1 << 20), {32, 16}).fault, XmlShapeFault::kTooDeep);
  EXPECT_EQ(CheckXmlShape("<a" + Times(" b='1'", 1 << 18) + "/>", {32, 16}).fault,
            XmlShapeFault::kTooManyAttributes);
  // Each element closes itself and has one attribute, so neither count may add up across siblings.
  EXPECT_EQ(CheckXmlShape(Times("<a x='1'/>", 1 << 18), {32, 16}).fault, XmlShapeFault::kNone);
  // No "-->" ever occurs, so the first comment runs to the end of the text; searching again from
  // each "<!--" would reread the rest every time.
  EXPECT_EQ(CheckXmlShape(Times("<!-- -", 1 << 18), {32, 16}).fault, XmlShapeFault::kNone);
}

}  // namespace
