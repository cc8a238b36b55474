#pragma once

#include <optional>
#include <string>

namespace NSFileManagerContainerDirectory {

// Keeps the application-group identifier for the process; called once at start-up before
// anything uses the container.
void configureWithContainerIdentifier(const std::string& identifier);
// The group's container folder; empty when the platform has none for the identifier (also
// before configuration, when the identifier is "").
std::optional<std::string> containerDirectory();

}  // namespace NSFileManagerContainerDirectory
