// State that one parsing pass leaves behind for the rest of the job.
#pragma once

namespace hm {

struct PassState {
};

} // namespace hm
