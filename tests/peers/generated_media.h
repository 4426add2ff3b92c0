#pragma once

#include <functional>
#include <string>

namespace korvid::peers {

// Media that ffmpeg makes for the stand-ins is made once per recipe on this machine and shared by every test
// process (in the temporary folder, by user and recipe): a test that starts an origin copies the files instead of
// spending seconds of encoding on the same bytes.
//
// Returns the folder holding what `make` wrote into the folder it was given. `make` runs only when no earlier
// process finished the same recipe; processes asking at once wait for the one making it. A `make` that throws
// leaves nothing behind and the exception goes on to the caller.
std::string madeOnce(const std::string& recipe, const std::function<void(const std::string& folder)>& make);

// Copies every file under `from` into `to`, keeping sub-folders. Copies, not links: a test may change a file it
// was given without changing what the next test gets.
void copyTree(const std::string& from, const std::string& to);

}  // namespace korvid::peers
