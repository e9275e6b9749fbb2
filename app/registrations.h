// Every window unit's menu captions, registered before the program starts.
#pragma once

namespace castrel {

// Calls each subsystem's registration function once (later calls do
// nothing).
void registerAllWindows();

} // namespace castrel
