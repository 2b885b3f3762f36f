// The library's four exports and the table of handles and walkers behind
// them. Handles are small positive numbers, so they fit the 32-bit value
// callers keep on every build; walkers are known by address, so a pointer
// this library did not hand out is never freed.
#include <climits>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>

#include "analyzer/record_walker.h"
#include "sdk/analyzer_api.h"

namespace analyzer {
namespace {

struct Registry {
  std::map<int, std::shared_ptr<const Session>> sessions;
  std::set<RecordWalker*> walkers;
  int last_handle = 0;
  std::string last_error;  // of the last InitAnalyze, "" when it succeeded
};

// Never destroyed: a caller's own static objects may free their walkers
// while the process ends, after this library's statics would have gone.
Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

// The next handle not in use; 0 is never one.
int NextHandle(Registry& registry) {
  for (;;) {
    registry.last_handle = registry.last_handle == INT_MAX ? 1 : registry.last_handle + 1;
    if (registry.sessions.count(registry.last_handle) == 0) return registry.last_handle;
  }
}

bool PathFits(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  for (size_t i = 0; i <= kMaxPathBytes; ++i) {
    if (path[i] == '\0') return true;
  }
  return false;
}

}  // namespace
}  // namespace analyzer

extern "C" {

// The data path keeps its date patterns: every Start resolves them anew.
VM_EXPORT int VM_WINAPI InitAnalyze(const char* data_path, const char* description_path) {
  using namespace analyzer;
  Registry& registry = TheRegistry();
  try {
    registry.last_error.clear();
    if (!PathFits(data_path)) {
      registry.last_error = "the data path is null, empty or longer than 1023 bytes";
      return 0;
    }
    if (!PathFits(description_path)) {
      registry.last_error = "the description path is null, empty or longer than 1023 bytes";
      return 0;
    }
    auto session = std::make_shared<Session>();
    session->data_pattern = data_path;
    if (LoadDescription(description_path, &session->description, &registry.last_error) != 0) {
      if (registry.last_error.empty()) registry.last_error = "invalid description";
      return 0;
    }
    registry.last_error.clear();
    const int handle = NextHandle(registry);
    registry.sessions[handle] = std::move(session);
    return handle;
  } catch (...) {
    registry.last_error = "out of memory";
    return 0;
  }
}

// Why the last InitAnalyze failed (docs/analyzer.md lists the reasons).
VM_EXPORT const char* VM_WINAPI GetAnalyzeError() {
  return analyzer::TheRegistry().last_error.c_str();
}

VM_EXPORT sdk::IAnalyzeObject* VM_WINAPI NewAnalyzeObject(int handle) {
  using namespace analyzer;
  Registry& registry = TheRegistry();
  const auto it = registry.sessions.find(handle);
  if (it == registry.sessions.end()) return nullptr;
  try {
    auto walker = std::make_unique<RecordWalker>(it->second);
    registry.walkers.insert(walker.get());
    return walker.release();
  } catch (...) {
    return nullptr;
  }
}

VM_EXPORT void VM_WINAPI FreeAnalyzeObject(sdk::IAnalyzeObject* object) {
  using namespace analyzer;
  Registry& registry = TheRegistry();
  // Compared as addresses only: an unknown pointer is never dereferenced.
  for (auto it = registry.walkers.begin(); it != registry.walkers.end(); ++it) {
    if (static_cast<sdk::IAnalyzeObject*>(*it) == object) {
      RecordWalker* walker = *it;
      registry.walkers.erase(it);
      delete walker;
      return;
    }
  }
}

// A walker made from the handle keeps what it needs; callers free theirs
// first all the same.
VM_EXPORT void VM_WINAPI UninitAnalyze(int handle) {
  analyzer::TheRegistry().sessions.erase(handle);
}

}  // extern "C"
