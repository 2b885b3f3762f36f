// The one wrapper every operation reached through the binary contract runs
// its body in: nothing thrown inside (std::bad_alloc above all) leaves it.
#pragma once

namespace msgkit {

template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace msgkit
