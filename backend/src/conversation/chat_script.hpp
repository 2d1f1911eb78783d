#pragma once
// The scripted chat replies: the built-in local reply and the scenarios test control queues,
// each a list of events with the pause before each.
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api::handlers {

// One scripted step: an event to send (or one of the markers below) and the pause before it.
struct Step {
  json event;
  unsigned delay_ms = 0;
};
// Markers: "_done" stores the reply and sends `done`; "_close" ends the stream there;
// "_approval" stores the approval in `approval`, which then waits for the user on the dashboard.

// Builds the steps of a scenario. `word_ms` paces the words; other steps take `step_ms`.
std::vector<Step> script(const json& scenario, const std::string& message, unsigned step_ms);

// A research reply: "research_estimate" offers the choice; "research" reports its steps, keeps a
// report file in the chat and ends with the sources it read (the "_sources" marker).
std::vector<Step> research_script(App& app, const std::string& user, const std::string& conversation,
                                  const json& scenario, unsigned step_ms);

}  // namespace korvi_api::handlers
