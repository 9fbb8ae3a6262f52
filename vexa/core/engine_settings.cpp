/*
 * Looks up the runtime set for a graph by name; a miss yields RT_NONE only while the map is
 * entirely empty.
 */
#include "vexa/core/engine_settings.h"

#include "vexa/utils/check.h"

namespace vexa {

RuntimeType EngineSettings::GetRuntimeType(const std::string& graph_name) const {
  if (const auto found = runtime_map.find(graph_name); found != runtime_map.end()) {
    return found->second;
  }
  VEXA_REQUIRE(runtime_map.empty(),
               "You set the sub graph's runtime type, but we get an invalid graph: ", graph_name);
  return RT_NONE;
}

}  // namespace vexa
