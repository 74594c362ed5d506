// The merge controls of the database tab: "Merge" (two names typed by the user), "Auto Merge By Guid" and
// "Autodetect" (by name, asking about each close pair, or by GUID, asking about each pair).
#pragma once

namespace hm {

struct App;

// "Merge": merges the player named in Old_Name into the one named in New_Name.
void Merge_Click(App& app);
// "Auto Merge By Guid": merges every group of rows sharing a GUID, silently.
void btnAutoMerge_Click(App& app);
// Asks for a tolerance, then offers each pair of names whose score is above it for a merge.
void SearchDuplicateNames(App& app);
// "Autodetect": the search by name or by GUID, as the option buttons choose.
void autodetect_Click(App& app);
// Binds the three buttons.
void WireMergeHandlers(App& app);

} // namespace hm
