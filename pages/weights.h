// The weights page ("weights.html"): the skill bonus and penalty of every weapon and hit location, and the
// additional skill terms, a kill term and its death partner (KClub, MClub) sharing one row.
#pragma once

#include "pages/pageoptions.h"

namespace hm {

struct App;

void WriteWeightsPage(App& app, const PageOptions& o);

} // namespace hm
