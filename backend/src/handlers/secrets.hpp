#pragma once
// Keys and tokens the user typed for outside services. They live in one file only this user may
// read (mode 0600) in the data directory, or in memory when there is none; they are never part of
// a reply and never written to the log.
#include <optional>
#include <string>

#include "app.hpp"

namespace korvi_api::handlers {

bool has_secret(App& app, const std::string& user, const std::string& name);
std::optional<std::string> read_secret(App& app, const std::string& user, const std::string& name);
// False when the file could not be written; the secret is then not kept either.
bool write_secret(App& app, const std::string& user, const std::string& name, const std::optional<std::string>& value);

}  // namespace korvi_api::handlers
