// The registry of live chips, through which print_to_file (which has no
// handle) reaches every chip's trace. The only state shared between chips.
#pragma once

#include <string_view>

namespace velt::sim {
class Chip;
}

namespace velt::sim::detail {

void addLiveChip(Chip &chip);
void removeLiveChip(Chip &chip);
void deliverLogLine(std::string_view line);  // to every live chip; echoed once if one asks for it

}  // namespace velt::sim::detail
