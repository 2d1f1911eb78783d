#pragma once
// Schedules as other rooms reach them: Korvi's proposal in a chat, and the clock's due runs.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace korvi_api::handlers {

// A proposed schedule for `conversation` (stored, waiting for the user's approval), or none when it
// could not be stored. `rule` must be valid.
std::optional<json> propose_schedule(App& app, const std::string& user, const json& conversation,
                                     const std::string& name, const std::string& instruction, const json& rule);

// The timetable a user's words ask for ("every Monday at 9", "each weekday at 7:30 am", "daily"),
// or none when they name no repeating time.
std::optional<json> rule_from_words(const std::string& text);

// The run times of a valid rule after `after`, at most `count`, in local time.
std::vector<std::time_t> run_times(const json& rule, std::time_t after, int count);

// Runs every schedule due at `now` into its chat and the bell; answers the next due time.
std::optional<std::time_t> run_due_schedules(App& app, std::time_t now);

}  // namespace korvi_api::handlers
