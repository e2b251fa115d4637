// The logic of the editor's own file chooser and the listing rules the
// local folder browser shares with it.
#pragma once

#include <string>
#include <vector>

namespace tphcq {

// Puts names with the same extension (compared ignoring case; no "." means
// the empty extension) next to each other, the group of the first name
// first. The names of the first group keep their order; pulling them up may
// move the others, so a later group is ordered as the swaps leave it.
void groupByExtension(std::vector<std::string>& names);

}  // namespace tphcq
