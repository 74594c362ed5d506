// Progress of a stage that walks many items (kill-table entries, players): the bar moves in at most kMaxSteps
// steps whatever the item count, so a pass over millions of entries does not pay a bar refresh and a yield per
// entry, and the bar still runs from empty to full.
#pragma once

namespace hm {

struct App;

class StageProgress {
public:
    static constexpr long kMaxSteps = 1000;

    // SetBarMax with the item count, or kMaxSteps when there are more items than that.
    StageProgress(App& app, long items);
    // One item done: IncBar whenever the share of items done reaches the next step.
    void Step();

private:
    App& app_;
    long items_;
    long steps_;
    long done_ = 0;
    long shown_ = 0;
};

} // namespace hm
