// The identity of this build of the program.
#include "app/buildidentity.h"

#include <cstdlib>

namespace hm {

std::string BuildIdentity() {
    if (const char* test = std::getenv(kBuildIdentityVariable); test && *test) return test;
    return kBuildSourceHash;
}

} // namespace hm
