// Progress of a stage that walks many items (kill-table entries, players).
#include "logparse/progress.h"

#include "base/console.h"

namespace hm {

StageProgress::StageProgress(App& app, long items)
    : app_(app), items_(items > 0 ? items : 0), steps_(items_ > kMaxSteps ? kMaxSteps : items_) {
    SetBarMax(app_, items_ > kMaxSteps ? kMaxSteps : items_);
}

void StageProgress::Step() {
    if (done_ >= items_) return;
    ++done_;
    // The steps due after done_ items: done_ * steps_ / items_ (the last item always fills the bar).
    const long due = static_cast<long>(static_cast<long long>(done_) * steps_ / items_);
    while (shown_ < due) {
        IncBar(app_);
        ++shown_;
    }
}

} // namespace hm
