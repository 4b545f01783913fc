// The determinant routes the router reports through det_route_hook, kept
// for a test to ask which were taken.
#pragma once

#include <algorithm>
#include <vector>

#include "det/router.h"

namespace tavrin::test {

// The routes reported since the test last cleared the list.
inline std::vector<det_method> routed;
inline void record_route(det_method m) { routed.push_back(m); }
inline bool routed_to(det_method m) {
  return std::find(routed.begin(), routed.end(), m) != routed.end();
}

}  // namespace tavrin::test
