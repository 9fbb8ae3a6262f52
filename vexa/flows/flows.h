/*
 * Declares the function that enters the CPU and OpenCL flows into a registry.
 */
#pragma once

namespace vexa {

class FlowRegistry;

void RegisterAllFlows(FlowRegistry* registry);

}  // namespace vexa
