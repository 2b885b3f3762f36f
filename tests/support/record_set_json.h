// A decoded record set as a JSON tree, in the layout of the host's JSON
// lines (host/message_json.h): {"columns": [{"name", "type", "width",
// "scale"}...], "rows": [[...]...]}, texts converted from GBK, nested record
// sets as trees, a nested value that is no record set as {"hex": ...}. The
// tests compare the host's quick writer with it (DumpJsonLine gives the
// bytes the writer writes for it).
#pragma once

#include "host/message_json.h"
#include "msgkit/decoder.h"

namespace host {

Json RecordSetToJson(const msgkit::RecordSet& set);

}  // namespace host
