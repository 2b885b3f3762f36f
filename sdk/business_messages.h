// The business messages the module sends and the host reads: their function
// numbers, the declaration of every column but a nested record set's, and
// the row that closes a basket. The module's handlers, the host's decoder
// and report and the tests all take them from here.
#pragma once

namespace sdk {

// Function numbers, carried in the ESB item of tag kTagFunction.
constexpr int kFunctionCodeInfo = 112205;      // ETF code information (one fund)
constexpr int kFunctionComponents = 112206;    // ETF components (one fund's basket)
constexpr int kFunctionAnnouncement = 112218;  // fund business parameters (one record)
constexpr int kFunctionFundParam = 112229;     // C1 and C2 records (one record)

// Every column is declared 255 wide with scale 4, whatever its type; a
// column holding a nested record set ('R') is declared as wide as that
// set's packed bytes, with the same scale.
constexpr int kColumnWidth = 255;
constexpr int kColumnScale = 4;

// The stock_code of the row that closes a basket of components.
inline constexpr char kDeleteRow[] = "delete";

}  // namespace sdk
