// Binds the windows' event handlers. Each subsystem binds the handlers it owns.
#pragma once

namespace hm {
struct App;
void WireHandlers(App& app);
void WireAppHandlers(App& app);       // app/
void WireStoreHandlers(App& app);     // store/
void WireSettingsHandlers(App& app);  // settings/
void WireRemoteHandlers(App& app);    // remote/
void WirePagesHandlers(App& app);     // pages/
void WireStyleHandlers(App& app);     // style/
}
