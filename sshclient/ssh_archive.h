// Reading the update archive's members.
#pragma once

#include <optional>
#include <string>

namespace sshclient {

// The content of the first member of the gzip-compressed tar archive at
// cpath whose path contains "environment.sh"; nothing when the archive
// cannot be read, holds no such member, or the member is not UTF-8 text.
std::optional<std::string> read_environment_script(const char* cpath);

} // namespace sshclient
