// The identity of this build of the program, kept in the fingerprint of a site's settings so that a version whose
// pages differ remakes every site once. The version label ("1.0 Build 239") names no version of the code.
#pragma once
#include <string>

namespace hm {

// A hash of the sources of the program's folders, made at build time (scripts/buildidentity.cmake).
extern const char* const kBuildSourceHash;

// The environment variable that stands in for the build's identity when set and not empty: the tests make a run
// look like one of another build with it.
inline constexpr const char* kBuildIdentityVariable = "HOLLOWMERE_TEST_BUILD_IDENTITY";

// The identity of this build: kBuildSourceHash, or the value of kBuildIdentityVariable.
std::string BuildIdentity();

} // namespace hm
