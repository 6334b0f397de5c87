#pragma once

#include <string>

namespace devsim {

// A symbolic link with a fixed name (say /tmp/velorin/COM4) that follows the simulator's
// pseudo-terminal, whose own name changes with every replug.

// Points path at target, replacing an earlier link in one rename, so that an opener never finds
// the name missing. Refuses to replace anything that is not a symbolic link. Throws
// std::system_error on failure.
void pointLink(const std::string &path, const std::string &target);

// Removes path if it is still a link to target (another simulator may have taken the name over).
// Call it only while target is still one's own open terminal: once it is closed, the kernel
// gives its number to the next terminal opened, perhaps another simulator's behind this path.
void removeLink(const std::string &path, const std::string &target);

} // namespace devsim
